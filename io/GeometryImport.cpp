#include "io/GeometryImport.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "io/AtomicFile.h"
#include "io/GeometryText.h"
#include "io/NecDeck.h"
#include "io/TextDecoding.h"
#include "io/Torvalen.h"
#include "model/NumberText.h"
#include "solver/MemoryBudget.h"

const char* const kCannotOpenFileMessage = "Cannot open file...";
const char* const kCannotWriteFileMessage = "Cannot write file...";

namespace {

FileResult Fail(const std::string& message) {
    FileResult r;
    r.message = message;
    return r;
}

// The export keeps its own wording of the two failures; the path and the system's reason follow.
FileResult ExportFailure(const std::string& path, const WriteResult& w) {
    const char* what =
        w.failure == WriteFailure::Create ? kCannotOpenFileMessage : kCannotWriteFileMessage;
    return Fail(std::string(what) + " " + path + ": " + std::strerror(w.error));
}

FileResult Success() {
    FileResult r;
    r.ok = true;
    return r;
}

}  // namespace

GeometryParseResult ParseGeometry(GeometryFormat format, const std::vector<uint8_t>& bytes) {
    switch (format) {
        case GeometryFormat::Torvalen:
            return ParseTorvalen(bytes);
        case GeometryFormat::Nec:
            return ParseNecDeck(bytes);
        case GeometryFormat::Orbelix:
            break;
    }
    return ParseGeometryText(bytes);
}

namespace {

// The file's name without its folder and its extension, as UTF-8.
std::string FileStem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return DecodeText(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

ImportResult StoreParsed(Project& project, GeometryParseResult& parsed) {
    ImportResult result;
    if (!parsed.ok) {
        result.message = parsed.message;
        return result;
    }
    result.warnings = parsed.warnings;
    // The new list is made before the old one goes, so running out of memory on the way leaves
    // the document as it was.
    mxDatasetArray list;
    list.Append(parsed.dataset);
    project.ReplaceDatasets(std::move(list));
    result.ok = true;
    return result;
}

// An import that runs out of memory while the text is parsed or stored is refused with a
// message, the document as it was.
template <typename F>
ImportResult WithinMemory(F&& import) {
    try {
        return import();
    } catch (const std::bad_alloc&) {
        ImportResult refused;
        refused.message =
            FormatC("Not enough memory to import the geometry: this process can have %s.",
                    ProcessMemoryBudget().Describe().c_str());
        return refused;
    }
}

}  // namespace

ImportResult ImportGeometryIntoProject(Project& project, GeometryFormat format,
                                       const std::vector<uint8_t>& bytes) {
    return WithinMemory([&] {
        GeometryParseResult parsed = ParseGeometry(format, bytes);
        return StoreParsed(project, parsed);
    });
}

ImportResult ImportGeometryFileIntoProject(Project& project, GeometryFormat format,
                                           const std::string& path) {
    std::vector<uint8_t> bytes;
    FileResult read = ReadFileBytes(path, bytes);
    if (!read.ok) return read;
    return WithinMemory([&] {
        GeometryParseResult parsed = ParseGeometry(format, bytes);
        // A deck that says nothing about itself (no comment, or only a program's banner) is
        // named after its file, as the user knows it.
        if (parsed.ok && format == GeometryFormat::Nec && !parsed.named) {
            const std::string stem = FileStem(path);
            if (!stem.empty()) parsed.dataset.name = stem;
        }
        return StoreParsed(project, parsed);
    });
}

GeometryExportResult ExportGeometry(GeometryFormat format, const Dataset& dataset) {
    if (format == GeometryFormat::Torvalen) return FormatTorvalen(dataset);
    if (format == GeometryFormat::Nec) return FormatNecDeck(dataset);
    GeometryExportResult result;
    // The text would hold "NAN" or "INF", which its reader refuses, as the other formats do.
    for (int32_t i = 0; i < dataset.nodes.size; ++i) {
        const Node& n = dataset.nodes.At(i);
        if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) {
            result.message = FormatC(
                "Cannot export geometry: node %d has a coordinate that is not a finite number.",
                i + 1);
            return result;
        }
    }
    const std::string unexportable = UnexportableElement(dataset);
    if (!unexportable.empty()) {
        result.message = "Cannot export geometry: " + unexportable;
        return result;
    }
    result.text = FormatGeometryText(dataset);
    result.ok = true;
    return result;
}

FileResult ExportGeometryFile(GeometryFormat format, const Dataset& dataset,
                              const std::string& path) {
    GeometryExportResult exported;
    try {
        exported = ExportGeometry(format, dataset);
    } catch (const std::bad_alloc&) {
        return Fail(std::string(kCannotWriteFileMessage) + " " + path + ": " +
                    std::strerror(ENOMEM));
    }
    if (!exported.ok) {
        FileResult r;
        r.message = exported.message;
        return r;
    }
    const WriteResult w = WriteFileAtomically(
        path, reinterpret_cast<const uint8_t*>(exported.text.data()), exported.text.size());
    if (!w.ok) return ExportFailure(path, w);
    FileResult r = Success();
    r.warnings = exported.warnings;
    return r;
}

FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Fail(kCannotOpenFileMessage);
    FileResult result = Success();
    try {
        uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            // An endless stream (/dev/zero) or a file far larger than any geometry stops here.
            if (bytes.size() + n > kMaxGeometryFileBytes) {
                result =
                    Fail(FormatC("%s %s: the file holds more than %s, more than a geometry "
                                 "text can hold.",
                                 kCannotOpenFileMessage, path.c_str(),
                                 FormatBytes(static_cast<double>(kMaxGeometryFileBytes)).c_str()));
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        // A directory opens on some systems but cannot be read.
        if (result.ok && std::ferror(f) != 0) result = Fail(kCannotOpenFileMessage);
    } catch (const std::bad_alloc&) {
        result =
            Fail(std::string(kCannotOpenFileMessage) + " " + path + ": " + std::strerror(ENOMEM));
    }
    std::fclose(f);
    if (!result.ok) bytes.clear();
    return result;
}
