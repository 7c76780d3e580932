// Import a tagged geometry, then simulate it: the whole path a file from elsewhere takes.
// The run must end either completed, with finite source figures and currents, or aborted
// with one "Error! ... Simulation aborted." line and the dataset's input untouched; never a
// crash, a fatal stop or a hang.
//
// Inputs are kept small so each runs in milliseconds: structures the segmentation would cut
// into more than kMaxSegments segments are skipped, the integration steps are capped, and
// both pattern steps are forced to 30 degrees (62 directions in 3D, 12 per 2D cut), since the
// patterns only sum over the segments and add nothing the solver paths do not already cover.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "io/GeometryImport.h"
#include "solver/Run.h"
#include "solver/SEG.h"

namespace {

constexpr double kMaxSegments = 200;
constexpr int32_t kMaxIntegrationSteps = 16;
constexpr int32_t kPatternStep = 30;

// Bitwise, so that a NaN coordinate read from the file compares equal to itself.
bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The input side of two datasets (elements, name, options) is identical.
bool SameInput(const Dataset& a, const Dataset& b) {
    if (a.nodes.size != b.nodes.size || a.wires.size != b.wires.size ||
        a.generators.size != b.generators.size || a.loads.size != b.loads.size || a.name != b.name)
        return false;
    for (int32_t i = 0; i < a.nodes.size; ++i) {
        const Node &p = a.nodes.At(i), &q = b.nodes.At(i);
        if (!Same(p.x, q.x) || !Same(p.y, q.y) || !Same(p.z, q.z) ||
            p.xInWavelengths != q.xInWavelengths || p.yInWavelengths != q.yInWavelengths ||
            p.zInWavelengths != q.zInWavelengths)
            return false;
    }
    for (int32_t i = 0; i < a.wires.size; ++i) {
        const Wire &p = a.wires.At(i), &q = b.wires.At(i);
        if (p.node1 != q.node1 || p.node2 != q.node2 || !Same(p.segments, q.segments)) return false;
    }
    for (int32_t i = 0; i < a.generators.size; ++i) {
        const Generator &p = a.generators.At(i), &q = b.generators.At(i);
        if (p.wire != q.wire || !Same(p.position, q.position) || !Same(p.voltage, q.voltage) ||
            !Same(p.phase, q.phase))
            return false;
    }
    for (int32_t i = 0; i < a.loads.size; ++i) {
        const Load &p = a.loads.At(i), &q = b.loads.At(i);
        if (p.wire != q.wire || !Same(p.position, q.position) ||
            !Same(p.resistance, q.resistance) || !Same(p.inductance, q.inductance) ||
            !Same(p.capacitance, q.capacitance))
            return false;
    }
    const SimulationOptions &o = a.options, &t = b.options;
    return Same(o.frequencyMHz, t.frequencyMHz) && Same(o.wavelength, t.wavelength) &&
           Same(o.wireRadius, t.wireRadius) && Same(o.wireConductivity, t.wireConductivity) &&
           Same(o.speedOfLight, t.speedOfLight) &&
           Same(o.mediumConductivity, t.mediumConductivity) &&
           Same(o.mediumPermittivity, t.mediumPermittivity) &&
           Same(o.maxSegmentLength, t.maxSegmentLength) &&
           o.integrationSteps == t.integrationSteps && o.pattern3DStep == t.pattern3DStep &&
           o.pattern2DStep == t.pattern2DStep;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One thread per fuzzing process: the parallel jobs are the fuzzer's own.
    setenv("ORBELIX_THREADS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GeometryParseResult parsed =
        ParseGeometry(GeometryFormat::Orbelix, std::vector<uint8_t>(data, data + size));
    if (!parsed.ok) return 0;
    Dataset& d = parsed.dataset;

    SimulationOptions o = d.options;
    o.pattern3DStep = kPatternStep;
    o.pattern2DStep = kPatternStep;
    // Requests the run refuses outright are left as they are.
    if (o.integrationSteps > kMaxIntegrationSteps && o.integrationSteps <= 10000)
        o.integrationSteps = kMaxIntegrationSteps;
    d.ApplyOptions(o);
    double segments = 0;
    for (int32_t w = 0; w < d.wires.size; ++w) {
        const Wire& wire = d.wires.At(w);
        if (wire.node1 < 1 || wire.node1 > d.nodes.size || wire.node2 < 1 ||
            wire.node2 > d.nodes.size)
            break;  // the run refuses this before segmenting
        segments += PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                            d.options.maxSegmentLength);
    }
    if (!(segments <= kMaxSegments)) return 0;

    // A document of exactly one dataset. Every growth step of a dataset array constructs eleven
    // default datasets with their direction lists, which would cost more than the run itself,
    // so the block is allocated at its final size.
    Project project;
    project.referenceImpedance = 50;
    project.datasets.mx_alloc(1);
    project.datasets.capacity = 1;
    project.datasets.size = 1;
    project.datasets.At(0) = d;

    RunRecorder observer;
    const RunOutcome outcome = RunSimulation(project, {0}, observer);
    FUZZ_CHECK(observer.ended == 1);
    const Dataset& after = project.DatasetAt(0);
    FUZZ_CHECK(SameInput(after, d));
    if (outcome == RunOutcome::Aborted) {
        FUZZ_CHECK(observer.finished == 0 && after.notSimulated);
        FUZZ_CHECK(IsAbortLine(observer.last));
        return 0;
    }
    const SimulationResults& r = after.results;
    FUZZ_CHECK(observer.finished == 1 && !after.notSimulated);
    FUZZ_CHECK(r.modeCount > 0 && r.inputImpedance.size == after.generators.size);
    FUZZ_CHECK(AllFinite(r.modeCurrent) && AllFinite(r.segmentEndCurrent));
    FUZZ_CHECK(AllFinite(r.inputImpedance) && AllFinite(r.inputComplexPower));
    FUZZ_CHECK(Finite(r.totalInputPower));
    return 0;
}
