// The TORVALEN parser on arbitrary bytes. A refused file leaves the document as it was; an
// accepted one holds one wire per segment record with its one generator, saves and reopens to
// the same project file bytes, exports again, and that export reads back with the same points
// and segments (the import takes no header value that the export's fixed decimals would
// write as one the reader refuses).
#include <vector>

#include "FuzzSupport.h"
#include "io/GeometryImport.h"
#include "io/Torvalen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);

    Project project;
    if (!ImportIntoMarkedDocument(project, GeometryFormat::Torvalen, bytes)) return 0;
    const Dataset& d = project.DatasetAt(0);
    FUZZ_CHECK(d.nodes.size >= 1 && d.wires.size >= 1 && d.generators.size == 1);
    FUZZ_CHECK(d.loads.size == 0);
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& w = d.wires.At(i);
        FUZZ_CHECK(w.node1 >= 1 && w.node1 <= d.nodes.size && w.node2 >= 1 &&
                   w.node2 <= d.nodes.size && w.segments == 1);
    }
    FUZZ_CHECK(d.generators.At(0).wire >= 1 && d.generators.At(0).wire <= d.wires.size);
    CheckSavesAndReopens(project);

    // Every wire has segments 1 and the generator sits at position 0, so the segmentation
    // adds no point: the export lists exactly the file's points and segments.
    const GeometryExportResult out = ExportGeometry(GeometryFormat::Torvalen, d);
    FUZZ_CHECK(out.ok);
    const GeometryParseResult again = ParseGeometry(
        GeometryFormat::Torvalen, std::vector<uint8_t>(out.text.begin(), out.text.end()));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.dataset.nodes.size == d.nodes.size);
    FUZZ_CHECK(again.dataset.wires.size == d.wires.size);
    FUZZ_CHECK(again.dataset.generators.At(0).wire == d.generators.At(0).wire);
    return 0;
}
