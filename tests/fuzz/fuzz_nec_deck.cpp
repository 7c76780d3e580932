// The NEC-2 deck reader on arbitrary bytes. A refused deck leaves the document as it was; an
// accepted one refers only to its own nodes and wires, with generators and loads at wire
// starts, saves and reopens to the same project file bytes, and the deck it writes reads back
// with as many generators and loads.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "io/GeometryImport.h"
#include "io/NecDeck.h"
#include "io/nec/NecDeckReader.h"

namespace {

// A few cards can ask for the reader's two million segments, which take seconds to build
// under the sanitizers: the deck is first read with a bound of this many, and one refused for
// its size is not read again (the bound's refusals are the same code at any size).
constexpr std::size_t kMostFuzzedSegments = 2000;
constexpr int32_t kMaxWrittenWires = 2000;

bool RefusedForSize(const std::string& message) {
    return message.find("than can be computed.") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);

    nec::DeckReader bounded(kMostFuzzedSegments);
    const GeometryParseResult small = bounded.Read(bytes);
    FUZZ_CHECK(small.ok || !small.message.empty());
    if (!small.ok && RefusedForSize(small.message)) return 0;

    // Under the bound the program's own import reads the deck the same way.
    Project project;
    const bool accepted = ImportIntoMarkedDocument(project, GeometryFormat::Nec, bytes);
    FUZZ_CHECK(accepted == small.ok);
    if (!accepted) return 0;
    const Dataset& d = project.DatasetAt(0);
    FUZZ_CHECK(d.nodes.size >= 2 && d.wires.size >= 1);
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& w = d.wires.At(i);
        FUZZ_CHECK(w.node1 >= 1 && w.node1 <= d.nodes.size && w.node2 >= 1 &&
                   w.node2 <= d.nodes.size && w.node1 != w.node2 && w.segments >= 1);
    }
    for (int32_t i = 0; i < d.generators.size; ++i)
        FUZZ_CHECK(d.generators.At(i).wire >= 1 && d.generators.At(i).wire <= d.wires.size &&
                   d.generators.At(i).position == 0);
    for (int32_t i = 0; i < d.loads.size; ++i)
        FUZZ_CHECK(d.loads.At(i).wire >= 1 && d.loads.At(i).wire <= d.wires.size &&
                   d.loads.At(i).position == 0);

    CheckSavesAndReopens(project);

    // A deck of a hundred bytes can copy its wires into tens of thousands (GM, GR, GX); the
    // writer segments the dataset and the deck is read again, so the written deck is checked
    // on structures that do that in well under the fuzzer's second.
    if (d.wires.size > kMaxWrittenWires) return 0;
    const GeometryExportResult out = ExportGeometry(GeometryFormat::Nec, d);
    FUZZ_CHECK(out.ok);
    const GeometryParseResult again =
        ParseGeometry(GeometryFormat::Nec, std::vector<uint8_t>(out.text.begin(), out.text.end()));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.dataset.generators.size == d.generators.size);
    FUZZ_CHECK(again.dataset.loads.size == d.loads.size);
    return 0;
}
