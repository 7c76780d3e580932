// The binary project file: exact bytes, round trips of simulated datasets, malformed files,
// datasets the editors and importers can produce, and the atomic save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "io/BinaryStream.h"
#include "io/ProjectFile.h"
#include "solver/Run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void PutInt(Bytes& b, size_t offset, int32_t v) {
    ASSERT_LE(offset + 4, b.size());
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void PutReal(Bytes& b, size_t offset, double v) {
    ASSERT_LE(offset + kRealBytes, b.size());
    EncodeExtended(v, &b[offset]);
}

int32_t GetInt(const Bytes& b, size_t offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

Project DefaultProject() {
    Project p;
    p.ResetToNew();
    return p;
}

// A small simulated dataset built by hand, consistent as a run would leave it: a 0.5 m wire
// cut into three segments 1-3, 3-4, 4-2 (point 3 the generator point), two modes (at points 3
// and 4), a load on the last segment. Steps 30 and 90 keep the pattern arrays short (62 3D
// entries, 12 2D entries). Values are chosen so that single-precision rounding shows.
Dataset MakeSimulatedDataset() {
    Dataset d = MakeDefaultDipoleDataset();
    d.name = "Simulated dipole";
    d.nodes.At(1).zInWavelengths = true;
    d.nodes.At(1).z = -0.25;
    d.wires.At(0).segments = 3;
    d.generators.At(0).phase = 12.5;
    Load load;
    load.wire = 1;
    load.position = 0.75;
    load.resistance = 50;
    load.inductance = 1.1e-9;
    load.capacitance = 2.2e-12;
    d.loads.Append(load);
    SimulationOptions o = d.options;
    o.frequencyMHz = 299.792458;
    o.wireConductivity = 58.0;
    o.mediumConductivity = 1e-4;
    o.mediumPermittivity = 2.25;
    o.integrationSteps = 7;
    o.pattern3DStep = 30;
    o.pattern2DStep = 90;
    d.ApplyOptions(o);

    SimulationResults& r = d.results;
    r.pointCount = 4;
    r.segmentCount = 3;
    r.modeCount = 2;
    r.matrixSize = 3;
    r.pointX = {0.2, 0.2, 0.2, 0.2};
    r.pointY = {0.1, 0.1, 0.1, 0.1};
    r.pointZ = {0.25, -0.25, 0.0, -1.0 / 6.0};
    r.segmentStart = {1, 3, 4};
    r.segmentEnd = {3, 4, 2};
    r.segmentLength = {0.25, 1.0 / 6.0, 1.0 / 12.0};
    r.wireSegmentCount = {3};
    r.segmentNumber = {1, 2, 3};
    r.generatorSegment = {2};
    r.loadSegment = {3};
    r.modePointA = {1, 3};
    r.modePointC = {3, 4};
    r.modePointB = {4, 2};
    r.modeSegmentA = {1, 2};
    r.modeSegmentB = {2, 3};
    r.segmentModeCount = {1, 2, 1};
    r.segmentModes = {1, 0, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0};
    auto complexes = [](int n, double scale) {
        mxComplexArray a;
        for (int i = 0; i < n; ++i) a.Append(mxComplex(scale * (i + 0.1), -scale / (i + 3.0)));
        return a;
    };
    r.endVoltage = complexes(6, 1.0);
    r.endLoadImpedance = complexes(6, 50.3);
    r.segmentCosh = complexes(3, 0.7);
    r.segmentSinh = complexes(3, 0.9);
    r.impedanceMatrix = complexes(3, 73.1);
    r.modeCurrent = complexes(2, 0.0137);
    r.segmentEndCurrent = complexes(6, 0.011);
    r.pointCurrent = complexes(4, 0.012);
    r.inputComplexPower = complexes(1, 0.0071);
    r.inputImpedance = complexes(1, 73.13);
    r.reflectionCoefficient = complexes(1, 0.19);
    r.vswr = {1.4712345678901};
    r.inputPower = {0.00712345678901};
    r.totalInputPower = mxComplex(0.1 / 7, 0.2 / 7);
    r.wireInternalImpedance = mxComplex(1.0 / 3, 2.0 / 3);
    r.powerEfficiency = 0.987654321;
    r.realInputPower = 0.1 / 7;
    r.totalRadiatedPower = 0.013;
    r.totalDissipatedPower = 0.1 / 7 - 0.013;
    r.maxSegmentCurrent = 0.0141;
    auto reals = [](int n, double scale) {
        mxDoubleArray a;
        for (int i = 0; i < n; ++i) a.Append(scale * std::sin(0.1 * i + 0.01));
        return a;
    };
    const int t3 = d.options.pattern3DPointCount, t2 = 3 * d.options.pattern2DPointCount;
    r.pattern3DE = reals(t3, 1.1);
    r.pattern3DETheta = reals(t3, 1.2);
    r.pattern3DEPhi = reals(t3, 1.3);
    r.pattern2DE = reals(t2, 2.1);
    r.pattern2DETheta = reals(t2, 2.2);
    r.pattern2DEPhi = reals(t2, 2.3);
    r.pattern3DU = reals(t3, -3.1);
    r.pattern3DUTheta = reals(t3, -3.2);
    r.pattern3DUPhi = reals(t3, -3.3);
    r.pattern2DU = reals(t2, -4.1);
    r.pattern2DUTheta = reals(t2, -4.2);
    r.pattern2DUPhi = reals(t2, -4.3);
    for (int i = 0; i < kPatternMaximaCount; ++i) r.patternMaxima[i] = 1.0 / (i + 7);
    r.powerGain = 1.6412345678901;
    r.directivity = 1.6612345678901;
    d.notSimulated = false;
    return d;
}

Project SimulatedProject() {
    Project p = DefaultProject();
    p.ReplaceDatasets(mxDatasetArray{MakeSimulatedDataset(), MakeDefaultDipoleDataset()});
    return p;
}

template <typename T>
void ExpectArrayEq(const char* what, const mxArrayBase<T>& expected, const mxArrayBase<T>& got) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size, expected.size);
    for (int32_t i = 0; i < expected.size; ++i) EXPECT_EQ(got.data[i], expected.data[i]) << i;
}

void ExpectComplexesRounded(const char* what, const mxComplexArray& saved,
                            const mxComplexArray& got) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size, saved.size);
    for (int32_t i = 0; i < saved.size; ++i) EXPECT_EQ(got.data[i], RoundToFloat(saved.data[i])) << i;
}

// Everything that is stored: elements, options and results; complex results compared with
// the saved values rounded to single precision per part, everything else exactly.
void ExpectReadBackEqual(const Dataset& saved, const Dataset& got) {
    ASSERT_EQ(got.nodes.size, saved.nodes.size);
    for (int32_t i = 0; i < saved.nodes.size; ++i) {
        const Node &a = saved.nodes.data[i], &b = got.nodes.data[i];
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.z, a.z);
        EXPECT_EQ(b.xInWavelengths, a.xInWavelengths);
        EXPECT_EQ(b.yInWavelengths, a.yInWavelengths);
        EXPECT_EQ(b.zInWavelengths, a.zInWavelengths);
    }
    ASSERT_EQ(got.wires.size, saved.wires.size);
    for (int32_t i = 0; i < saved.wires.size; ++i) {
        EXPECT_EQ(got.wires.data[i].node1, saved.wires.data[i].node1);
        EXPECT_EQ(got.wires.data[i].node2, saved.wires.data[i].node2);
        EXPECT_EQ(got.wires.data[i].segments, saved.wires.data[i].segments);
    }
    ASSERT_EQ(got.generators.size, saved.generators.size);
    for (int32_t i = 0; i < saved.generators.size; ++i) {
        const Generator &a = saved.generators.data[i], &b = got.generators.data[i];
        EXPECT_EQ(b.wire, a.wire);
        EXPECT_EQ(b.position, a.position);
        EXPECT_EQ(b.voltage, a.voltage);
        EXPECT_EQ(b.phase, a.phase);
    }
    ASSERT_EQ(got.loads.size, saved.loads.size);
    for (int32_t i = 0; i < saved.loads.size; ++i) {
        const Load &a = saved.loads.data[i], &b = got.loads.data[i];
        EXPECT_EQ(b.wire, a.wire);
        EXPECT_EQ(b.position, a.position);
        EXPECT_EQ(b.resistance, a.resistance);
        EXPECT_EQ(b.inductance, a.inductance);
        EXPECT_EQ(b.capacitance, a.capacitance);
    }
    EXPECT_EQ(got.name, saved.name);
    const SimulationOptions &o = saved.options, &p = got.options;
    EXPECT_EQ(p.frequencyMHz, o.frequencyMHz);
    EXPECT_EQ(p.wavelength, o.wavelength);
    EXPECT_EQ(p.wireRadius, o.wireRadius);
    EXPECT_EQ(p.wireConductivity, o.wireConductivity);
    EXPECT_EQ(p.speedOfLight, o.speedOfLight);
    EXPECT_EQ(p.mediumConductivity, o.mediumConductivity);
    EXPECT_EQ(p.mediumPermittivity, o.mediumPermittivity);
    EXPECT_EQ(p.maxSegmentLength, o.maxSegmentLength);
    EXPECT_EQ(p.integrationSteps, o.integrationSteps);
    EXPECT_EQ(p.pattern3DStep, o.pattern3DStep);
    EXPECT_EQ(p.pattern3DPointCount, o.pattern3DPointCount);
    EXPECT_EQ(p.pattern2DStep, o.pattern2DStep);
    EXPECT_EQ(p.pattern2DPointCount, o.pattern2DPointCount);
    EXPECT_EQ(got.notSimulated, saved.notSimulated);

    const SimulationResults &r = saved.results, &s = got.results;
    // Direction lists are rebuilt from the steps, so they equal the saved ones.
    ExpectArrayEq("pattern3DTheta", r.pattern3DTheta, s.pattern3DTheta);
    ExpectArrayEq("pattern3DPhi", r.pattern3DPhi, s.pattern3DPhi);
    ExpectArrayEq("pattern2DTheta", r.pattern2DTheta, s.pattern2DTheta);
    ExpectArrayEq("pattern2DPhi", r.pattern2DPhi, s.pattern2DPhi);
    if (saved.notSimulated) return;

    EXPECT_EQ(s.pointCount, r.pointCount);
    EXPECT_EQ(s.segmentCount, r.segmentCount);
    EXPECT_EQ(s.modeCount, r.modeCount);
    EXPECT_EQ(s.matrixSize, r.matrixSize);
    ExpectArrayEq("pointX", r.pointX, s.pointX);
    ExpectArrayEq("pointY", r.pointY, s.pointY);
    ExpectArrayEq("pointZ", r.pointZ, s.pointZ);
    ExpectArrayEq("segmentStart", r.segmentStart, s.segmentStart);
    ExpectArrayEq("segmentEnd", r.segmentEnd, s.segmentEnd);
    ExpectArrayEq("segmentLength", r.segmentLength, s.segmentLength);
    ExpectArrayEq("wireSegmentCount", r.wireSegmentCount, s.wireSegmentCount);
    ExpectArrayEq("segmentNumber", r.segmentNumber, s.segmentNumber);
    ExpectArrayEq("generatorSegment", r.generatorSegment, s.generatorSegment);
    ExpectArrayEq("loadSegment", r.loadSegment, s.loadSegment);
    ExpectArrayEq("modePointA", r.modePointA, s.modePointA);
    ExpectArrayEq("modePointC", r.modePointC, s.modePointC);
    ExpectArrayEq("modePointB", r.modePointB, s.modePointB);
    ExpectArrayEq("modeSegmentA", r.modeSegmentA, s.modeSegmentA);
    ExpectArrayEq("modeSegmentB", r.modeSegmentB, s.modeSegmentB);
    ExpectArrayEq("segmentModeCount", r.segmentModeCount, s.segmentModeCount);
    ExpectArrayEq("segmentModes", r.segmentModes, s.segmentModes);
    ExpectComplexesRounded("endVoltage", r.endVoltage, s.endVoltage);
    ExpectComplexesRounded("endLoadImpedance", r.endLoadImpedance, s.endLoadImpedance);
    ExpectComplexesRounded("segmentCosh", r.segmentCosh, s.segmentCosh);
    ExpectComplexesRounded("segmentSinh", r.segmentSinh, s.segmentSinh);
    ExpectComplexesRounded("impedanceMatrix", r.impedanceMatrix, s.impedanceMatrix);
    ExpectComplexesRounded("modeCurrent", r.modeCurrent, s.modeCurrent);
    ExpectComplexesRounded("segmentEndCurrent", r.segmentEndCurrent, s.segmentEndCurrent);
    ExpectComplexesRounded("pointCurrent", r.pointCurrent, s.pointCurrent);
    ExpectComplexesRounded("inputComplexPower", r.inputComplexPower, s.inputComplexPower);
    ExpectComplexesRounded("inputImpedance", r.inputImpedance, s.inputImpedance);
    ExpectComplexesRounded("reflectionCoefficient", r.reflectionCoefficient,
                           s.reflectionCoefficient);
    ExpectArrayEq("vswr", r.vswr, s.vswr);
    ExpectArrayEq("inputPower", r.inputPower, s.inputPower);
    EXPECT_EQ(s.totalInputPower, RoundToFloat(r.totalInputPower));
    EXPECT_EQ(s.wireInternalImpedance, RoundToFloat(r.wireInternalImpedance));
    EXPECT_EQ(s.powerEfficiency, r.powerEfficiency);
    EXPECT_EQ(s.realInputPower, r.realInputPower);
    EXPECT_EQ(s.totalRadiatedPower, r.totalRadiatedPower);
    EXPECT_EQ(s.totalDissipatedPower, r.totalDissipatedPower);
    EXPECT_EQ(s.maxSegmentCurrent, r.maxSegmentCurrent);
    ExpectArrayEq("pattern3DE", r.pattern3DE, s.pattern3DE);
    ExpectArrayEq("pattern3DETheta", r.pattern3DETheta, s.pattern3DETheta);
    ExpectArrayEq("pattern3DEPhi", r.pattern3DEPhi, s.pattern3DEPhi);
    ExpectArrayEq("pattern2DE", r.pattern2DE, s.pattern2DE);
    ExpectArrayEq("pattern2DETheta", r.pattern2DETheta, s.pattern2DETheta);
    ExpectArrayEq("pattern2DEPhi", r.pattern2DEPhi, s.pattern2DEPhi);
    ExpectArrayEq("pattern3DU", r.pattern3DU, s.pattern3DU);
    ExpectArrayEq("pattern3DUTheta", r.pattern3DUTheta, s.pattern3DUTheta);
    ExpectArrayEq("pattern3DUPhi", r.pattern3DUPhi, s.pattern3DUPhi);
    ExpectArrayEq("pattern2DU", r.pattern2DU, s.pattern2DU);
    ExpectArrayEq("pattern2DUTheta", r.pattern2DUTheta, s.pattern2DUTheta);
    ExpectArrayEq("pattern2DUPhi", r.pattern2DUPhi, s.pattern2DUPhi);
    for (int i = 0; i < kPatternMaximaCount; ++i) EXPECT_EQ(s.patternMaxima[i], r.patternMaxima[i]);
    EXPECT_EQ(s.powerGain, r.powerGain);
    EXPECT_EQ(s.directivity, r.directivity);
}

mxDatasetArray DecodeOrFail(const Bytes& bytes) {
    mxDatasetArray out;
    EXPECT_TRUE(DecodeProject(bytes.data(), bytes.size(), out));
    return out;
}

// Byte offsets inside the result section of the hand-built dataset (one wire, generator and
// load), from the field order of the format.
struct ResultOffsets {
    size_t base, pointCount, segmentCount, modeCount, matrixSize, segmentStart, segmentEnd,
        wireSegmentCount, segmentNumber, generatorSegment, loadSegment, modePointC, modeSegmentB,
        segmentModeCount, segmentModes;
};

ResultOffsets OffsetsOf(const Dataset& simulated) {
    Project unsimulated;
    Dataset d = simulated;
    d.notSimulated = true;
    unsimulated.AppendDataset(d);
    ResultOffsets o{};
    o.base = EncodeProject(unsimulated).size();  // the input section is the same
    const size_t p = simulated.results.pointCount, s = simulated.results.segmentCount,
                 m = simulated.results.modeCount;
    o.pointCount = o.base;
    o.segmentCount = o.base + 4;
    o.modeCount = o.base + 8;
    o.matrixSize = o.base + 12;
    o.segmentStart = o.base + 16 + 3 * p * kRealBytes;
    o.segmentEnd = o.segmentStart + 4 * s;
    o.wireSegmentCount = o.segmentEnd + 4 * s + s * kRealBytes;
    o.segmentNumber = o.wireSegmentCount + 4;
    o.generatorSegment = o.segmentNumber + 4 * s;
    o.loadSegment = o.generatorSegment + 4;
    o.modePointC = o.loadSegment + 4 + 4 * m;
    o.modeSegmentB = o.modePointC + 4 * m + 4 * m + 4 * m;
    o.segmentModeCount = o.modeSegmentB + 4 * m;
    o.segmentModes = o.segmentModeCount + 4 * s;
    return o;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orbx-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    static void WriteBytes(const std::string& path, const Bytes& b) {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes ReadBytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

TEST(ProjectFile, WildcardOffersTheProjectFileType) {
    EXPECT_STREQ(kProjectFileWildcard,
                 "ORBELIX antenna project files (*.orbx)|*.orbx|All files (*.*)|*.*");
}

TEST(ProjectFile, DefaultDocumentIsTheExpected271Bytes) {
    const Bytes b = EncodeProject(DefaultProject());
    // 4 (count) + 4 + 2 x 42 (nodes) + 4 + 18 (wire) + 4 + 34 (generator) + 4 (no loads)
    // + 4 + 7 ("Dataset") + 8 reals + 5 ints + the flag.
    ASSERT_EQ(b.size(), 271u);
    EXPECT_EQ(GetInt(b, 0), 1);
    EXPECT_EQ(GetInt(b, 4), 2);
    auto real = [&](size_t off) { return DecodeExtended(&b[off]); };
    EXPECT_EQ(real(8), 0.2);
    EXPECT_EQ(GetInt(b, 18), 0);
    EXPECT_EQ(real(22), 0.1);
    EXPECT_EQ(real(36), 0.25);
    EXPECT_EQ(real(78), -0.25);
    EXPECT_EQ(GetInt(b, 92), 1);  // wires
    EXPECT_EQ(GetInt(b, 96), 1);
    EXPECT_EQ(GetInt(b, 100), 2);
    EXPECT_EQ(GetInt(b, 114), 1);  // generators
    EXPECT_EQ(real(122), 0.5);
    // The generator's 1 V, byte for byte.
    const Bytes one = {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(b.begin() + 132, b.begin() + 142), one);
    EXPECT_EQ(GetInt(b, 152), 0);  // loads
    EXPECT_EQ(GetInt(b, 156), 7);
    EXPECT_EQ(std::string(b.begin() + 160, b.begin() + 167), "Dataset");
    EXPECT_EQ(real(167), 300.0);   // frequency
    EXPECT_EQ(real(177), 1.0);     // wavelength
    EXPECT_EQ(real(187), -1.0);    // wire conductivity before the radius
    EXPECT_EQ(real(197), 0.001);   // wire radius
    EXPECT_EQ(real(207), 3e8);
    EXPECT_EQ(GetInt(b, 251), 5);
    EXPECT_EQ(GetInt(b, 255), 2522);
    EXPECT_EQ(GetInt(b, 259), 1);
    EXPECT_EQ(GetInt(b, 263), 360);
    EXPECT_EQ(GetInt(b, 267), 1);  // not simulated

    const mxDatasetArray back = DecodeOrFail(b);
    ASSERT_EQ(back.size, 1);
    ExpectReadBackEqual(DefaultProject().DatasetAt(0), back.At(0));
    EXPECT_EQ(back.At(0).results.pattern3DTheta.size, 2522);
    EXPECT_EQ(back.At(0).results.pattern2DTheta.size, 1080);
}

TEST(ProjectFile, SimulatedDatasetRoundTrips) {
    const Project saved = SimulatedProject();
    const Bytes b = EncodeProject(saved);
    const mxDatasetArray back = DecodeOrFail(b);
    ASSERT_EQ(back.size, 2);
    {
        SCOPED_TRACE("simulated dataset");
        ExpectReadBackEqual(saved.DatasetAt(0), back.At(0));
    }
    {
        SCOPED_TRACE("default dataset");
        ExpectReadBackEqual(saved.DatasetAt(1), back.At(1));
    }
    // Rounding happens once: saving what was read and reading it again changes nothing more.
    Project reread;
    reread.ReplaceDatasets(back);
    const Bytes second = EncodeProject(reread);
    EXPECT_EQ(second.size(), b.size());
    Project again;
    again.ReplaceDatasets(DecodeOrFail(second));
    EXPECT_EQ(EncodeProject(again), second);
}

TEST(ProjectFile, ReadingRoundsComplexPartsButNotReals) {
    Project p;
    p.AppendDataset(MakeSimulatedDataset());
    Dataset& d = p.DatasetAt(0);
    d.results.modeCurrent.At(0) = mxComplex(0.1, 1.0 / 3.0);
    d.results.vswr.At(0) = 0.1;
    const mxDatasetArray back = DecodeOrFail(EncodeProject(p));
    ASSERT_EQ(back.size, 1);
    // 0.1f and (1/3)f as doubles: the nearest floats, widened.
    EXPECT_EQ(back.At(0).results.modeCurrent.At(0).re, static_cast<double>(0.1f));
    EXPECT_EQ(back.At(0).results.modeCurrent.At(0).im, static_cast<double>(1.0f / 3.0f));
    EXPECT_NE(back.At(0).results.modeCurrent.At(0).re, 0.1);
    EXPECT_EQ(back.At(0).results.vswr.At(0), 0.1);
}

TEST(ProjectFile, NanAndInfinitiesSurviveAFile) {
    Project p;
    p.AppendDataset(MakeSimulatedDataset());
    SimulationResults& r = p.DatasetAt(0).results;
    r.powerEfficiency = std::nan("");  // what all-0 V generators give
    r.powerGain = 0.0 / std::sin(0.0);  // NaN with the sign bit on x86
    r.totalRadiatedPower = HUGE_VAL;
    r.directivity = -HUGE_VAL;
    r.modeCurrent.At(1) = mxComplex(std::nan(""), -HUGE_VAL);
    r.pattern3DU.At(0) = -HUGE_VAL;
    const Bytes b = EncodeProject(p);
    const mxDatasetArray back = DecodeOrFail(b);
    ASSERT_EQ(back.size, 1);
    const SimulationResults& s = back.At(0).results;
    EXPECT_TRUE(std::isnan(s.powerEfficiency));
    EXPECT_TRUE(std::isnan(s.powerGain));
    EXPECT_EQ(s.totalRadiatedPower, HUGE_VAL);
    EXPECT_EQ(s.directivity, -HUGE_VAL);
    EXPECT_TRUE(std::isnan(s.modeCurrent.At(1).re));
    EXPECT_EQ(s.modeCurrent.At(1).im, -HUGE_VAL);
    EXPECT_EQ(s.pattern3DU.At(0), -HUGE_VAL);
    // Finite neighbours are untouched.
    EXPECT_EQ(s.realInputPower, r.realInputPower);
}

TEST(ProjectFile, DatasetsTheEditorsAndImportersAcceptOpenAgain) {
    struct Case {
        const char* name;
        std::function<void(Dataset&)> edit;
    };
    const std::vector<Case> cases = {
        {"generator of 0 V", [](Dataset& d) { d.generators.At(0).voltage = 0; }},
        {"wire conductivity 0", [](Dataset& d) { d.options.wireConductivity = 0; }},
        {"negative wire conductivity other than -1",
         [](Dataset& d) { d.options.wireConductivity = -5; }},
        {"no generator", [](Dataset& d) { d.generators.SetSize(0); }},
        {"no wire and no generator",
         [](Dataset& d) {
             d.generators.SetSize(0);
             d.wires.SetSize(0);
         }},
        {"a single node",
         [](Dataset& d) {
             d.generators.SetSize(0);
             d.wires.SetSize(0);
             d.nodes.SetSize(1);
         }},
        {"no nodes at all",
         [](Dataset& d) {
             d.generators.SetSize(0);
             d.wires.SetSize(0);
             d.nodes.SetSize(0);
         }},
        {"2D step above 360 degrees",
         [](Dataset& d) {
             SimulationOptions o = d.options;
             o.pattern2DStep = 400;
             d.ApplyOptions(o);  // derives pattern2DPointCount 0
         }},
        {"a name beyond ASCII",
         [](Dataset& d) { d.name = "Dip\xC3\xB4le \xC2\xB5 \xE2\x86\x92 \xF0\x9F\x93\xA1"; }},
        {"a name with control characters",
         [](Dataset& d) { d.name = "tab\there\x01\x7F\xC2\x85"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = DefaultProject();
        c.edit(p.DatasetAt(0));
        const mxDatasetArray back = DecodeOrFail(EncodeProject(p));
        ASSERT_EQ(back.size, 1);
        ExpectReadBackEqual(p.DatasetAt(0), back.At(0));
    }
}

TEST(ProjectFile, NamesAreReadAsUtf8OrElseAsLatin1) {
    // The default document's name field is at offset 156: a count, then the bytes.
    const Bytes plain = EncodeProject(DefaultProject());
    struct Case {
        const char* name;
        std::string stored, held;
    };
    const std::vector<Case> cases = {
        {"ASCII", "Dipole", "Dipole"},
        {"Latin-1", "Antenne f\xFCr", "Antenne f\xC3\xBCr"},
        {"Latin-1 C1 and high bytes", "\x85\xFF", "\xC2\x85\xC3\xBF"},
        {"UTF-8", "Antenne f\xC3\xBCr", "Antenne f\xC3\xBCr"},
        {"UTF-8 lead byte cut off", "f\xC3", "f\xC3\x83"},
        {"UTF-8 surrogate form is Latin-1", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(plain.begin(), plain.begin() + 156);
        const Bytes rest(plain.begin() + 156 + 4 + 7, plain.end());
        b.resize(b.size() + 4);
        PutInt(b, 156, static_cast<int32_t>(c.stored.size()));
        b.insert(b.end(), c.stored.begin(), c.stored.end());
        b.insert(b.end(), rest.begin(), rest.end());
        const mxDatasetArray back = DecodeOrFail(b);
        ASSERT_EQ(back.size, 1);
        EXPECT_EQ(back.At(0).name, c.held);
        // Saved again the name is its UTF-8 bytes, which then read back unchanged.
        Project again;
        again.ReplaceDatasets(back);
        const Bytes resaved = EncodeProject(again);
        EXPECT_EQ(GetInt(resaved, 156), static_cast<int32_t>(c.held.size()));
        EXPECT_EQ(std::string(resaved.begin() + 160,
                              resaved.begin() + 160 + static_cast<long>(c.held.size())),
                  c.held);
        EXPECT_EQ(DecodeOrFail(resaved).At(0).name, c.held);
    }
}

TEST(ProjectFile, StaleResultsAreWrittenAsNotSimulated) {
    struct Case {
        const char* name;
        std::function<void(Dataset&)> edit;
    };
    const std::vector<Case> cases = {
        {"wire added after the run",
         [](Dataset& d) {
             Wire w;
             w.node1 = 2;
             w.node2 = 1;
             d.wires.Append(w);
         }},
        {"generator added after the run", [](Dataset& d) { d.generators.Append(d.generators.At(0)); }},
        {"load removed after the run", [](Dataset& d) { d.loads.Remove(0); }},
        {"results cut short", [](Dataset& d) { d.results.pointX.SetSize(1); }},
        {"segment number out of range", [](Dataset& d) { d.results.segmentStart.At(0) = 99; }},
        {"matrix size not M(M+1)/2", [](Dataset& d) { d.results.matrixSize = 4; }},
        {"wire segment counts not covering the segments",
         [](Dataset& d) {
             d.results.wireSegmentCount.At(0) = 2;
             d.results.segmentNumber.SetSize(2);
         }},
        {"counted mode slot empty", [](Dataset& d) { d.results.segmentModes.At(5) = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.AppendDataset(MakeSimulatedDataset());
        c.edit(p.DatasetAt(0));
        const Bytes b = EncodeProject(p);
        const mxDatasetArray back = DecodeOrFail(b);
        ASSERT_EQ(back.size, 1);
        EXPECT_TRUE(back.At(0).notSimulated);
        EXPECT_EQ(back.At(0).results.pointCount, 0);
        // Exactly the bytes of the same dataset never simulated.
        Dataset unsimulated = p.DatasetAt(0);
        unsimulated.notSimulated = true;
        Project q;
        q.AppendDataset(unsimulated);
        EXPECT_EQ(b, EncodeProject(q));
    }
}

TEST(ProjectFile, PatternArraysFollowThePointCountsWhateverTheirLength) {
    // A 2D step of 7 does not divide 180: the lists hold 151 directions while
    // 3 x pattern2DPointCount is 153. The file holds 153 entries of each 2D array.
    Project p;
    p.AppendDataset(MakeSimulatedDataset());
    Dataset& d = p.DatasetAt(0);
    SimulationOptions o = d.options;
    o.pattern2DStep = 7;
    d.ApplyOptions(o);
    ASSERT_EQ(d.options.pattern2DPointCount, 51);
    ASSERT_EQ(d.results.pattern2DTheta.size, 151);
    mxDoubleArray shortList;
    for (int i = 0; i < 151; ++i) shortList.Append(i + 0.5);
    auto& r = d.results;
    for (mxDoubleArray* a : {&r.pattern2DE, &r.pattern2DETheta, &r.pattern2DEPhi, &r.pattern2DU,
                             &r.pattern2DUTheta, &r.pattern2DUPhi})
        *a = shortList;
    // And a 3D array longer than its count: only the first 62 entries are stored.
    r.pattern3DE.Append(123.0);

    const mxDatasetArray back = DecodeOrFail(EncodeProject(p));
    ASSERT_EQ(back.size, 1);
    const SimulationResults& s = back.At(0).results;
    EXPECT_EQ(s.pattern3DE.size, 62);
    ASSERT_EQ(s.pattern2DE.size, 153);
    ASSERT_EQ(s.pattern2DU.size, 153);
    for (int i = 0; i < 151; ++i) {
        EXPECT_EQ(s.pattern2DE.At(i), i + 0.5);
        EXPECT_EQ(s.pattern2DU.At(i), i + 0.5);
    }
    // Directions never evaluated carry no field: E = 0 and U = -1e20 dB.
    EXPECT_EQ(s.pattern2DE.At(152), 0.0);
    EXPECT_EQ(s.pattern2DU.At(151), -1e20);
    EXPECT_EQ(s.pattern2DUPhi.At(152), -1e20);
}

TEST(ProjectFile, StepTenReadsBackWith614Directions) {
    Project p = DefaultProject();
    SimulationOptions o = p.DatasetAt(0).options;
    o.pattern3DStep = 10;
    p.DatasetAt(0).ApplyOptions(o);
    const mxDatasetArray back = DecodeOrFail(EncodeProject(p));
    ASSERT_EQ(back.size, 1);
    // (180/10 - 1) x (360/10) + 2 = 614
    EXPECT_EQ(back.At(0).options.pattern3DPointCount, 614);
    EXPECT_EQ(back.At(0).results.pattern3DTheta.size, 614);
    EXPECT_EQ(back.At(0).results.pattern3DPhi.size, 614);
    EXPECT_EQ(back.At(0).results.pattern3DTheta.At(613), 180.0);
}

// The wavelength and the point counts are derived from the other options. Offsets are taken
// back from the start of the result section (where the block of a dataset without results
// ends): the flag at -4, the 2D count at -8, the 3D count at -16 and the wavelength at -94.
TEST(ProjectFile, StoredDerivedValuesAreReDerivedOrRefused) {
    const Bytes plain = EncodeProject(DefaultProject());
    const Project simulatedProject = SimulatedProject();
    const Bytes sim = EncodeProject(simulatedProject);
    const size_t plainEnd = plain.size(), simEnd = OffsetsOf(simulatedProject.DatasetAt(0)).base;
    // 3e8 / 299.792458e6, the hand-built dataset's frequency.
    const double simWavelength = 3e8 / (299.792458 * 1e6);
    struct Case {
        const char* name;
        const Bytes* base;
        size_t offset;  // back from the end of the input section
        bool real;
        double value;
        bool opens;
        double wavelength;
        int32_t count3D, count2D;
    };
    const std::vector<Case> cases = {
        {"wavelength 2 at 300 MHz", &plain, 94, true, 2.0, true, 1.0, 2522, 360},
        {"3D count 0x7FFFFFFF, no results", &plain, 16, false, 0x7FFFFFFF, true, 1.0, 2522, 360},
        {"3D count of step 10, no results", &plain, 16, false, 614, true, 1.0, 2522, 360},
        {"2D count 0x7FFFFFFF, no results", &plain, 8, false, 0x7FFFFFFF, true, 1.0, 2522, 360},
        {"2D count 0, no results", &plain, 8, false, 0, true, 1.0, 2522, 360},
        {"wavelength 2 with results", &sim, 94, true, 2.0, true, simWavelength, 62, 4},
        {"3D count one short, with results", &sim, 16, false, 61, false, 0, 0, 0},
        {"3D count one over, with results", &sim, 16, false, 63, false, 0, 0, 0},
        {"3D count 0x7FFFFFFF, with results", &sim, 16, false, 0x7FFFFFFF, false, 0, 0, 0},
        {"2D count 3 of step 90, with results", &sim, 8, false, 3, false, 0, 0, 0},
        {"2D count 0x7FFFFFFF, with results", &sim, 8, false, 0x7FFFFFFF, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = *c.base;
        const size_t at = (c.base == &plain ? plainEnd : simEnd) - c.offset;
        if (c.real)
            PutReal(b, at, c.value);
        else
            PutInt(b, at, static_cast<int32_t>(c.value));
        mxDatasetArray out;
        ASSERT_EQ(DecodeProject(b.data(), b.size(), out), c.opens);
        if (!c.opens) continue;
        const Dataset& d = out.At(0);
        EXPECT_EQ(d.options.wavelength, c.wavelength);
        EXPECT_EQ(d.options.pattern3DPointCount, c.count3D);
        EXPECT_EQ(d.options.pattern2DPointCount, c.count2D);
        EXPECT_EQ(d.results.pattern3DTheta.size, c.count3D);
        if (!d.notSimulated) {
            // The results themselves are read as stored.
            EXPECT_EQ(d.results.pattern3DE.size, c.count3D);
            EXPECT_EQ(d.results.pattern2DE.size, 3 * c.count2D);
            EXPECT_EQ(d.results.matrixSize, 3);
        }
        // Saved again, the file is the unpatched one as the program saves it once read (complex
        // results then hold single-precision parts).
        Project again, unpatched;
        again.ReplaceDatasets(out);
        unpatched.ReplaceDatasets(DecodeOrFail(*c.base));
        EXPECT_EQ(EncodeProject(again), EncodeProject(unpatched));
    }
}

TEST(ProjectFile, WriterStoresTheValuesTheOptionsDerive) {
    // Options changed field by field, derived values left behind: the file holds the derived
    // ones, the bytes of the same dataset after RecomputeDerived, and it opens again.
    struct Case {
        const char* name;
        bool simulated;
        std::function<void(SimulationOptions&)> edit;
    };
    const std::vector<Case> cases = {
        {"frequency 150 MHz", false, [](SimulationOptions& o) { o.frequencyMHz = 150; }},
        {"speed of light halved", false, [](SimulationOptions& o) { o.speedOfLight = 1.5e8; }},
        {"steps 10 and 7", false,
         [](SimulationOptions& o) {
             o.pattern3DStep = 10;
             o.pattern2DStep = 7;
         }},
        {"simulated, steps 15 and 45", true,
         [](SimulationOptions& o) {
             o.pattern3DStep = 15;
             o.pattern2DStep = 45;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project stale;
        stale.AppendDataset(c.simulated ? MakeSimulatedDataset() : MakeDefaultDipoleDataset());
        c.edit(stale.DatasetAt(0).options);
        stale.DatasetAt(0).BuildPatternDirections();
        Project derived = stale;
        derived.DatasetAt(0).RecomputeDerived();
        const Bytes b = EncodeProject(stale);
        EXPECT_EQ(b, EncodeProject(derived));
        const mxDatasetArray back = DecodeOrFail(b);
        ASSERT_EQ(back.size, 1);
        const Dataset& d = derived.DatasetAt(0);
        if (!c.simulated) {
            ExpectReadBackEqual(d, back.At(0));
            continue;
        }
        // The pattern arrays of the earlier grid are cut or padded to the derived counts.
        EXPECT_EQ(back.At(0).options.pattern3DPointCount, d.options.pattern3DPointCount);
        EXPECT_EQ(back.At(0).options.pattern2DPointCount, d.options.pattern2DPointCount);
        EXPECT_EQ(back.At(0).results.pattern3DU.size, d.options.pattern3DPointCount);
        EXPECT_EQ(back.At(0).results.pattern2DU.size, 3 * d.options.pattern2DPointCount);
        EXPECT_EQ(back.At(0).results.pattern3DU.At(61), d.results.pattern3DU.At(61));
        EXPECT_EQ(back.At(0).results.pattern3DU.At(62), -1e20);
    }
}

class SilentObserver : public RunObserver {
public:
    void Log(const std::string& line) override { log += line; }
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void DatasetFinished(int) override {}
    void JobEnded() override {}
    std::string log;
};

// What the simulation itself leaves in a dataset is saved with its results and reads back
// whole, including a load, a second generator and a 2D step that does not divide 180.
TEST(ProjectFile, ResultsOfARealRunAreSavedAndReadBack) {
    Project p = DefaultProject();
    Dataset variant = MakeDefaultDipoleDataset();
    variant.name = "Loaded, two feeds";
    Node n3;
    n3.x = 0.2;
    n3.y = 0.6;
    n3.z = 0.25;
    Node n4 = n3;
    n4.z = -0.25;
    variant.nodes.Append(n3);
    variant.nodes.Append(n4);
    Wire w2;
    w2.node1 = 3;
    w2.node2 = 4;
    variant.wires.Append(w2);
    Generator g2 = variant.generators.At(0);
    g2.wire = 2;
    g2.phase = 90;
    variant.generators.Append(g2);
    Load load;
    load.wire = 1;
    load.position = 0.3;
    load.resistance = 10;
    variant.loads.Append(load);
    SimulationOptions o = variant.options;
    o.pattern2DStep = 7;
    o.pattern3DStep = 15;
    variant.ApplyOptions(o);
    p.AppendDataset(variant);

    SilentObserver observer;
    ASSERT_EQ(RunSimulation(p, {0, 1}, observer), RunOutcome::Completed) << observer.log;
    ASSERT_FALSE(p.DatasetAt(0).notSimulated);
    ASSERT_FALSE(p.DatasetAt(1).notSimulated);

    const Bytes saved = EncodeProject(p);
    const mxDatasetArray back = DecodeOrFail(saved);
    ASSERT_EQ(back.size, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(p.DatasetAt(i).name);
        ExpectReadBackEqual(p.DatasetAt(i), back.At(i));
    }
    // Every save of the document writes the same bytes: straight after the run, whose complex
    // results are held in full precision, and after reopening, where the reader has rounded
    // their parts to single precision.
    Project reopened;
    reopened.ReplaceDatasets(back);
    EXPECT_TRUE(EncodeProject(reopened) == saved);
}

// ---- malformed files ----

struct Malformed {
    std::string name;
    Bytes bytes;
};

std::vector<Malformed> MalformedFiles() {
    const Bytes plain = EncodeProject(DefaultProject());
    const Project simulatedProject = SimulatedProject();
    const Bytes sim = EncodeProject(simulatedProject);
    const ResultOffsets ro = OffsetsOf(simulatedProject.DatasetAt(0));

    std::vector<Malformed> cases;
    auto patch = [&](const std::string& name, const Bytes& base,
                     const std::function<void(Bytes&)>& f) {
        Bytes b = base;
        f(b);
        cases.push_back({name, b});
    };
    // Offsets of the default document: node count 4, wire record 96, generator record 118,
    // load count 152, name 156, frequency 167, radius 197, integer options from 247.
    patch("first int 0", plain, [](Bytes& b) { PutInt(b, 0, 0); });
    patch("negative dataset count", plain, [](Bytes& b) { PutInt(b, 0, -1); });
    patch("two datasets claimed, one present", plain, [](Bytes& b) { PutInt(b, 0, 2); });
    patch("two billion datasets", plain, [](Bytes& b) { PutInt(b, 0, 2000000000); });
    patch("two billion nodes", plain, [](Bytes& b) { PutInt(b, 4, 2000000000); });
    patch("negative node count", plain, [](Bytes& b) { PutInt(b, 4, -1); });
    patch("negative wire count", plain, [](Bytes& b) { PutInt(b, 92, -1); });
    patch("two billion wires", plain, [](Bytes& b) { PutInt(b, 92, 2000000000); });
    patch("wire to node 3 of 2", plain, [](Bytes& b) { PutInt(b, 100, 3); });
    patch("wire from node 0", plain, [](Bytes& b) { PutInt(b, 96, 0); });
    patch("negative segmentation", plain, [](Bytes& b) { PutReal(b, 104, -1); });
    patch("negative generator count", plain, [](Bytes& b) { PutInt(b, 114, -1); });
    patch("generator on wire 2 of 1", plain, [](Bytes& b) { PutInt(b, 118, 2); });
    patch("generator position 1.5", plain, [](Bytes& b) { PutReal(b, 122, 1.5); });
    patch("negative generator voltage", plain, [](Bytes& b) { PutReal(b, 132, -1); });
    patch("generator voltage NaN", plain, [](Bytes& b) { PutReal(b, 132, std::nan("")); });
    patch("generator phase -180", plain, [](Bytes& b) { PutReal(b, 142, -180); });
    patch("load count -1", plain, [](Bytes& b) { PutInt(b, 152, -1); });
    patch("two billion loads", plain, [](Bytes& b) { PutInt(b, 152, 2000000000); });
    patch("empty name", plain, [](Bytes& b) { PutInt(b, 156, 0); });
    patch("name longer than the file", plain, [](Bytes& b) { PutInt(b, 156, 1000); });
    patch("negative name length", plain, [](Bytes& b) { PutInt(b, 156, -7); });
    patch("frequency 0", plain, [](Bytes& b) { PutReal(b, 167, 0); });
    patch("wavelength negative", plain, [](Bytes& b) { PutReal(b, 177, -1); });
    // 3e8 / (1e303 * 1e6): the product overflows and the derived wavelength is 0.
    patch("frequency with no wavelength", plain, [](Bytes& b) { PutReal(b, 167, 1e303); });
    patch("wire radius 0", plain, [](Bytes& b) { PutReal(b, 197, 0); });
    patch("medium conductivity negative", plain, [](Bytes& b) { PutReal(b, 217, -1); });
    patch("maximum segment length 0", plain, [](Bytes& b) { PutReal(b, 237, 0); });
    patch("negative integration steps", plain, [](Bytes& b) { PutInt(b, 247, -1); });
    patch("3D step 0", plain, [](Bytes& b) { PutInt(b, 251, 0); });
    patch("3D point count 0", plain, [](Bytes& b) { PutInt(b, 255, 0); });
    patch("2D step -1", plain, [](Bytes& b) { PutInt(b, 259, -1); });
    patch("negative 2D point count", plain, [](Bytes& b) { PutInt(b, 263, -1); });
    patch("simulated flag with no results", plain, [](Bytes& b) { PutInt(b, 267, 0); });

    patch("two billion points", sim, [&](Bytes& b) { PutInt(b, ro.pointCount, 2000000000); });
    patch("negative segment count", sim, [&](Bytes& b) { PutInt(b, ro.segmentCount, -1); });
    patch("no modes", sim, [&](Bytes& b) { PutInt(b, ro.modeCount, 0); });
    patch("matrix size not M(M+1)/2", sim, [&](Bytes& b) { PutInt(b, ro.matrixSize, 4); });
    patch("segment start beyond the points", sim,
          [&](Bytes& b) { PutInt(b, ro.segmentStart, 5); });
    patch("segment end 0", sim, [&](Bytes& b) { PutInt(b, ro.segmentEnd + 8, 0); });
    patch("wire segment counts not adding up", sim,
          [&](Bytes& b) { PutInt(b, ro.wireSegmentCount, 2); });
    patch("negative wire segment count", sim,
          [&](Bytes& b) { PutInt(b, ro.wireSegmentCount, -3); });
    patch("segment number beyond the segments", sim,
          [&](Bytes& b) { PutInt(b, ro.segmentNumber + 4, 4); });
    patch("generator segment 0", sim, [&](Bytes& b) { PutInt(b, ro.generatorSegment, 0); });
    patch("load segment beyond the segments", sim,
          [&](Bytes& b) { PutInt(b, ro.loadSegment, 4); });
    patch("mode point beyond the points", sim, [&](Bytes& b) { PutInt(b, ro.modePointC, 5); });
    patch("mode segment beyond the segments", sim,
          [&](Bytes& b) { PutInt(b, ro.modeSegmentB + 4, 4); });
    patch("segment used by five modes", sim,
          [&](Bytes& b) { PutInt(b, ro.segmentModeCount, 5); });
    patch("negative segment mode count", sim,
          [&](Bytes& b) { PutInt(b, ro.segmentModeCount, -1); });
    patch("slot holding mode 3 of 2", sim, [&](Bytes& b) { PutInt(b, ro.segmentModes + 4, 3); });
    patch("counted slot left empty", sim, [&](Bytes& b) { PutInt(b, ro.segmentModes, 0); });

    // Every proper prefix of a valid two-dataset file, the first simulated.
    for (size_t n = 0; n < sim.size(); ++n)
        cases.push_back({"truncated to " + std::to_string(n) + " bytes",
                         Bytes(sim.begin(), sim.begin() + static_cast<long>(n))});
    return cases;
}

TEST(ProjectFile, MalformedFilesFailAndLeaveTheListUntouched) {
    // The unpatched bases read fine, so each failure below comes from its one change.
    ASSERT_EQ(DecodeOrFail(EncodeProject(SimulatedProject())).size, 2);
    mxDatasetArray out{MakeSimulatedDataset()};
    out.At(0).name = "Untouched";
    for (const Malformed& c : MalformedFiles()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeProject(c.bytes.data(), c.bytes.size(), out));
        ASSERT_EQ(out.size, 1);
        EXPECT_EQ(out.At(0).name, "Untouched");
        EXPECT_EQ(out.At(0).results.matrixSize, 3);
    }
}

// The size of a dataset's block found from its counts is the size the writer writes: the file
// is the dataset count and the blocks (no trailer in these documents).
TEST(ProjectFile, EncodedDatasetBytesAreTheBlocksWritten) {
    Project real = DefaultProject();
    SilentObserver observer;
    ASSERT_EQ(RunSimulation(real, {0}, observer), RunOutcome::Completed) << observer.log;
    Project stale = SimulatedProject();
    stale.DatasetAt(0).loads.SetSize(0);  // results that no longer match are not written
    const std::vector<std::pair<const char*, Project>> documents = {
        {"default", DefaultProject()},
        {"simulated by hand", SimulatedProject()},
        {"a real run", real},
        {"stale results", stale}};
    for (const auto& [name, project] : documents) {
        SCOPED_TRACE(name);
        uint64_t sum = 4;
        for (int32_t i = 0; i < project.datasets.size; ++i)
            sum += EncodedDatasetBytes(project.datasets.At(i));
        EXPECT_EQ(sum, EncodeProject(project).size());
    }
}

// The datasets a file announces are measured against the memory before any is made: each one
// takes its element tables and its direction lists (1 MB at a 1-degree 3D step) besides its
// record. A budget below the estimate refuses the file with the figures, leaving the list
// alone; one above it reads the same bytes.
TEST(ProjectFile, DatasetsThatWouldNotFitTheMemoryAreRefusedFirst) {
    Project p;
    Dataset fine = MakeDefaultDipoleDataset();
    SimulationOptions o = fine.options;
    o.pattern3DStep = 1;
    fine.ApplyOptions(o);
    for (int k = 0; k < 100; ++k) p.AppendDataset(fine);
    const Bytes b = EncodeProject(p);
    mxDatasetArray out{MakeSimulatedDataset()};
    out.At(0).name = "Untouched";
    std::vector<ExtensionChunk> chunks;
    const double mb = 1024.0 * 1024.0;
    // 64442 directions of two doubles per dataset (Pattern3DPointCount(1)): 100 MB in all.
    ProjectReadResult r = DecodeProjectWithin(b.data(), b.size(), 50 * mb, out, chunks, "a test");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, ReadFailure::OutOfMemory);
    EXPECT_EQ(r.message.rfind("not enough memory to open the project: its 100 dataset(s) need "
                              "about ",
                              0),
              0u)
        << r.message;
    EXPECT_NE(r.message.find(", and this process can have 50.0 MB (a test)."), std::string::npos)
        << r.message;
    ASSERT_EQ(out.size, 1);
    EXPECT_EQ(out.At(0).name, "Untouched");
    r = DecodeProjectWithin(b.data(), b.size(), 1024 * mb, out, chunks);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(out.size, 100);
}

TEST(ProjectFile, EmptyBufferFails) {
    mxDatasetArray out;
    EXPECT_FALSE(DecodeProject(nullptr, 0, out));
    EXPECT_EQ(out.size, 0);
}

class ProjectFileOnDisk : public TempDir {};

TEST_F(ProjectFileOnDisk, WriteThenReadKeepsViewingOptionsAndReferenceImpedance) {
    const Project saved = SimulatedProject();
    const std::string path = PathOf("antenna.orbx");
    const WriteResult w = WriteProject(saved, path);
    ASSERT_TRUE(w.ok) << w.message;
    EXPECT_TRUE(w.message.empty());
    EXPECT_EQ(ReadBytes(path), EncodeProject(saved));

    Project doc = DefaultProject();
    doc.viewingOptions.nodeSize = 9;
    doc.viewingOptions.patternColour = RgbColour{1, 2, 3};
    doc.referenceImpedance = 75;
    ASSERT_TRUE(ReadProject(doc, path));
    ASSERT_EQ(doc.DatasetCount(), 2);
    ExpectReadBackEqual(saved.DatasetAt(0), doc.DatasetAt(0));
    ExpectReadBackEqual(saved.DatasetAt(1), doc.DatasetAt(1));
    EXPECT_EQ(doc.viewingOptions.nodeSize, 9);
    EXPECT_EQ(doc.viewingOptions.patternColour, (RgbColour{1, 2, 3}));
    EXPECT_EQ(doc.referenceImpedance, 75);
}

TEST_F(ProjectFileOnDisk, FailedOpenLeavesTheDocumentUnchanged) {
    Project doc = SimulatedProject();
    doc.viewingOptions.wireSize = 7;
    const Bytes before = EncodeProject(doc);

    // The table through the file layer, with one truncation (the others are covered above).
    std::vector<Malformed> cases;
    for (Malformed& c : MalformedFiles())
        if (c.name.rfind("truncated", 0) != 0 || c.name == "truncated to 1000 bytes")
            cases.push_back(std::move(c));
    cases.push_back({"empty file", {}});
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("bad.orbx");
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(ReadProject(doc, path));
        EXPECT_EQ(EncodeProject(doc), before);
        EXPECT_EQ(doc.viewingOptions.wireSize, 7);
    }
    {
        SCOPED_TRACE("missing file");
        EXPECT_FALSE(ReadProject(doc, PathOf("missing.orbx")));
        EXPECT_EQ(EncodeProject(doc), before);
    }
    {
        SCOPED_TRACE("a directory");
        EXPECT_FALSE(ReadProject(doc, dir_.string()));
        EXPECT_EQ(EncodeProject(doc), before);
    }
}

TEST_F(ProjectFileOnDisk, SaveReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = PathOf("antenna.orbx");
    WriteBytes(path, Bytes(5000, 0xAB));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Project doc = DefaultProject();
    ASSERT_TRUE(WriteProject(doc, path).ok);
    EXPECT_EQ(ReadBytes(path).size(), 271u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ProjectFileOnDisk, FailedSaveReportsWhyAndKeepsThePreviousFile) {
    const Project doc = DefaultProject();
    {
        SCOPED_TRACE("directory does not exist");
        const std::string path = PathOf("no-such-dir/antenna.orbx");
        const WriteResult w = WriteProject(doc, path);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.message, "Cannot write file " + path + ": " + std::strerror(ENOENT));
    }
    {
        // The target is a directory: everything can be written beside it, but the final
        // rename fails. The directory and what it holds must survive, with no temporary left.
        SCOPED_TRACE("rename over a directory");
        const std::string path = PathOf("taken.orbx");
        fs::create_directory(path);
        WriteBytes(path + "/keep", Bytes{1, 2, 3});
        const WriteResult w = WriteProject(doc, path);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.message.rfind("Cannot write file " + path + ": ", 0), 0u) << w.message;
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(ReadBytes(path + "/keep"), (Bytes{1, 2, 3}));
        int files = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1);
    }
}

}  // namespace
