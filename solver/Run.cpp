// The run of a simulation job: for each listed dataset the medium constants, the checks,
// the five stages and the derived figures, each step logged with a time stamp.
#include "solver/Run.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "model/NumberText.h"
#include "solver/Medium.h"
#include "solver/PowerSummary.h"
#include "solver/SEG.h"
#include "solver/Stages.h"

namespace {

const char* const kAborted = "Simulation aborted.\n";

std::string FormatClock(std::chrono::system_clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    return FormatC("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(ms));
}

std::string FormatSpan(std::chrono::steady_clock::duration d) {
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    const long long h = ms / 3600000;
    ms -= h * 3600000;
    const long long m = ms / 60000;
    ms -= m * 60000;
    const long long s = ms / 1000;
    ms -= s * 1000;
    return FormatC("%02lld:%02lld:%02lld.%03lld", h, m, s, ms);
}

std::string FormatBytes(double bytes) {
    if (bytes >= 1024.0 * 1024 * 1024 * 1024) return FormatC("%.1f TB", bytes / (1024.0 * 1024 * 1024 * 1024));
    if (bytes >= 1024.0 * 1024 * 1024) return FormatC("%.1f GB", bytes / (1024.0 * 1024 * 1024));
    return FormatC("%.1f MB", bytes / (1024.0 * 1024));
}

// Physical memory of the machine; what a run may at most use for its matrix.
double MachineMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 1e300;
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

// Bytes a run of N modes and S segments needs, dominated by the packed matrix.
double RunBytes(double modes, double segments) {
    return modes * (modes + 1) / 2 * sizeof(mxComplex) + segments * 400.0;
}

// The packed matrix is indexed with 32-bit counts: N (N + 1) / 2 must fit.
constexpr double kMaxModes = 65535;

bool IsFiniteNumber(double v) { return std::isfinite(v); }

class Job {
public:
    Job(Project& project, RunObserver& observer) : project_(project), observer_(observer) {}

    void Log(const std::string& text) { observer_.Log(LogTimePrefix() + text); }
    void Fail(const std::string& text) { Log(text + kAborted); }

    bool RunDataset(int index);
    int gauge = 0;

private:
    bool CheckInput(const Dataset& d);
    bool CheckSize(const Dataset& d);
    void Step() { observer_.SetGaugeValue(++gauge); }

    Project& project_;
    RunObserver& observer_;
};

bool Job::CheckInput(const Dataset& d) {
    const int32_t nodeCount = d.nodes.size, wireCount = d.wires.size;
    for (int32_t i = 0; i < nodeCount; ++i) {
        const Node& n = d.nodes.At(i);
        if (!IsFiniteNumber(n.x) || !IsFiniteNumber(n.y) || !IsFiniteNumber(n.z) ||
            std::fabs(n.x) > 1e15 || std::fabs(n.y) > 1e15 || std::fabs(n.z) > 1e15) {
            Fail(FormatC("Error! Node %d has a coordinate that is not a usable number (%g, %g, %g). "
                         "Enter finite coordinates.\n",
                         i + 1, n.x, n.y, n.z));
            return false;
        }
    }
    if (wireCount == 0) {
        Fail("Error! The dataset has no wire. Add a wire between two nodes.\n");
        return false;
    }
    for (int32_t w = 0; w < wireCount; ++w) {
        const Wire& wire = d.wires.At(w);
        if (wire.node1 < 1 || wire.node1 > nodeCount || wire.node2 < 1 || wire.node2 > nodeCount) {
            Fail(FormatC("Error! Wire %d refers to a node that does not exist (nodes %d and %d of %d).\n",
                         w + 1, wire.node1, wire.node2, nodeCount));
            return false;
        }
        if (wire.node1 == wire.node2) {
            Fail(FormatC("Error! Wire %d starts and ends at Node %d. A wire needs two different nodes.\n",
                         w + 1, wire.node1));
            return false;
        }
        if (!(wire.segments >= 0) || !IsFiniteNumber(wire.segments)) {
            Fail(FormatC("Error! Wire %d has an invalid segments value %g. Enter 0 or a positive number.\n",
                         w + 1, wire.segments));
            return false;
        }
    }
    if (d.generators.size == 0) {
        Fail("Error! The dataset has no generator. Add a generator to a wire.\n");
        return false;
    }
    for (int32_t g = 0; g < d.generators.size; ++g) {
        const Generator& gen = d.generators.At(g);
        if (gen.wire < 1 || gen.wire > wireCount) {
            Fail(FormatC("Error! Generator %d is on Wire %d, which does not exist.\n", g + 1, gen.wire));
            return false;
        }
        if (!(gen.position >= 0 && gen.position <= 1)) {
            Fail(FormatC("Error! Generator %d has position %g. The position must lie between 0 and 1.\n",
                         g + 1, gen.position));
            return false;
        }
        if (!IsFiniteNumber(gen.voltage) || !IsFiniteNumber(gen.phase)) {
            Fail(FormatC("Error! Generator %d has an invalid voltage or phase.\n", g + 1));
            return false;
        }
        for (int32_t h = 0; h < g; ++h) {
            if (d.generators.At(h).wire == gen.wire) {
                Fail(FormatC("Error! Generators %d and %d are both on Wire %d. A wire carries at most "
                             "one generator: split the wire at a node.\n",
                             h + 1, g + 1, gen.wire));
                return false;
            }
        }
    }
    for (int32_t k = 0; k < d.loads.size; ++k) {
        const Load& load = d.loads.At(k);
        if (load.wire < 1 || load.wire > wireCount) {
            Fail(FormatC("Error! Load %d is on Wire %d, which does not exist.\n", k + 1, load.wire));
            return false;
        }
        if (!(load.position >= 0 && load.position <= 1)) {
            Fail(FormatC("Error! Load %d has position %g. The position must lie between 0 and 1.\n",
                         k + 1, load.position));
            return false;
        }
        if (!(load.resistance >= 0) || !(load.inductance >= 0) || !(load.capacitance >= 0) ||
            !IsFiniteNumber(load.resistance) || !IsFiniteNumber(load.inductance) ||
            !IsFiniteNumber(load.capacitance)) {
            Fail(FormatC("Error! Load %d has an invalid resistance, inductance or capacitance. "
                         "Enter finite values of 0 or more.\n",
                         k + 1));
            return false;
        }
    }
    return true;
}

bool Job::CheckSize(const Dataset& d) {
    // Refuse before SEG allocates anything: the segment counts follow from the requests, and
    // every wire of n segments carries at least n - 1 modes of its own.
    double segments = 0, modes = 0;
    for (int32_t w = 0; w < d.wires.size; ++w) {
        double n = PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                           d.options.maxSegmentLength);
        if (!std::isfinite(n)) n = 1e300;
        segments += n;
        modes += n - 1;
    }
    const double need = RunBytes(modes, segments);
    const double have = MachineMemoryBytes();
    if (modes > kMaxModes || segments > 4.0e8 || need > have) {
        Fail(FormatC("Error! The structure would have %.0f segments and at least %.0f current modes; "
                     "its impedance matrix needs %s of memory, but this machine has %s. "
                     "Use fewer segments (fewer per wire or a longer maximum segment length).\n",
                     segments, modes, FormatBytes(need).c_str(), FormatBytes(have).c_str()));
        return false;
    }
    return true;
}

bool Job::RunDataset(int v) {
    Dataset& d = project_.DatasetAt(v);
    SimulationOptions& o = d.options;
    SimulationResults& r = d.results;
    Log("Running Dataset: " + d.name + "\n");

    const MediumConstants medium = ComputeMedium(o);
    const double z0 = project_.referenceImpedance;

    if ((medium.gamma * o.wireRadius).Abs() > 0.06 || !std::isfinite(medium.gamma.Abs())) {
        Fail(FormatC("Error! Wire Radius is too long. Radius for frequency %g [MHz] must satisfy "
                     "|Gamma x Radius| <= 0.06.\n",
                     o.frequencyMHz));
        return false;
    }
    for (int32_t i = 0; i < d.wires.size; ++i) {
        for (int32_t j = i + 1; j < d.wires.size; ++j) {
            const Wire &a = d.wires.At(i), &b = d.wires.At(j);
            if ((a.node1 == b.node1 && a.node2 == b.node2) ||
                (a.node1 == b.node2 && a.node2 == b.node1)) {
                Fail(FormatC("Error! Duplicate Wires: %d and %d.\n", i + 1, j + 1));
                return false;
            }
        }
    }
    if (!CheckInput(d) || !CheckSize(d)) return false;

    // SEG
    r.pointCount = 0;
    r.segmentCount = 0;
    for (mxDoubleArray* a : {&r.pointX, &r.pointY, &r.pointZ, &r.segmentLength}) *a = mxDoubleArray();
    for (mxIntArray* a : {&r.segmentStart, &r.segmentEnd, &r.wireSegmentCount, &r.segmentNumber,
                          &r.generatorSegment, &r.loadSegment})
        *a = mxIntArray();
    Log("SEG started.\n");
    SEG(d.nodes, d.wires, d.generators, d.loads, o.wavelength, o.maxSegmentLength, r);

    for (int32_t s = 0; s < r.segmentCount; ++s) {
        if (2 * o.wireRadius > r.segmentLength.At(s)) {
            Fail(FormatC("Error! Segment %d has length %g [m] which is too short. Minimum allowed "
                         "segment length for frequency %g [MHz] is 2 x Radius = %g [m].\n",
                         s + 1, r.segmentLength.At(s), o.frequencyMHz, 2 * o.wireRadius));
            return false;
        }
    }
    const double gammaAbs = medium.gamma.Abs();
    for (int32_t s = 0; s < r.segmentCount; ++s) {
        if (gammaAbs * r.segmentLength.At(s) > 3) {
            Fail(FormatC("Error! Segment %d has length %g [m] which is too long. Maximum segment "
                         "length for frequency %g [MHz] must satisfy |Gamma x Length| <= 3.\n",
                         s + 1, r.segmentLength.At(s), o.frequencyMHz));
            return false;
        }
    }
    auto touchCount = [&](int32_t p) {
        int count = 0;
        for (int32_t s = 0; s < r.segmentCount && count < 2; ++s)
            if (r.segmentStart.At(s) == p || r.segmentEnd.At(s) == p) ++count;
        return count;
    };
    for (int32_t g = 0; g < r.generatorSegment.size; ++g) {
        const int32_t seg = r.generatorSegment.At(g);
        if (seg < 1 || touchCount(r.segmentStart.At(seg - 1)) < 2) {
            Fail(FormatC("Error! Generator %d is on an open point.\n", g + 1));
            return false;
        }
    }
    // A load at a free wire end would meet no mode and silently do nothing.
    for (int32_t k = 0; k < r.loadSegment.size; ++k) {
        if (touchCount(r.segmentStart.At(r.loadSegment.At(k) - 1)) < 2) {
            Fail(FormatC("Error! Load %d is on an open point. Move it away from the free end of "
                         "Wire %d.\n",
                         k + 1, d.loads.At(k).wire));
            return false;
        }
    }
    Step();
    Log("SEG finished.\n");

    // SORT
    Log("SORT started.\n");
    r.modeCount = 0;
    for (mxIntArray* a : {&r.modePointA, &r.modePointC, &r.modePointB, &r.modeSegmentA, &r.modeSegmentB})
        *a = mxIntArray();
    r.segmentModeCount.Resize(r.segmentCount, 0);
    r.segmentModes.Resize(4 * r.segmentCount, 0);
    SORT(r.segmentStart, r.segmentEnd, r.pointCount, r.segmentCount, r);
    Step();
    Log("SORT finished.\n");

    // SGANT
    Log("SGANT started.\n");
    const int32_t n = r.modeCount;
    const double need = RunBytes(n, r.segmentCount), have = MachineMemoryBytes();
    if (n > kMaxModes || need > have) {
        Fail(FormatC("Error! The structure has %d segments and %d current modes; its impedance "
                     "matrix needs %s of memory, but this machine has %s. Use fewer segments.\n",
                     r.segmentCount, n, FormatBytes(need).c_str(), FormatBytes(have).c_str()));
        return false;
    }
    if (n == 0) {
        Fail("Error! The structure has no current mode: no two segments meet anywhere.\n");
        return false;
    }
    r.matrixSize = static_cast<int32_t>((static_cast<int64_t>(n) * n + n) / 2);
    r.impedanceMatrix = mxComplexArray();
    r.impedanceMatrix.Resize(r.matrixSize, mxComplex());
    r.endLoadImpedance = mxComplexArray();
    r.endLoadImpedance.Resize(2 * r.segmentCount, mxComplex());
    for (int32_t k = 0; k < d.loads.size; ++k) {
        const Load& load = d.loads.At(k);
        // A capacitance of 0 means no capacitor in the series circuit.
        double x = medium.omega * load.inductance;
        if (load.capacitance != 0) x -= 1.0 / (medium.omega * load.capacitance);
        // Loads placed at the same point are in series: their impedances add.
        r.endLoadImpedance.At(r.loadSegment.At(k) - 1) +=
            mxComplex(RoundToFloat(load.resistance), RoundToFloat(x));
    }
    r.segmentCosh.Resize(r.segmentCount, mxComplex());
    r.segmentSinh.Resize(r.segmentCount, mxComplex());
    SGANT(o, medium, r, [this](double f) { observer_.StageProgress("SGANT", f, 1.0); });
    Step();
    Log("SGANT finished.\n");

    // GANT1
    Log("GANT1 started.\n");
    r.endVoltage = mxComplexArray();
    r.endVoltage.Resize(2 * r.segmentCount, mxComplex());
    for (int32_t g = 0; g < d.generators.size; ++g) {
        const Generator& gen = d.generators.At(g);
        const double phi = gen.phase * 3.141592653589793 / 180;
        r.endVoltage.At(r.generatorSegment.At(g) - 1) =
            mxComplex(gen.voltage * std::cos(phi), gen.voltage * std::sin(phi));
    }
    const int32_t ng = d.generators.size;
    r.modeCurrent.Resize(n, mxComplex());
    r.segmentEndCurrent.Resize(2 * r.segmentCount, mxComplex());
    r.pointCurrent.Resize(r.pointCount, mxComplex());
    r.inputComplexPower.Resize(ng, mxComplex());
    r.inputImpedance.Resize(ng, mxComplex());
    r.inputPower.Resize(ng, 0.0);
    if (!GANT1(o, medium, r, [this](double f) { observer_.StageProgress("GANT1", f, 1.0); })) {
        Fail("Error! The impedance matrix is singular or its values are not finite, so the "
             "currents cannot be computed. Check the geometry for overlapping or touching "
             "wires.\n");
        return false;
    }
    DerivePointCurrents(r);
    DeriveSourceFigures(r, z0);
    Step();
    Log("GANT1 finished.\n");

    // PATTERNS
    Log("PATTERNS started.\n");
    for (mxDoubleArray* a : {&r.pattern3DE, &r.pattern3DETheta, &r.pattern3DEPhi, &r.pattern2DE,
                             &r.pattern2DETheta, &r.pattern2DEPhi, &r.pattern3DU, &r.pattern3DUTheta,
                             &r.pattern3DUPhi, &r.pattern2DU, &r.pattern2DUTheta, &r.pattern2DUPhi})
        *a = mxDoubleArray();
    PATTERNS(o, medium, r, [this](double f) { observer_.StageProgress("PATTERNS", f, 1.0); });
    DeriveDirectivity(r);
    Step();
    Log("PATTERNS finished.\n");

    d.notSimulated = false;
    observer_.DatasetFinished(v);
    return true;
}

}  // namespace

std::string LogTimePrefix() { return FormatClock(std::chrono::system_clock::now()) + ": "; }

RunOutcome RunSimulation(Project& project, const std::vector<int>& datasetIndices,
                         RunObserver& observer) {
    Job job(project, observer);
    job.Log("Simulation started.\n");
    observer.SetGaugeRange(5 * static_cast<int>(datasetIndices.size()));
    observer.SetGaugeValue(0);
    const auto t0 = std::chrono::steady_clock::now();
    for (int v : datasetIndices) {
        if (!job.RunDataset(v)) {
            observer.JobEnded();
            return RunOutcome::Aborted;
        }
    }
    job.Log("Simulation finished.\n");
    job.Log("Total time: " + FormatSpan(std::chrono::steady_clock::now() - t0) + "\n");
    observer.RefreshView();
    observer.JobEnded();
    return RunOutcome::Completed;
}
