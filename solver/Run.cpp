// The run of a simulation job: for each listed dataset the medium constants, the checks,
// the five stages and the derived figures, each step logged with a time stamp.
#include "solver/Run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "model/NumberText.h"
#include "solver/Medium.h"
#include "solver/PowerSummary.h"
#include "solver/SEG.h"
#include "solver/Stages.h"
#include "solver/Warnings.h"
#include "solver/WireProximity.h"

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
    // Beyond a petabyte the request is absurd anyway; keep the figure short.
    if (bytes >= 1024.0 * 1024 * 1024 * 1024 * 1024)
        return FormatC("%.3g TB", bytes / (1024.0 * 1024 * 1024 * 1024));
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

// Outside these magnitudes of generator voltages and load impedances the currents underflow
// to 0 or the powers overflow, and the figures of a "completed" run would be 0/0 or infinite.
constexpr double kMinVoltage = 1e-15, kMaxVoltage = 1e15;
constexpr double kMaxLoadImpedance = 1e30;
// The composite Simpson rule of SGANT has converged long before this many intervals (1000
// agree with 100000 to seven digits), while the time grows with them: a file asking for two
// billion would keep the run busy for days.
constexpr int32_t kMaxIntegrationSteps = 10000;

class Job {
public:
    Job(Project& project, RunObserver& observer) : project_(project), observer_(observer) {}

    void Log(const std::string& text) { observer_.Log(LogTimePrefix() + text); }
    void Fail(const std::string& text) { Log(text + kAborted); }

    bool RunDataset(int index);
    int gauge = 0;

private:
    bool CheckInput(const Dataset& d, double omega);
    bool CheckCoincidentNodes(const Dataset& d);
    bool CheckSize(const Dataset& d);
    bool RunStages(Dataset& d, const MediumConstants& medium, double z0);
    void Step() { observer_.SetGaugeValue(++gauge); }

    Project& project_;
    RunObserver& observer_;
};

bool Job::CheckInput(const Dataset& d, double omega) {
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
    if (d.options.integrationSteps > kMaxIntegrationSteps) {
        Fail(FormatC("Error! The dataset asks for %d integration steps, which would take far too "
                     "long and add no accuracy. Enter at most %d, or 0 for the closed forms.\n",
                     d.options.integrationSteps, kMaxIntegrationSteps));
        return false;
    }
    if (wireCount == 0) {
        Fail("Error! The dataset has no wire. Add a wire between two nodes.\n");
        return false;
    }
    for (int32_t w = 0; w < wireCount; ++w) {
        const Wire& wire = d.wires.At(w);
        if (wire.node1 < 1 || wire.node1 > nodeCount || wire.node2 < 1 || wire.node2 > nodeCount) {
            Fail(FormatC("Error! Wire %d refers to a node that does not exist (nodes %d and %d of %d). "
                         "Connect it to existing nodes.\n",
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
            Fail(FormatC("Error! Generator %d is on Wire %d, which does not exist. Move it to a wire "
                         "of the dataset.\n",
                         g + 1, gen.wire));
            return false;
        }
        if (!(gen.position >= 0 && gen.position <= 1)) {
            Fail(FormatC("Error! Generator %d has position %g. The position must lie between 0 and 1.\n",
                         g + 1, gen.position));
            return false;
        }
        if (!IsFiniteNumber(gen.voltage) || !IsFiniteNumber(gen.phase)) {
            Fail(FormatC("Error! Generator %d has a voltage or phase that is not a number (%g V, %g "
                         "degrees). Enter finite values.\n",
                         g + 1, gen.voltage, gen.phase));
            return false;
        }
        const double volts = std::fabs(gen.voltage);
        if (volts != 0 && !(volts >= kMinVoltage && volts <= kMaxVoltage)) {
            Fail(FormatC("Error! Generator %d has voltage %g [V], which cannot be computed with. "
                         "Enter a voltage between %g and %g V in magnitude, or 0 V.\n",
                         g + 1, gen.voltage, kMinVoltage, kMaxVoltage));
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
            Fail(FormatC("Error! Load %d is on Wire %d, which does not exist. Move it to a wire of "
                         "the dataset.\n",
                         k + 1, load.wire));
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
        // The series impedance as SGANT will store it (a capacitance of 0: no capacitor).
        double x = omega * load.inductance;
        if (load.capacitance != 0) x -= 1.0 / (omega * load.capacitance);
        if (!(load.resistance <= kMaxLoadImpedance && std::fabs(x) <= kMaxLoadImpedance)) {
            Fail(FormatC("Error! Load %d has R = %g, X = %g [Ohm] at %g [MHz], which is too "
                         "large to compute with. Enter a resistance and a reactance of at most "
                         "%g Ohm (a capacitance of 0 means no capacitor).\n",
                         k + 1, load.resistance, x, omega / 6.283185307179586e6, kMaxLoadImpedance));
            return false;
        }
    }
    return true;
}

// Two distinct nodes of wires at one point leave the wires there unjoined: no current mode
// crosses the point although the conductors touch, and the kernels of the touching segments
// are taken at distance 0. Sorting the points finds such pairs in N log N.
bool Job::CheckCoincidentNodes(const Dataset& d) {
    // SEG's first points are the nodes, already scaled to metres.
    const SimulationResults& r = d.results;
    std::vector<char> used(static_cast<size_t>(d.nodes.size), 0);
    for (int32_t w = 0; w < d.wires.size; ++w) {
        used[static_cast<size_t>(d.wires.At(w).node1 - 1)] = 1;
        used[static_cast<size_t>(d.wires.At(w).node2 - 1)] = 1;
    }
    std::vector<int32_t> order;
    for (int32_t i = 0; i < d.nodes.size; ++i)
        if (used[static_cast<size_t>(i)]) order.push_back(i);
    auto point = [&](int32_t i) {
        return std::array<double, 3>{r.pointX.At(i), r.pointY.At(i), r.pointZ.At(i)};
    };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const auto pa = point(a), pb = point(b);
        return pa != pb ? pa < pb : a < b;
    });
    // Of all coinciding pairs, report the one with the lowest node numbers.
    int32_t first = -1, second = -1;
    for (size_t k = 1; k < order.size(); ++k) {
        if (point(order[k - 1]) != point(order[k])) continue;
        size_t start = k - 1;
        while (start > 0 && point(order[start - 1]) == point(order[k])) --start;
        const int32_t a = order[start], b = order[start + 1];  // the group is sorted by number
        if (first < 0 || a < first || (a == first && b < second)) {
            first = a;
            second = b;
        }
    }
    if (first < 0) return true;
    const auto p = point(first);
    Fail(FormatC("Error! Nodes %d and %d are at the same point (%g, %g, %g) [m], so the wires that "
                 "meet there are not joined. Use one node for both, or move one of them.\n",
                 first + 1, second + 1, p[0], p[1], p[2]));
    return false;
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
    if (!CheckInput(d, medium.omega) || !CheckSize(d)) return false;

    // From here on the stages replace the dataset's results one after the other; a run that
    // stops half way would leave the new segmentation beside the previous run's modes, currents
    // and patterns, results that no longer belong together. They are dropped instead.
    if (!RunStages(d, medium, z0)) {
        d.ClearResults();
        observer_.DatasetResultsDropped(v);
        return false;
    }
    d.notSimulated = false;
    observer_.DatasetFinished(v);
    return true;
}

bool Job::RunStages(Dataset& d, const MediumConstants& medium, double z0) {
    SimulationOptions& o = d.options;
    SimulationResults& r = d.results;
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
    if (!CheckCoincidentNodes(d)) return false;
    if (const std::string close = CheckWireProximity(d.nodes, d.wires, o); !close.empty()) {
        Fail(close);
        return false;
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
            mxComplex(load.resistance, x);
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
    for (const std::string& warning : ResultWarnings(d.generators, r)) Log(warning);
    // The input checks keep voltages and loads in range; this is the guard that no figure of a
    // driven generator is shown as a completed result when it is not a number. (A generator at
    // 0 V has the undefined impedance 0/0 when nothing else drives the structure.)
    for (int32_t g = 0; g < ng; ++g) {
        const mxComplex z = r.inputImpedance.At(g);
        if (d.generators.At(g).voltage != 0 && !(std::isfinite(z.re) && std::isfinite(z.im))) {
            Fail(FormatC("Error! The input impedance at Generator %d came out as %g %+g j [Ohm], "
                         "not a usable number. Check the voltages of the generators and the "
                         "impedances of the loads.\n",
                         g + 1, z.re, z.im));
            return false;
        }
    }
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
