// The tagged geometry parser on arbitrary bytes. A refused text leaves the document as it was;
// an accepted one saves and reopens to the same project file bytes, exports in both formats
// without a crash, and its own export reads back with
// the same element tables. (The export rounds numbers to six digits, so a value at the edge of
// a range may come back outside it: only the counts are compared, and only when the re-read
// succeeds.)
#include <vector>

#include "FuzzSupport.h"
#include "io/GeometryImport.h"
#include "io/GeometryText.h"
#include "io/Torvalen.h"
#include "solver/SEG.h"

namespace {

// The TORVALEN export segments the dataset; keep it to structures that segment in well under
// a millisecond (the exporter's own limit is millions of segments).
constexpr double kMaxExportSegments = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);

    Project project;
    if (!ImportIntoMarkedDocument(project, GeometryFormat::Orbelix, bytes)) return 0;
    const Dataset& d = project.DatasetAt(0);

    // What the import accepted saves, opens again and saves to the same bytes (the import
    // refuses a speed of light that makes the wavelength 0, which the project file cannot
    // hold).
    CheckSavesAndReopens(project);

    const std::string text = FormatGeometryText(d);
    const GeometryParseResult again =
        ParseGeometry(GeometryFormat::Orbelix, std::vector<uint8_t>(text.begin(), text.end()));
    if (again.ok) {
        FUZZ_CHECK(again.dataset.nodes.size == d.nodes.size);
        FUZZ_CHECK(again.dataset.wires.size == d.wires.size);
        FUZZ_CHECK(again.dataset.generators.size == d.generators.size);
        FUZZ_CHECK(again.dataset.loads.size == d.loads.size);
    }

    bool valid = true;
    for (int32_t i = 0; i < d.wires.size && valid; ++i)
        valid = d.wires.At(i).node1 >= 1 && d.wires.At(i).node1 <= d.nodes.size &&
                d.wires.At(i).node2 >= 1 && d.wires.At(i).node2 <= d.nodes.size;
    double segments = 0;
    for (int32_t w = 0; w < d.wires.size && valid; ++w)
        segments += PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                            d.options.maxSegmentLength);
    if (valid && segments <= kMaxExportSegments) {
        const GeometryExportResult tv = ExportGeometry(GeometryFormat::Torvalen, d);
        FUZZ_CHECK(tv.ok ? tv.message.empty() && !tv.text.empty() : !tv.message.empty());
    }
    return 0;
}
