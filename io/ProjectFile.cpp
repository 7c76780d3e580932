#include "io/ProjectFile.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "io/BinaryStream.h"
#include "io/ProjectTrailer.h"
#include "model/NameText.h"
#include "model/NumberText.h"
#include "model/OptionRules.h"
#include "solver/MemoryBudget.h"

const char* const kProjectFileWildcard =
    "ORBELIX antenna project files (*.orbx)|*.orbx|All files (*.*)|*.*";
const char* const kInvalidProjectFileMessage = "Invalid File Format!";

namespace {

// Record sizes of the input section.
constexpr size_t kNodeBytes = 3 * (kRealBytes + kIntBytes);
constexpr size_t kWireBytes = 2 * kIntBytes + kRealBytes;
constexpr size_t kGeneratorBytes = kIntBytes + 3 * kRealBytes;
constexpr size_t kLoadBytes = kIntBytes + 4 * kRealBytes;

// A segment is shared by at most two modes at each of its ends (one per neighbouring segment
// in the point's list), so no segment can be used by more than four modes.
constexpr int32_t kModeSlots = 4;

// Pattern entries that no direction was evaluated for carry no field.
constexpr double kNoField = 0.0;
constexpr double kNoIntensityDb = -1e20;

// How many entries of each pattern array the file holds: the stored point counts, not the
// lengths of the arrays. When the 2D step does not divide 180 the direction lists (and so,
// possibly, the arrays of a run) are shorter than 3 x pattern2DPointCount; the writer then pads
// the missing entries with "no field" values (E = 0, U = -1e20 dB) and cuts off any surplus, so
// the file always has the layout a reader derives from the counts, and the reader sizes every
// pattern array to exactly that count. Nothing ever indexes past an array on either side.
int64_t Pattern3DEntries(const SimulationOptions& o) { return o.pattern3DPointCount; }
int64_t Pattern2DEntries(const SimulationOptions& o) {
    return 3 * static_cast<int64_t>(o.pattern2DPointCount);
}

bool AllInRange(const mxIntArray& a, int64_t lo, int64_t hi) {
    for (int32_t i = 0; i < a.size; ++i)
        if (a.data[i] < lo || a.data[i] > hi) return false;
    return true;
}

// The result section is only ever written, and only accepted, when it is self-consistent:
// every array has the length its count implies and every stored point, segment and mode number
// lies inside its count. The writer and the reader use this one test, so whatever is saved
// opens again, and what opens cannot send a view or a later stage past an array.
bool ResultsAreSound(const Dataset& d) {
    const SimulationResults& r = d.results;
    if (!d.ResultsMatchElements()) return false;
    const int64_t p = r.pointCount, s = r.segmentCount, m = r.modeCount;
    if (p <= 0 || s <= 0 || m <= 0) return false;
    if (static_cast<int64_t>(r.matrixSize) != m * (m + 1) / 2) return false;

    auto sized = [](const auto& a, int64_t n) { return static_cast<int64_t>(a.size) == n; };
    if (!sized(r.pointX, p) || !sized(r.pointY, p) || !sized(r.pointZ, p)) return false;
    if (!sized(r.segmentStart, s) || !sized(r.segmentEnd, s) || !sized(r.segmentLength, s))
        return false;
    if (!sized(r.modePointA, m) || !sized(r.modePointC, m) || !sized(r.modePointB, m) ||
        !sized(r.modeSegmentA, m) || !sized(r.modeSegmentB, m))
        return false;
    if (!sized(r.segmentModeCount, s) || !sized(r.segmentModes, kModeSlots * s)) return false;
    if (!sized(r.endVoltage, 2 * s) || !sized(r.endLoadImpedance, 2 * s) ||
        !sized(r.segmentCosh, s) || !sized(r.segmentSinh, s) ||
        !sized(r.impedanceMatrix, r.matrixSize) || !sized(r.modeCurrent, m) ||
        !sized(r.segmentEndCurrent, 2 * s) || !sized(r.pointCurrent, p))
        return false;

    // Segmentation covers every wire: the per-wire counts add up to the segment count and the
    // segment numbers list every segment once per wire piece.
    int64_t sum = 0;
    for (int32_t i = 0; i < r.wireSegmentCount.size; ++i) {
        if (r.wireSegmentCount.data[i] < 0) return false;
        sum += r.wireSegmentCount.data[i];
    }
    if (sum != s || !sized(r.segmentNumber, sum)) return false;

    if (!AllInRange(r.segmentStart, 1, p) || !AllInRange(r.segmentEnd, 1, p)) return false;
    if (!AllInRange(r.segmentNumber, 1, s) || !AllInRange(r.generatorSegment, 1, s) ||
        !AllInRange(r.loadSegment, 1, s))
        return false;
    if (!AllInRange(r.modePointA, 1, p) || !AllInRange(r.modePointC, 1, p) ||
        !AllInRange(r.modePointB, 1, p) || !AllInRange(r.modeSegmentA, 1, s) ||
        !AllInRange(r.modeSegmentB, 1, s))
        return false;
    if (!AllInRange(r.segmentModeCount, 0, kModeSlots) || !AllInRange(r.segmentModes, 0, m))
        return false;
    // The stages read the first segmentModeCount slots of a segment as mode numbers.
    for (int32_t seg = 0; seg < r.segmentCount; ++seg)
        for (int32_t k = 0; k < r.segmentModeCount.data[seg]; ++k)
            if (r.segmentModes.data[kModeSlots * seg + k] == 0) return false;
    return true;
}

// ---- why a read failed ----

ProjectReadResult ProjectReadFailed(ReadFailure failure) {
    ProjectReadResult r;
    r.failure = failure;
    r.message = kInvalidProjectFileMessage;
    return r;
}

ProjectReadResult NotEnoughMemory(int32_t datasets, double need, double have,
                                  const std::string& what) {
    ProjectReadResult r;
    r.failure = ReadFailure::OutOfMemory;
    r.message = "not enough memory to open the project: ";
    r.message += datasets > 0 ? FormatC("its %d dataset(s) need about %s", datasets,
                                        FormatBytes(need).c_str())
                              : FormatC("its bytes alone take %s", FormatBytes(need).c_str());
    r.message += ", and this process can have " + FormatBytes(have);
    if (!what.empty()) r.message += " (" + what + ")";
    r.message += ".";
    return r;
}

// The failures that say more than the format's one message name the file.
ProjectReadResult WithPath(ProjectReadResult r, const std::string& path) {
    if (r.failure == ReadFailure::OutOfMemory)
        r.message = "Cannot open file... " + path + ": " + r.message;
    return r;
}

const uint8_t kNoByte = 0;

// ---- writing ----

void WriteReals(BinaryWriter& w, const mxDoubleArray& a) {
    for (int32_t i = 0; i < a.size; ++i) w.Real(a.data[i]);
}
void WriteInts(BinaryWriter& w, const mxIntArray& a) {
    for (int32_t i = 0; i < a.size; ++i) w.Int(a.data[i]);
}
// Complex results are stored to single precision per part, as the reader keeps them: a
// document saved straight after its run and the same document saved again after reopening
// give the same bytes.
void WriteComplex(BinaryWriter& w, const mxComplex& v) {
    w.Complex(RoundToFloat(v));
}
void WriteComplexes(BinaryWriter& w, const mxComplexArray& a) {
    for (int32_t i = 0; i < a.size; ++i) WriteComplex(w, a.data[i]);
}
void WritePattern(BinaryWriter& w, const mxDoubleArray& a, int64_t entries, double pad) {
    for (int64_t i = 0; i < entries; ++i) w.Real(i < a.size ? a.data[i] : pad);
}

void WriteInputSection(BinaryWriter& w, const Dataset& d, bool notSimulated) {
    w.Int(d.nodes.size);
    for (int32_t i = 0; i < d.nodes.size; ++i) {
        const Node& n = d.nodes.data[i];
        w.Real(n.x);
        w.Flag(n.xInWavelengths);
        w.Real(n.y);
        w.Flag(n.yInWavelengths);
        w.Real(n.z);
        w.Flag(n.zInWavelengths);
    }
    w.Int(d.wires.size);
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& wr = d.wires.data[i];
        w.Int(wr.node1);
        w.Int(wr.node2);
        w.Real(wr.segments);
    }
    w.Int(d.generators.size);
    for (int32_t i = 0; i < d.generators.size; ++i) {
        const Generator& g = d.generators.data[i];
        w.Int(g.wire);
        w.Real(g.position);
        w.Real(g.voltage);
        w.Real(g.phase);
    }
    w.Int(d.loads.size);
    for (int32_t i = 0; i < d.loads.size; ++i) {
        const Load& l = d.loads.data[i];
        w.Int(l.wire);
        w.Real(l.position);
        w.Real(l.resistance);
        w.Real(l.inductance);
        w.Real(l.capacitance);
    }
    w.Text(d.name);
    // Derived values as the other options derive them: what the model holds after any edit
    // (the editors apply options through Dataset::ApplyOptions) and what the reader accepts.
    const SimulationOptions o = WithDerivedValues(d.options);
    w.Real(o.frequencyMHz);
    w.Real(o.wavelength);
    w.Real(o.wireConductivity);
    w.Real(o.wireRadius);
    w.Real(o.speedOfLight);
    w.Real(o.mediumConductivity);
    w.Real(o.mediumPermittivity);
    w.Real(o.maxSegmentLength);
    w.Int(o.integrationSteps);
    w.Int(o.pattern3DStep);
    w.Int(o.pattern3DPointCount);
    w.Int(o.pattern2DStep);
    w.Int(o.pattern2DPointCount);
    w.Flag(notSimulated);
}

void WriteResultSection(BinaryWriter& w, const Dataset& d) {
    const SimulationResults& r = d.results;
    w.Int(r.pointCount);
    w.Int(r.segmentCount);
    w.Int(r.modeCount);
    w.Int(r.matrixSize);
    WriteReals(w, r.pointX);
    WriteReals(w, r.pointY);
    WriteReals(w, r.pointZ);
    WriteInts(w, r.segmentStart);
    WriteInts(w, r.segmentEnd);
    WriteReals(w, r.segmentLength);
    WriteInts(w, r.wireSegmentCount);
    WriteInts(w, r.segmentNumber);
    WriteInts(w, r.generatorSegment);
    WriteInts(w, r.loadSegment);
    WriteInts(w, r.modePointA);
    WriteInts(w, r.modePointC);
    WriteInts(w, r.modePointB);
    WriteInts(w, r.modeSegmentA);
    WriteInts(w, r.modeSegmentB);
    WriteInts(w, r.segmentModeCount);
    WriteInts(w, r.segmentModes);
    WriteComplexes(w, r.endVoltage);
    WriteComplexes(w, r.endLoadImpedance);
    WriteComplexes(w, r.segmentCosh);
    WriteComplexes(w, r.segmentSinh);
    WriteComplexes(w, r.impedanceMatrix);
    WriteComplexes(w, r.modeCurrent);
    WriteComplexes(w, r.segmentEndCurrent);
    WriteComplexes(w, r.pointCurrent);
    WriteComplexes(w, r.inputComplexPower);
    WriteComplexes(w, r.inputImpedance);
    WriteComplexes(w, r.reflectionCoefficient);
    WriteReals(w, r.vswr);
    WriteReals(w, r.inputPower);
    WriteComplex(w, r.totalInputPower);
    WriteComplex(w, r.wireInternalImpedance);
    w.Real(r.powerEfficiency);
    w.Real(r.realInputPower);
    w.Real(r.totalRadiatedPower);
    w.Real(r.totalDissipatedPower);
    w.Real(r.maxSegmentCurrent);
    const SimulationOptions o = WithDerivedValues(d.options);
    const int64_t t3 = Pattern3DEntries(o), t2 = Pattern2DEntries(o);
    WritePattern(w, r.pattern3DE, t3, kNoField);
    WritePattern(w, r.pattern3DETheta, t3, kNoField);
    WritePattern(w, r.pattern3DEPhi, t3, kNoField);
    WritePattern(w, r.pattern2DE, t2, kNoField);
    WritePattern(w, r.pattern2DETheta, t2, kNoField);
    WritePattern(w, r.pattern2DEPhi, t2, kNoField);
    WritePattern(w, r.pattern3DU, t3, kNoIntensityDb);
    WritePattern(w, r.pattern3DUTheta, t3, kNoIntensityDb);
    WritePattern(w, r.pattern3DUPhi, t3, kNoIntensityDb);
    WritePattern(w, r.pattern2DU, t2, kNoIntensityDb);
    WritePattern(w, r.pattern2DUTheta, t2, kNoIntensityDb);
    WritePattern(w, r.pattern2DUPhi, t2, kNoIntensityDb);
    for (double v : r.patternMaxima) w.Real(v);
    w.Real(r.powerGain);
    w.Real(r.directivity);
}

// Bytes of a dataset's block as the writer lays it out, from its counts.
uint64_t BlockBytes(const Dataset& d, bool withResults) {
    const uint64_t n = static_cast<uint64_t>(d.nodes.size), w = static_cast<uint64_t>(d.wires.size),
                   g = static_cast<uint64_t>(d.generators.size),
                   l = static_cast<uint64_t>(d.loads.size);
    uint64_t bytes = 4 * kIntBytes + n * kNodeBytes + w * kWireBytes + g * kGeneratorBytes +
                     l * kLoadBytes + kIntBytes + d.name.size() + 8 * kRealBytes + 5 * kIntBytes +
                     kIntBytes;
    if (!withResults) return bytes;
    const SimulationResults& r = d.results;
    const uint64_t p = static_cast<uint64_t>(r.pointCount),
                   s = static_cast<uint64_t>(r.segmentCount),
                   m = static_cast<uint64_t>(r.modeCount), q = static_cast<uint64_t>(r.matrixSize),
                   segmented = static_cast<uint64_t>(r.segmentNumber.size);
    const SimulationOptions o = WithDerivedValues(d.options);
    const uint64_t t3 = static_cast<uint64_t>(Pattern3DEntries(o)),
                   t2 = static_cast<uint64_t>(Pattern2DEntries(o));
    bytes += 4 * kIntBytes;
    bytes += (3 * p + s + 2 * g + 5 + 6 * t3 + 6 * t2 + kPatternMaximaCount + 2) * kRealBytes;
    bytes += (2 * s + w + segmented + g + l + 5 * m + s + kModeSlots * s) * kIntBytes;
    bytes += (2 * s + 2 * s + s + s + q + m + 2 * s + p + 3 * g + 2) * kComplexBytes;
    return bytes;
}

// ---- reading ----

// Every array is sized only after the bytes it needs are known to be there, so a count of two
// billion in a short file fails at once instead of allocating.
bool ReadInts(BinaryReader& in, int64_t count, mxIntArray& a) {
    if (!in.CanHold(count, kIntBytes)) return false;
    a.SetSize(static_cast<int32_t>(count));
    for (int32_t i = 0; i < a.size; ++i) in.Int(a.data[i]);
    return true;
}

bool ReadReals(BinaryReader& in, int64_t count, mxDoubleArray& a) {
    if (!in.CanHold(count, kRealBytes)) return false;
    a.SetSize(static_cast<int32_t>(count));
    for (int32_t i = 0; i < a.size; ++i) in.Real(a.data[i]);
    return true;
}

// Complex results are kept to single precision per part once they have been through a file.
bool ReadComplex(BinaryReader& in, mxComplex& v) {
    if (!in.Complex(v)) return false;
    v = RoundToFloat(v);
    return true;
}

bool ReadComplexes(BinaryReader& in, int64_t count, mxComplexArray& a) {
    if (!in.CanHold(count, kComplexBytes)) return false;
    a.SetSize(static_cast<int32_t>(count));
    for (int32_t i = 0; i < a.size; ++i) ReadComplex(in, a.data[i]);
    return true;
}

bool ReadCount(BinaryReader& in, int32_t& n, size_t recordBytes) {
    return in.Int(n) && in.CanHold(n, recordBytes);
}

bool ReadInputSection(BinaryReader& in, Dataset& d) {
    // Fewer than two nodes, no wire and no generator are accepted: the geometry importers and
    // the editors can leave a dataset like that and it must open again once saved. The run
    // refuses to simulate it.
    int32_t n = 0;
    if (!ReadCount(in, n, kNodeBytes)) return false;
    d.nodes.SetSize(n);
    for (int32_t i = 0; i < n; ++i) {
        Node& nd = d.nodes.data[i];
        nd = Node();
        in.Real(nd.x);
        in.Flag(nd.xInWavelengths);
        in.Real(nd.y);
        in.Flag(nd.yInWavelengths);
        in.Real(nd.z);
        in.Flag(nd.zInWavelengths);
    }

    int32_t w = 0;
    if (!ReadCount(in, w, kWireBytes)) return false;
    d.wires.SetSize(w);
    for (int32_t i = 0; i < w; ++i) {
        Wire& wr = d.wires.data[i];
        in.Int(wr.node1);
        in.Int(wr.node2);
        in.Real(wr.segments);
        if (wr.node1 < 1 || wr.node1 > n || wr.node2 < 1 || wr.node2 > n) return false;
        if (!(wr.segments >= 0)) return false;
    }

    int32_t g = 0;
    if (!ReadCount(in, g, kGeneratorBytes)) return false;
    d.generators.SetSize(g);
    for (int32_t i = 0; i < g; ++i) {
        Generator& gn = d.generators.data[i];
        in.Int(gn.wire);
        in.Real(gn.position);
        in.Real(gn.voltage);
        in.Real(gn.phase);
        if (gn.wire < 1 || gn.wire > w) return false;
        if (!(gn.position >= 0 && gn.position <= 1)) return false;
        // 0 V is a valid source (the editors accept it); only negative magnitudes are refused.
        if (!(gn.voltage >= 0)) return false;
        if (!(gn.phase > -180 && gn.phase <= 180)) return false;
    }

    int32_t l = 0;
    if (!ReadCount(in, l, kLoadBytes)) return false;
    d.loads.SetSize(l);
    for (int32_t i = 0; i < l; ++i) {
        Load& ld = d.loads.data[i];
        in.Int(ld.wire);
        in.Real(ld.position);
        in.Real(ld.resistance);
        in.Real(ld.inductance);
        in.Real(ld.capacitance);
        if (ld.wire < 1 || ld.wire > w) return false;
        if (!(ld.position >= 0 && ld.position <= 1)) return false;
        if (!(ld.resistance >= 0 && ld.inductance >= 0 && ld.capacitance >= 0)) return false;
    }

    // Names are UTF-8 in the model. Files from programs that wrote 8-bit names hold bytes that
    // are rarely valid UTF-8 by accident; those are read as Latin-1. The writer stores the
    // model's UTF-8, so a valid UTF-8 name comes back byte for byte.
    if (!in.Text(d.name) || d.name.empty()) return false;
    d.name = DecodeStoredName(d.name);

    SimulationOptions& o = d.options;
    if (!in.Real(o.frequencyMHz) || !in.Real(o.wavelength) || !in.Real(o.wireConductivity) ||
        !in.Real(o.wireRadius) || !in.Real(o.speedOfLight) || !in.Real(o.mediumConductivity) ||
        !in.Real(o.mediumPermittivity) || !in.Real(o.maxSegmentLength) ||
        !in.Int(o.integrationSteps) || !in.Int(o.pattern3DStep) ||
        !in.Int(o.pattern3DPointCount) || !in.Int(o.pattern2DStep) ||
        !in.Int(o.pattern2DPointCount) || !in.Flag(d.notSimulated))
        return false;
    // The stored derived values: a wavelength, and point counts a grid can have. A 2D step
    // above 360 degrees (which files of earlier versions hold) derives a point count of 0.
    if (!(o.wavelength > 0) || o.pattern3DPointCount <= 0 || o.pattern2DPointCount < 0)
        return false;
    // The options themselves as the rulebook lets a file hold them (the ground follows in the
    // trailer, which judges it by the same rules).
    if (!CheckSimulationOptions(WithDerivedValues(o), OptionUse::Stored).ok) return false;

    // The wavelength and the two point counts are derived values: the dataset holds what the
    // other options derive (Dataset::RecomputeDerived), never a stored value that contradicts
    // them, since the run segments by the wavelength and sizes the pattern arrays by the counts.
    // The writer stores exactly the derived values, so every file this program writes re-reads
    // and re-saves byte for byte. Per field:
    // - wavelength: nothing else in the file is sized or checked by it; the results of a run
    //   made at another wavelength stay what they are until the next run. Replaced.
    // - point counts, dataset without results: nothing else in the block depends on them.
    //   Replaced.
    // - point counts, simulated dataset: they give the length of the twelve pattern arrays of
    //   the result section. A count other than the derived one is not what the writer stores,
    //   and the arrays it sized belong to a grid of directions the steps do not describe (and
    //   the rest of the block would be read at the wrong offsets). Refused.
    const SimulationOptions derived = WithDerivedValues(o);
    if (!d.notSimulated && (o.pattern3DPointCount != derived.pattern3DPointCount ||
                            o.pattern2DPointCount != derived.pattern2DPointCount))
        return false;
    o = derived;
    return true;
}

bool ReadResultSection(BinaryReader& in, Dataset& d) {
    SimulationResults& r = d.results;
    if (!in.Int(r.pointCount) || !in.Int(r.segmentCount) || !in.Int(r.modeCount) ||
        !in.Int(r.matrixSize))
        return false;
    const int64_t p = r.pointCount, s = r.segmentCount, m = r.modeCount;
    if (p <= 0 || s <= 0 || m <= 0) return false;
    if (static_cast<int64_t>(r.matrixSize) != m * (m + 1) / 2) return false;

    if (!ReadReals(in, p, r.pointX) || !ReadReals(in, p, r.pointY) || !ReadReals(in, p, r.pointZ))
        return false;
    if (!ReadInts(in, s, r.segmentStart) || !ReadInts(in, s, r.segmentEnd) ||
        !ReadReals(in, s, r.segmentLength))
        return false;
    if (!ReadInts(in, d.wires.size, r.wireSegmentCount)) return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < r.wireSegmentCount.size; ++i) {
        if (r.wireSegmentCount.data[i] < 0) return false;
        sum += r.wireSegmentCount.data[i];
    }
    if (!ReadInts(in, sum, r.segmentNumber)) return false;
    if (!ReadInts(in, d.generators.size, r.generatorSegment) ||
        !ReadInts(in, d.loads.size, r.loadSegment))
        return false;
    if (!ReadInts(in, m, r.modePointA) || !ReadInts(in, m, r.modePointC) ||
        !ReadInts(in, m, r.modePointB) || !ReadInts(in, m, r.modeSegmentA) ||
        !ReadInts(in, m, r.modeSegmentB))
        return false;
    if (!ReadInts(in, s, r.segmentModeCount) || !ReadInts(in, kModeSlots * s, r.segmentModes))
        return false;
    if (!ReadComplexes(in, 2 * s, r.endVoltage) || !ReadComplexes(in, 2 * s, r.endLoadImpedance) ||
        !ReadComplexes(in, s, r.segmentCosh) || !ReadComplexes(in, s, r.segmentSinh) ||
        !ReadComplexes(in, r.matrixSize, r.impedanceMatrix) ||
        !ReadComplexes(in, m, r.modeCurrent) || !ReadComplexes(in, 2 * s, r.segmentEndCurrent) ||
        !ReadComplexes(in, p, r.pointCurrent))
        return false;
    const int32_t g = d.generators.size;
    if (!ReadComplexes(in, g, r.inputComplexPower) || !ReadComplexes(in, g, r.inputImpedance) ||
        !ReadComplexes(in, g, r.reflectionCoefficient) || !ReadReals(in, g, r.vswr) ||
        !ReadReals(in, g, r.inputPower))
        return false;
    if (!ReadComplex(in, r.totalInputPower) || !ReadComplex(in, r.wireInternalImpedance))
        return false;
    if (!in.Real(r.powerEfficiency) || !in.Real(r.realInputPower) ||
        !in.Real(r.totalRadiatedPower) || !in.Real(r.totalDissipatedPower) ||
        !in.Real(r.maxSegmentCurrent))
        return false;
    const int64_t t3 = Pattern3DEntries(d.options), t2 = Pattern2DEntries(d.options);
    if (!ReadReals(in, t3, r.pattern3DE) || !ReadReals(in, t3, r.pattern3DETheta) ||
        !ReadReals(in, t3, r.pattern3DEPhi) || !ReadReals(in, t2, r.pattern2DE) ||
        !ReadReals(in, t2, r.pattern2DETheta) || !ReadReals(in, t2, r.pattern2DEPhi) ||
        !ReadReals(in, t3, r.pattern3DU) || !ReadReals(in, t3, r.pattern3DUTheta) ||
        !ReadReals(in, t3, r.pattern3DUPhi) || !ReadReals(in, t2, r.pattern2DU) ||
        !ReadReals(in, t2, r.pattern2DUTheta) || !ReadReals(in, t2, r.pattern2DUPhi))
        return false;
    for (double& v : r.patternMaxima)
        if (!in.Real(v)) return false;
    if (!in.Real(r.powerGain) || !in.Real(r.directivity)) return false;
    return ResultsAreSound(d);
}

// ---- the extent of a file, from its counts ----

// Reads the counts of a file's dataset blocks and steps over everything else, from the first
// bytes of a file that may not all be there yet. Steps are taken without the bytes, so a
// block that claims more than the file holds is found at once, before anything is allocated.
class ExtentWalk {
public:
    ExtentWalk(const uint8_t* bytes, size_t size) : b_(bytes), n_(size) {}
    // The int at the walk's position; false when the bytes end before it.
    bool Int(int32_t& v) {
        if (pos_ > n_ || n_ - pos_ < kIntBytes) {
            short_ = true;
            return false;
        }
        const uint8_t* p = b_ + pos_;
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                 static_cast<uint32_t>(p[2]) << 16 |
                                 static_cast<uint32_t>(p[3]) << 24);
        pos_ += kIntBytes;
        return true;
    }
    // Steps over count records: false, the file refused, for a negative count. The position
    // saturates far beyond any file, so no sum of counts can wrap it.
    bool Skip(int64_t count, size_t each) {
        if (count < 0) return false;
        constexpr uint64_t kBeyondAnyFile = uint64_t{1} << 62;
        const uint64_t step = static_cast<uint64_t>(count) * each;  // count < 2^36, each <= 20
        pos_ = step >= kBeyondAnyFile - pos_ ? kBeyondAnyFile : pos_ + step;
        return true;
    }
    uint64_t Position() const { return pos_; }
    // Whether the last failed read ran out of bytes (rather than finding a broken rule).
    bool Short() const { return short_; }

private:
    const uint8_t* b_;
    size_t n_;
    uint64_t pos_ = 0;
    bool short_ = false;
};

// Memory a dataset holds once read, besides its result arrays: the record and the slack of
// its arrays, and the direction lists of its steps (two doubles a direction). Every dataset of
// the scratch list is first built as a default dataset, with the direction lists of the
// default steps, so those count too.
double DirectionListBytes(int32_t step3D, int32_t step2D) {
    const double d3 = step3D > 0 ? Pattern3DPointCount(step3D) : 0;
    const double d2 = step2D > 0 ? 3.0 * Pattern2DPointCount(step2D) : 0;
    return 2 * sizeof(double) * (d3 + d2 + 20);
}
double DatasetBaseBytes() {
    static const SimulationOptions defaults;
    return sizeof(Dataset) + 64 * 16 * sizeof(double) +
           DirectionListBytes(defaults.pattern3DStep, defaults.pattern2DStep);
}

// One dataset block: false when the file is refused or the bytes end inside the block.
bool WalkDataset(ExtentWalk& in, double& memory) {
    int32_t n = 0, w = 0, g = 0, l = 0, nameBytes = 0;
    if (!in.Int(n) || !in.Skip(n, kNodeBytes) || !in.Int(w) || !in.Skip(w, kWireBytes) ||
        !in.Int(g) || !in.Skip(g, kGeneratorBytes) || !in.Int(l) || !in.Skip(l, kLoadBytes) ||
        !in.Int(nameBytes) || !in.Skip(nameBytes, 1) || !in.Skip(8, kRealBytes))
        return false;
    int32_t ints[5] = {};
    for (int32_t& v : ints)
        if (!in.Int(v)) return false;
    int32_t notSimulated = 1;
    if (!in.Int(notSimulated)) return false;
    memory += double{sizeof(Node)} * n + double{sizeof(Wire)} * w + double{sizeof(Generator)} * g +
              double{sizeof(Load)} * l + nameBytes + DirectionListBytes(ints[1], ints[3]);
    if (notSimulated != 0) return true;

    const uint64_t resultStart = in.Position();
    int32_t p = 0, s = 0, m = 0, q = 0;
    if (!in.Int(p) || !in.Int(s) || !in.Int(m) || !in.Int(q)) return false;
    if (p < 0 || s < 0 || m < 0 || q < 0) return false;
    if (!in.Skip(3 * int64_t{p}, kRealBytes) || !in.Skip(2 * int64_t{s}, kIntBytes) ||
        !in.Skip(s, kRealBytes))
        return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < w; ++i) {
        int32_t c = 0;
        if (!in.Int(c) || c < 0) return false;
        sum += c;
    }
    const int64_t t3 = ints[2], t2 = 3 * int64_t{ints[4]};
    if (t3 < 0 || t2 < 0) return false;
    if (!in.Skip(sum + g + l + 5 * int64_t{m} + s + kModeSlots * int64_t{s}, kIntBytes) ||
        !in.Skip(
            2 * (2 * int64_t{s}) + 2 * int64_t{s} + q + m + 2 * int64_t{s} + p + 3 * int64_t{g} + 2,
            kComplexBytes) ||
        !in.Skip(2 * int64_t{g} + 5 + 6 * t3 + 6 * t2 + kPatternMaximaCount + 2, kRealBytes))
        return false;
    // In memory a result takes at most its bytes in the file (ints 4, reals 8 of 10, complex
    // values 16 of 20), and every array of a count has its slack.
    memory += static_cast<double>(in.Position() - resultStart) + 64 * 16 * sizeof(double);
    return true;
}

// What the counts in a file's first bytes say about the whole file: it breaks a rule no later
// byte can mend (Refused), more bytes are needed to say more (Short: up to end at least), or
// its last dataset block ends at end (Whole). memoryBytes estimates what the datasets the
// walk has seen take once read; every dataset the file announces counts from the start.
struct ProjectExtent {
    enum class State { Refused, Short, Whole } state = State::Short;
    uint64_t end = 0;
    double memoryBytes = 0;
    int32_t datasets = 0;
};

ProjectExtent MeasureProject(const uint8_t* bytes, size_t size) {
    ProjectExtent e;
    ExtentWalk in(bytes, size);
    auto stop = [&] {
        e.state = in.Short() ? ProjectExtent::State::Short : ProjectExtent::State::Refused;
        e.end = in.Position() + kIntBytes;
        return e;
    };
    if (!in.Int(e.datasets)) return stop();
    if (e.datasets < 1) {
        e.state = ProjectExtent::State::Refused;
        return e;
    }
    e.memoryBytes = e.datasets * DatasetBaseBytes();
    for (int32_t i = 0; i < e.datasets; ++i)
        if (!WalkDataset(in, e.memoryBytes)) return stop();
    e.end = in.Position();
    e.state = e.end <= size ? ProjectExtent::State::Whole : ProjectExtent::State::Short;
    return e;
}

// Below this estimate a file is decoded without asking the system what memory it has.
constexpr double kUncheckedDecodeBytes = 64.0 * 1024 * 1024;

bool ReadDataset(BinaryReader& in, Dataset& d) {
    if (!ReadInputSection(in, d)) return false;
    if (!d.notSimulated && !ReadResultSection(in, d)) return false;
    // The direction lists are not stored; they follow the steps (and so the derived counts).
    d.BuildPatternDirections();
    return true;
}

}  // namespace

uint64_t EncodedDatasetBytes(const Dataset& d) {
    return BlockBytes(d, !d.notSimulated && ResultsAreSound(d));
}

std::vector<uint8_t> EncodeProject(const Project& project) {
    BinaryWriter w;
    // One block of the file's size: a large document is not copied as it grows.
    uint64_t size = kIntBytes;
    for (int32_t i = 0; i < project.datasets.size; ++i)
        size += EncodedDatasetBytes(project.datasets.data[i]);
    w.Reserve(static_cast<size_t>(size));
    w.Int(project.datasets.size);
    for (int32_t i = 0; i < project.datasets.size; ++i) {
        const Dataset& d = project.datasets.data[i];
        // Results that no longer fit the element tables (elements added or removed after the
        // run) or that are inconsistent in themselves are not saved: the dataset is written as
        // not simulated, as if it had never been run.
        const bool withResults = !d.notSimulated && ResultsAreSound(d);
        WriteInputSection(w, d, !withResults);
        if (withResults) WriteResultSection(w, d);
    }
    std::vector<uint8_t> bytes = w.Take();
    const std::vector<uint8_t> trailer = EncodeTrailer(project);
    if (!trailer.empty()) bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out) {
    std::vector<ExtensionChunk> projectChunks;
    return DecodeProject(bytes, size, out, projectChunks);
}

ProjectReadResult DecodeProjectWithin(const uint8_t* bytes, size_t size, double memoryBytes,
                                      mxDatasetArray& out,
                                      std::vector<ExtensionChunk>& projectChunks,
                                      const std::string& memoryText) {
    static const uint8_t kEmpty = 0;
    if (!bytes) {
        bytes = &kEmpty;
        size = 0;
    }
    // Every block must be there, and the datasets must fit, before D datasets are made.
    const ProjectExtent extent = MeasureProject(bytes, size);
    if (extent.state != ProjectExtent::State::Whole) return ProjectReadFailed(ReadFailure::Format);
    if (extent.memoryBytes > memoryBytes)
        return NotEnoughMemory(extent.datasets, extent.memoryBytes, memoryBytes, memoryText);
    try {
        BinaryReader in(bytes, size);
        int32_t count = 0;
        in.Int(count);
        // The scratch list of D default datasets in one block (capacity D + 10, as a copy of
        // the list would have), each dataset read in place: no growth step copies or rebuilds
        // the datasets read so far.
        mxDatasetArray scratch;
        scratch.SetSize(count);
        for (int32_t i = 0; i < count; ++i)
            if (!ReadDataset(in, scratch.data[i])) return ProjectReadFailed(ReadFailure::Format);
        std::vector<ExtensionChunk> chunks;
        if (!DecodeTrailer(bytes + in.Offset(), in.Remaining(), scratch, chunks))
            return ProjectReadFailed(ReadFailure::Format);
        out = std::move(scratch);
        projectChunks = std::move(chunks);
    } catch (const std::bad_alloc&) {
        return NotEnoughMemory(extent.datasets, extent.memoryBytes, memoryBytes, memoryText);
    } catch (const std::length_error&) {
        return NotEnoughMemory(extent.datasets, extent.memoryBytes, memoryBytes, memoryText);
    }
    ProjectReadResult r;
    r.ok = true;
    return r;
}

bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out,
                   std::vector<ExtensionChunk>& projectChunks) {
    return DecodeProjectReporting(bytes, size, out, projectChunks).ok;
}

ProjectReadResult DecodeProjectReporting(const uint8_t* bytes, size_t size, mxDatasetArray& out,
                                         std::vector<ExtensionChunk>& projectChunks) {
    // Small files are decoded at once; a file whose datasets would take much memory is
    // measured against what the process can have first.
    const ProjectExtent extent = MeasureProject(bytes ? bytes : &kNoByte, bytes ? size : 0);
    if (extent.state == ProjectExtent::State::Whole && extent.memoryBytes > kUncheckedDecodeBytes) {
        const MemoryBudget budget = ProcessMemoryBudget();
        return DecodeProjectWithin(bytes, size, budget.Limit(), out, projectChunks,
                                   budget.Describe());
    }
    return DecodeProjectWithin(bytes, size, HUGE_VAL, out, projectChunks, std::string());
}

WriteResult WriteProject(const Project& project, const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = EncodeProject(project);
    } catch (const std::bad_alloc&) {
        WriteResult r;
        r.ok = false;
        r.failure = WriteFailure::Create;
        r.error = ENOMEM;
        r.message = "Cannot write file " + path + ": " + std::strerror(ENOMEM);
        return r;
    }
    return WriteFileAtomically(path, bytes);
}

bool ReadProject(Project& project, const std::string& path) {
    return ReadProjectFile(project, path).ok;
}

ProjectReadResult ReadProjectFile(Project& project, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ProjectReadFailed(ReadFailure::Unreadable);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const MemoryBudget budget = ProcessMemoryBudget();
    const double limit = budget.Limit();
    std::vector<uint8_t> bytes;
    ProjectReadResult refused;
    try {
        if (regular && st.st_size > 0 && static_cast<double>(st.st_size) < limit)
            bytes.reserve(static_cast<size_t>(st.st_size));
        // The file is read in pieces, and from time to time its counts are measured: a file
        // that breaks a rule early, claims more than a regular file holds, or announces more
        // datasets than the memory holds is refused without reading the rest (an endless
        // stream among them).
        size_t walkAt = kIntBytes;
        for (;;) {
            constexpr size_t kPiece = size_t{1} << 20;
            const size_t held = bytes.size();
            bytes.resize(held + kPiece);
            ssize_t n = 0;
            do {
                n = ::read(fd, bytes.data() + held, kPiece);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                refused = ProjectReadFailed(ReadFailure::Unreadable);
                break;
            }
            bytes.resize(held + static_cast<size_t>(n));
            if (n == 0) break;
            if (!regular && bytes.size() > kMaxStreamedProjectBytes) {
                refused = ProjectReadFailed(ReadFailure::TooLarge);
                refused.message = FormatC(
                    "Cannot open file... %s: a project read from a pipe or a device may hold at "
                    "most %s.",
                    path.c_str(),
                    FormatBytes(static_cast<double>(kMaxStreamedProjectBytes)).c_str());
                break;
            }
            if (bytes.size() < walkAt) continue;
            const ProjectExtent e = MeasureProject(bytes.data(), bytes.size());
            // (A regular file of size 0 may be one whose size the system does not know.)
            if (e.state == ProjectExtent::State::Refused ||
                (regular && st.st_size > 0 && e.state == ProjectExtent::State::Short &&
                 e.end > static_cast<uint64_t>(st.st_size))) {
                refused = ProjectReadFailed(ReadFailure::Format);
                break;
            }
            if (e.memoryBytes + static_cast<double>(e.end) > limit) {
                refused = NotEnoughMemory(e.datasets, e.memoryBytes + static_cast<double>(e.end),
                                          limit, budget.Describe());
                break;
            }
            // Measured again once the bytes it needs are in and the file has doubled: the walks
            // cost as much as reading the file once more.
            walkAt =
                e.state == ProjectExtent::State::Whole
                    ? SIZE_MAX
                    : std::max<size_t>(static_cast<size_t>(std::min<uint64_t>(e.end, SIZE_MAX)),
                                       2 * bytes.size());
        }
    } catch (const std::bad_alloc&) {
        refused = NotEnoughMemory(0, static_cast<double>(bytes.size()), limit, budget.Describe());
    } catch (const std::length_error&) {
        refused = NotEnoughMemory(0, static_cast<double>(bytes.size()), limit, budget.Describe());
    }
    ::close(fd);
    if (refused.failure != ReadFailure::None) return WithPath(refused, path);

    mxDatasetArray list;
    std::vector<ExtensionChunk> chunks;
    ProjectReadResult r =
        DecodeProjectWithin(bytes.data(), bytes.size(), limit, list, chunks, budget.Describe());
    if (!r.ok) return WithPath(r, path);
    std::vector<uint8_t>().swap(bytes);
    project.ReplaceDatasets(std::move(list));
    project.extensionChunks = std::move(chunks);
    return r;
}
