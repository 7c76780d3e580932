// Geometry exchange with the document: the text formats (the tagged ORBELIX format of
// GeometryText.h, the TORVALEN format of Torvalen.h and NEC-2 input decks of NecDeck.h)
// imported into and exported from a Project, from bytes or from files. The GUI's "Import/Export
// Geometry..." command and the batch runner are thin calls over these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/GeometryResult.h"
#include "model/Project.h"

enum class GeometryFormat { Orbelix, Torvalen, Nec };

// Message of a file that cannot be opened or read, and of an export that cannot be written.
// An export's message is followed by the path and the system's reason:
// "Cannot open file... <path>: <reason>".
extern const char* const kCannotOpenFileMessage;   // "Cannot open file..."
extern const char* const kCannotWriteFileMessage;  // "Cannot write file..."

// Parses the bytes in the given format. The document is not touched.
GeometryParseResult ParseGeometry(GeometryFormat format, const std::vector<uint8_t>& bytes);

// Parses the bytes and, only on success, replaces every dataset of the project by the one
// imported dataset. On failure the project is unchanged and the result carries the message
// ("Not enough memory to import the geometry: ..." when the memory runs out on the way).
ImportResult ImportGeometryIntoProject(Project& project, GeometryFormat format,
                                       const std::vector<uint8_t>& bytes);

// Reads the file at path and imports it as above; "Cannot open file..." when it cannot be read.
ImportResult ImportGeometryFileIntoProject(Project& project, GeometryFormat format,
                                           const std::string& path);

// The text of the dataset in the given format. Neither format holds a wire's own radius or a
// load type other than series: a dataset with a wire whose radius differs from the dataset's
// wire radius, or with a parallel or fixed-impedance load, is refused with a message naming
// the first such wire or load ("Cannot export geometry: wire 2 has a radius of its own ...").
// The tagged format refuses nothing else but a node coordinate that is not a finite number
// ("Cannot export geometry: node 1 has a coordinate that is not a finite number."), which its
// reader would refuse.
GeometryExportResult ExportGeometry(GeometryFormat format, const Dataset& dataset);

// Exports the dataset and writes the text to path atomically (WriteFileAtomically of
// AtomicFile.h: links followed, a replaced file's mode kept, the old file intact on failure).
// Nothing is written when the export is refused; the result carries the refusal or the file
// error: "Cannot open file... <path>: <reason>" when no file can be created beside the target,
// "Cannot write file... <path>: <reason>" when it cannot be written or put in place.
FileResult ExportGeometryFile(GeometryFormat format, const Dataset& dataset,
                              const std::string& path);

// The most bytes a geometry text may hold: far more than any structure the run computes
// (a wire a line), and a bound on what an endless stream makes the reader hold.
constexpr size_t kMaxGeometryFileBytes = size_t{64} << 20;

// All bytes of the file at path; "Cannot open file..." when it cannot be opened or read,
// "Cannot open file... <path>: the file holds more than 64.0 MB, more than a geometry text can
// hold." past kMaxGeometryFileBytes (an endless stream such as /dev/zero among them), and
// "Cannot open file... <path>: Cannot allocate memory" when the memory runs out.
FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
