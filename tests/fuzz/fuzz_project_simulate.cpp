// Open a project file, then simulate its datasets: the run meets every value a file can carry
// that no editor or importer would produce (NaN or huge coordinates, 0 V generators, a
// wavelength that does not follow from the frequency, point counts that disagree with the
// pattern steps). Each dataset must end completed, with finite currents and a finite input
// impedance at every driven generator, or aborted with one error line and its input as read.
//
// Kept to milliseconds per input like the import pipeline: at most three datasets, none that
// segments into more than kMaxSegments, integration steps capped, and pattern steps of 30
// degrees (stored point counts above those of a 30-degree grid are cut down to them, smaller
// ones are kept, so disagreeing counts still reach the run).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "io/ProjectFile.h"
#include "solver/Run.h"
#include "solver/SEG.h"

namespace {

constexpr double kMaxSegments = 200;
constexpr int32_t kMaxDatasets = 3;
constexpr int32_t kMaxIntegrationSteps = 16;
constexpr int32_t kPatternStep = 30;

// The input side of a dataset, bit for bit (a NaN read from the file equals itself), without
// the values a run derives from it (wavelength and point counts).
std::vector<uint8_t> InputBits(const Dataset& d) {
    std::vector<uint8_t> b;
    auto put = [&b](const void* p, size_t n) {
        const uint8_t* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    };
    for (int32_t i = 0; i < d.nodes.size; ++i) {
        const Node& n = d.nodes.data[i];
        put(&n.x, 8), put(&n.y, 8), put(&n.z, 8);
        const uint8_t flags[3] = {n.xInWavelengths, n.yInWavelengths, n.zInWavelengths};
        put(flags, 3);
    }
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& w = d.wires.data[i];
        put(&w.node1, 4), put(&w.node2, 4), put(&w.segments, 8);
    }
    for (int32_t i = 0; i < d.generators.size; ++i) {
        const Generator& g = d.generators.data[i];
        put(&g.wire, 4), put(&g.position, 8), put(&g.voltage, 8), put(&g.phase, 8);
    }
    for (int32_t i = 0; i < d.loads.size; ++i) {
        const Load& l = d.loads.data[i];
        put(&l.wire, 4), put(&l.position, 8), put(&l.resistance, 8), put(&l.inductance, 8);
        put(&l.capacitance, 8);
    }
    const SimulationOptions& o = d.options;
    for (double v : {o.frequencyMHz, o.wireRadius, o.wireConductivity, o.speedOfLight,
                     o.mediumConductivity, o.mediumPermittivity, o.maxSegmentLength})
        put(&v, 8);
    for (int32_t v :
         {o.integrationSteps, o.pattern3DStep, o.pattern2DStep, d.nodes.size, d.wires.size,
          d.generators.size, d.loads.size})
        put(&v, 4);
    return b;
}

bool SmallEnough(const Dataset& d) {
    double segments = 0;
    for (int32_t w = 0; w < d.wires.size; ++w)
        segments += PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                            d.options.maxSegmentLength);
    return segments <= kMaxSegments;  // false for NaN as well
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ORBELIX_THREADS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mxDatasetArray list;
    if (!DecodeProject(data, size, list) || list.size > kMaxDatasets) return 0;
    for (int32_t k = 0; k < list.size; ++k) {
        SimulationOptions& o = list.At(k).options;
        o.pattern3DStep = o.pattern2DStep = kPatternStep;
        if (o.pattern3DPointCount > Pattern3DPointCount(kPatternStep))
            o.pattern3DPointCount = Pattern3DPointCount(kPatternStep);
        if (o.pattern2DPointCount > Pattern2DPointCount(kPatternStep))
            o.pattern2DPointCount = Pattern2DPointCount(kPatternStep);
        if (o.integrationSteps > kMaxIntegrationSteps && o.integrationSteps <= 10000)
            o.integrationSteps = kMaxIntegrationSteps;
        list.At(k).BuildPatternDirections();
        if (!SmallEnough(list.At(k))) return 0;
    }
    Project project;
    project.referenceImpedance = 50;
    project.datasets = std::move(list);

    for (int32_t k = 0; k < project.DatasetCount(); ++k) {
        const std::vector<uint8_t> input = InputBits(project.DatasetAt(k));
        const bool wasSimulated = !project.DatasetAt(k).notSimulated;
        RunRecorder log;
        const RunOutcome outcome = RunSimulation(project, {k}, log);
        const Dataset& d = project.DatasetAt(k);
        FUZZ_CHECK(InputBits(d) == input);
        if (outcome == RunOutcome::Aborted) {
            // An aborted run keeps the previous results as they were.
            FUZZ_CHECK(log.finished == 0 && d.notSimulated == !wasSimulated);
            FUZZ_CHECK(IsAbortLine(log.last));
            continue;
        }
        const SimulationResults& r = d.results;
        FUZZ_CHECK(log.finished == 1 && !d.notSimulated);
        FUZZ_CHECK(AllFinite(r.modeCurrent) && AllFinite(r.segmentEndCurrent));
        for (int32_t g = 0; g < d.generators.size; ++g)
            FUZZ_CHECK(d.generators.At(g).voltage == 0 || Finite(r.inputImpedance.At(g)));
    }
    // Whatever the runs left behind saves and opens again.
    const std::vector<uint8_t> file = EncodeProject(project);
    mxDatasetArray reread;
    FUZZ_CHECK(DecodeProject(file.data(), file.size(), reread));
    return 0;
}
