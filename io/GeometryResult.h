// What the geometry readers and writers return (a parsed dataset or a refusal, an exported text
// or a refusal, the outcome of an operation on the document or a file), and the one rule the
// element-list formats share about what they cannot hold. Every format's own header builds on
// this one, so none of them needs the import/export API of GeometryImport.h.
#pragma once

#include <string>
#include <vector>

#include "model/Dataset.h"

// Outcome of parsing a geometry text: on success a fresh dataset (name "Dataset", options
// applied so the derived values and direction lists are current); otherwise the message for
// the user, with its numbers filled in.
struct GeometryParseResult {
    bool ok = false;
    std::string message;
    Dataset dataset;
    // What an import skipped or approximated (NEC-2 decks), one line each, for the log.
    std::vector<std::string> warnings;
    // The text named the dataset itself (a deck's describing comment); otherwise it carries
    // the default name, and an import from a file names it after the file.
    bool named = false;
};

// Outcome of an export: the whole text of the file, or why the dataset cannot be exported.
struct GeometryExportResult {
    bool ok = false;
    std::string text;
    std::string message;
    std::vector<std::string> warnings;  // where the file differs from the dataset
};

// Outcome of an operation on the document or on a file; message is empty when ok.
struct ImportResult {
    bool ok = false;
    std::string message;
    std::vector<std::string> warnings;  // of a successful import or export, for the log
};
using FileResult = ImportResult;

// The first wire, load, current source or network of the dataset that the geometry formats
// cannot hold, as the end of
// a refusal ("wire 2 has a radius of its own (0.002 m), which the format cannot hold."), or
// empty when there is none. A wire that carries exactly the dataset's radius is held (the
// format's one radius gives the same model).
std::string UnexportableElement(const Dataset& dataset);
// What the writers check before they segment a dataset, shared by the formats: the first node
// with a coordinate that is not finite, and the first generator or load on a wire that does
// not exist or off its wire; each a refusal ("node 3 has ...") or empty.
std::string NonFiniteNode(const Dataset& dataset);
std::string MisplacedSourceOrLoad(const Dataset& dataset);
