#include "io/GeometryImport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "io/AtomicFile.h"
#include "io/GeometryText.h"
#include "io/NecDeck.h"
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

ImportResult ImportGeometryIntoProject(Project& project, GeometryFormat format,
                                       const std::vector<uint8_t>& bytes) {
    ImportResult result;
    try {
        GeometryParseResult parsed = ParseGeometry(format, bytes);
        if (!parsed.ok) {
            result.message = parsed.message;
            return result;
        }
        result.warnings = parsed.warnings;
        // The new list is made before the old one goes, so running out of memory on the way
        // leaves the document as it was.
        mxDatasetArray list;
        list.Append(parsed.dataset);
        project.ReplaceDatasets(std::move(list));
    } catch (const std::bad_alloc&) {
        result = ImportResult();
        result.message = FormatC(
            "Not enough memory to import the geometry: this process can have "
            "%s.",
            ProcessMemoryBudget().Describe().c_str());
        return result;
    }
    result.ok = true;
    return result;
}

ImportResult ImportGeometryFileIntoProject(Project& project, GeometryFormat format,
                                           const std::string& path) {
    std::vector<uint8_t> bytes;
    FileResult read = ReadFileBytes(path, bytes);
    if (!read.ok) return read;
    return ImportGeometryIntoProject(project, format, bytes);
}

std::string UnexportableElement(const Dataset& d) {
    for (int32_t w = 0; w < d.wires.size; ++w) {
        const double radius = d.wires.At(w).radius;
        if (radius != 0 && radius != d.options.wireRadius)
            return FormatC(
                "wire %d has a radius of its own (%g m), which the format cannot "
                "hold: it has one radius for all wires.",
                w + 1, radius);
    }
    for (int32_t k = 0; k < d.loads.size; ++k) {
        const LoadType type = d.loads.At(k).type;
        if (type != LoadType::Series)
            return FormatC(
                "load %d is a %s load, which the format cannot hold: it holds series "
                "R-L-C loads only.",
                k + 1, type == LoadType::Parallel ? "parallel" : "fixed-impedance");
    }
    return std::string();
}

GeometryExportResult ExportGeometry(GeometryFormat format, const Dataset& dataset) {
    if (format == GeometryFormat::Torvalen) return FormatTorvalen(dataset);
    if (format == GeometryFormat::Nec) return FormatNecDeck(dataset);
    GeometryExportResult result;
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
