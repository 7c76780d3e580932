// The structure seen from its ports: Y of any list of segments is reciprocal and inverts to Z,
// its columns are the currents a single run drives, a one-port is the run's input impedance,
// the unit solutions superpose to the driven run, S is passive and a lossless one-port radiates
// what it does not reflect; the source figures of named terminations, the VSWR's guard, and the
// directivity of a gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "SolverFixtures.h"
#include "solver/Medium.h"
#include "solver/PatternFigures.h"
#include "solver/PortMatrix.h"
#include "solver/PowerSummary.h"
#include "solver/Solve.h"
#include "solver/Sweep.h"

namespace {

using cd = std::complex<double>;
cd C(const mxComplex& z) {
    return {z.re, z.im};
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A solve that must complete, its factor in the results; with keepFilled the filled matrix too,
// as a sweep solves.
SolveResult SolvedOf(const Dataset& d, bool keepFilled = true, double z0 = 50.0) {
    SolveInput in = InputOf(d, z0);
    in.keepFilledMatrix = keepFilled;
    SolveControl control;
    SolveResult solved = Solve(in, control);
    EXPECT_EQ(solved.status, SolveStatus::Completed) << solved.error;
    return solved;
}

// Two parallel centre-fed dipoles along z at height h (0: centred on the origin), `spacing`
// apart along x, the second fed at v2 (volts, degrees).
Dataset TwoDipoles(double length, double spacing, double segments, double h = 0, double v2 = 0.5,
                   double phase2 = 30) {
    const double lo = h > 0 ? h : -length / 2, hi = lo + length;
    return MakeDataset({MakeNode(0, 0, hi), MakeNode(0, 0, lo), MakeNode(spacing, 0, hi),
                        MakeNode(spacing, 0, lo)},
                       {MakeWire(1, 2, segments), MakeWire(3, 4, segments)},
                       {MakeGenerator(1, 0.5), MakeGenerator(2, 0.5, v2, phase2)});
}

// The generators' ports and some segments that are no generator's: the second, the one past
// the middle and the last, each starting where two segments of a wire meet (the start of a
// wire's first segment is its free end here, where no current flows).
std::vector<int32_t> PortsOf(const SimulationResults& r) {
    std::vector<int32_t> firsts;
    int32_t first = 1;
    for (int32_t w = 0; w < r.wireSegmentCount.size; ++w) {
        firsts.push_back(first);
        first += r.wireSegmentCount.At(w);
    }
    std::vector<int32_t> ports = GeneratorPorts(r);
    for (int32_t s : {2, r.segmentCount / 2 + 2, r.segmentCount}) {
        const bool taken = std::find(ports.begin(), ports.end(), s) != ports.end();
        if (!taken && std::find(firsts.begin(), firsts.end(), s) == firsts.end())
            ports.push_back(s);
    }
    return ports;
}

double LargestOf(const std::vector<mxComplex>& m) {
    double big = 0;
    for (const mxComplex& v : m) big = std::max(big, v.Abs());
    return big;
}

struct Structure {
    const char* name;
    Dataset dataset;
    bool keepFilled;
};

std::vector<Structure> Structures() {
    Dataset overPerfect = TwoDipoles(0.5, 0.3, 9, 0.2);
    overPerfect.options.groundType = GroundType::Perfect;
    Dataset lossyOverFinite = OverGround(TwoDipoles(0.45, 0.25, 11, 0.3), GroundType::Finite);
    lossyOverFinite.options.wireConductivity = 58;
    lossyOverFinite.loads.Append(MakeLoad(2, 0.7, 10, 1e-8, 1e-11));
    // 2 x 40 - 2 = 78 modes: the blocked factorisation and the row-oriented solve over it.
    return {{"two dipoles in free space", TwoDipoles(0.5, 0.3, 9), true},
            {"without the filled matrix, currents not refined", TwoDipoles(0.5, 0.3, 9), false},
            {"over a perfect ground", overPerfect, true},
            {"lossy and loaded over a finite ground", lossyOverFinite, true},
            {"blocked factor", TwoDipoles(0.5, 0.3, 40), true}};
}

}  // namespace

TEST(PortMatrix, AdmittanceOfAnyPortsIsReciprocalAndInvertsToZ) {
    for (const Structure& c : Structures()) {
        SCOPED_TRACE(c.name);
        const SolveResult solved = SolvedOf(c.dataset, c.keepFilled);
        const SimulationResults& r = solved.results;
        ASSERT_EQ(r.filledMatrix.size > 0, c.keepFilled);
        const std::vector<int32_t> ports = PortsOf(r);
        const size_t g = ports.size();
        ASSERT_GE(g, 4u);  // the generators and at least two segments of no generator
        const PortMatrices m = PortMatricesOf(r, ports, 50.0);
        const double big = LargestOf(m.y);
        for (size_t i = 0; i < g; ++i)
            for (size_t j = 0; j < g; ++j) {
                // Reciprocity: the Galerkin impedance matrix is symmetric, so is Y (to the
                // rounding of the solves).
                EXPECT_LE((m.y[i * g + j] - m.y[j * g + i]).Abs(), 1e-10 * big) << i << ", " << j;
                // Z Y = 1 (exact identity, to the rounding of the inversion).
                mxComplex sum;
                for (size_t k = 0; k < g; ++k) sum += m.z[i * g + k] * m.y[k * g + j];
                EXPECT_NEAR(sum.re, i == j ? 1.0 : 0.0, 1e-11) << i << ", " << j;
                EXPECT_NEAR(sum.im, 0.0, 1e-11) << i << ", " << j;
            }
        // The kept solutions give the same Y as the one that drops them.
        const PortSolutions kept = SolvePorts(r, ports);
        ASSERT_EQ(kept.modeCurrents.size(), g);
        for (size_t i = 0; i < g * g; ++i) {
            EXPECT_EQ(kept.admittance[i].re, m.y[i].re);
            EXPECT_EQ(kept.admittance[i].im, m.y[i].im);
        }
    }
}

// Driving the generator's gap at 1 V with the rest of the structure as it is (a shorted gap is
// the continuous wire) is the single run: column g of Y holds the current the run finds at the
// start of every segment. By reciprocity row g holds the same: 1 V at any segment drives that
// current through the generator's gap.
TEST(PortMatrix, ColumnOfTheGeneratorIsTheSingleRunsCurrents) {
    Dataset d = MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.1, 0, -0.3)},
                            {MakeWire(1, 2, 11), MakeWire(2, 3, 5)}, {MakeGenerator(1, 0.3)});
    d.loads.Append(MakeLoad(2, 0.5, 25, 2e-8));
    const SolveResult solved = SolvedOf(d);
    const SimulationResults& r = solved.results;
    std::vector<int32_t> ports = GeneratorPorts(r);
    for (int32_t s = 1; s <= r.segmentCount; ++s)
        if (s != ports[0]) ports.push_back(s);
    const size_t g = ports.size();
    ASSERT_EQ(g, static_cast<size_t>(r.segmentCount));
    const std::vector<mxComplex> y = PortAdmittance(r, ports);
    const double big = LargestOf(y);
    for (size_t i = 0; i < g; ++i) {
        SCOPED_TRACE(testing::Message() << "segment " << ports[i]);
        const mxComplex run = r.segmentEndCurrent.At(ports[i] - 1);
        EXPECT_LE((y[i * g] - run).Abs(), 1e-12 * big);  // the same solve (exact identity)
        EXPECT_LE((y[i] - run).Abs(), 1e-10 * big);      // reciprocity
    }
}

TEST(PortMatrix, OnePortIsTheSingleRunsInputImpedance) {
    Dataset longer = MakeDipole(0.5);
    longer.options.frequencyMHz = 350;
    longer.RecomputeDerived();
    Dataset seriesLoad = MakeDipole(0.5);
    seriesLoad.loads.Append(MakeLoad(1, 0.5, 50, 1e-8));
    Dataset lossy = MakeSquareLoop(0.25);
    lossy.options.wireConductivity = 1;
    // A loop of 5 mm a side of 10 um wire at a wavelength of 1 m: its radiation resistance
    // 31171 (A / lambda^2)^2 = 1.948e-5 ohm (small loop of any shape, Kraus) is parts in 1e6 of
    // its reactance, which unrefined currents miss in the sixth digit.
    Dataset small = MakeSquareLoop(0.005, 5);
    small.options.wireRadius = 1e-5;
    const struct Case {
        const char* name;
        Dataset d;
        double z0;
        double textbookResistance;  // 0: none
    } cases[] = {{"half-wave dipole", MakeDipole(0.5), 50, 0},
                 {"dipole above resonance, 75 ohm", longer, 75, 0},
                 {"series load at the feed", seriesLoad, 50, 0},
                 {"lossy square loop", lossy, 300, 0},
                 {"small loop", small, 50, 31171 * 2.5e-5 * 2.5e-5},
                 {"dipole over a finite ground",
                  OverGround(TwoDipoles(0.5, 0.3, 9, 0.2, 0.0), GroundType::Finite), 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SolveResult solved = SolvedOf(c.d, true, c.z0);
        const SimulationResults& r = solved.results;
        const PortMatrices m = PortMatricesOf(r, {r.generatorSegment.At(0)}, c.z0);
        ASSERT_EQ(m.z.size(), 1u);
        // 1 / Y11 is V / I of the run's own solve (exact identity), refined as the run's.
        const mxComplex zin = r.inputImpedance.At(0);
        EXPECT_LE((m.z[0] - zin).Abs(), 1e-12 * zin.Abs());
        EXPECT_NEAR(m.z[0].re, zin.re, 1e-9 * zin.re);
        if (c.textbookResistance > 0) {
            EXPECT_NEAR(m.z[0].re / c.textbookResistance, 1.0, 0.01);
        }
        // S11 = 1 - 2 z0 / (Z + z0) = (Z - z0) / (Z + z0), the run's reflection coefficient.
        EXPECT_LE((m.s[0] - r.reflectionCoefficient.At(0)).Abs(), 1e-12);
    }
}

// The structure is linear: the run driven by all its generators at once carries the sum of
// their unit solutions weighted by their voltages.
TEST(PortMatrix, UnitSolutionsSuperposeToTheDrivenRun) {
    const Dataset three =
        MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.2, 0, 0.25),
                     MakeNode(0.2, 0, -0.25), MakeNode(0.4, 0, 0.24), MakeNode(0.4, 0, -0.24)},
                    {MakeWire(1, 2, 9), MakeWire(3, 4, 9), MakeWire(5, 6, 7)},
                    {MakeGenerator(1, 0.5, 1, 0), MakeGenerator(2, 0.4, 2, -60),
                     MakeGenerator(3, 0.5, 0.3, 135)});
    for (const Dataset& d : {TwoDipoles(0.5, 0.3, 9), TwoDipoles(0.5, 0.3, 40), three}) {
        SCOPED_TRACE(d.generators.size);
        const SolveResult solved = SolvedOf(d);
        const SimulationResults& r = solved.results;
        std::vector<mxComplex> volts;
        for (int32_t k = 0; k < r.generatorSegment.size; ++k)
            volts.push_back(r.endVoltage.At(r.generatorSegment.At(k) - 1));
        const mxComplexArray sum = SuperposePortCurrents(SolvePorts(r, GeneratorPorts(r)), volts);
        ASSERT_EQ(sum.size, r.modeCount);
        double big = 0;
        for (int32_t k = 0; k < r.modeCount; ++k) big = std::max(big, r.modeCurrent.At(k).Abs());
        for (int32_t k = 0; k < r.modeCount; ++k)
            EXPECT_LE((sum.At(k) - r.modeCurrent.At(k)).Abs(), 1e-12 * big) << "mode " << k + 1;
    }
}

// A lossless antenna takes in what it radiates: fed from a matched source of EMF E through z0,
// the fraction of the available power |E|^2 / (4 z0) that it does not reflect, 1 - |S11|^2, is
// what its far field carries (integrated over the sphere, to the quadrature's 1 %).
TEST(PortMatrix, LosslessOnePortRadiatesWhatItDoesNotReflect) {
    Dataset detuned = MakeDipole(0.5);
    detuned.options.frequencyMHz = 240;
    detuned.RecomputeDerived();
    const struct Case {
        const char* name;
        Dataset d;
        double z0;
    } cases[] = {{"half-wave dipole, 50 ohm", MakeDipole(0.5), 50},
                 {"half-wave dipole, 300 ohm", MakeDipole(0.5), 300},
                 {"short of resonance, 50 ohm", detuned, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SolveResult solved = SolvedOf(c.d, true, c.z0);
        const SimulationResults& r = solved.results;
        ASSERT_EQ(r.totalDissipatedPower, 0.0);
        const PortMatrices m = PortMatricesOf(r, GeneratorPorts(r), c.z0);
        const double s11 = m.s[0].Abs();
        EXPECT_LT(s11, 1.0);
        // The port voltage the source sets up: V = E Z / (Z + z0), E = 1 V.
        const cd zin = C(m.z[0]), v = zin / (zin + c.z0);
        Dataset driven = c.d;
        driven.generators.At(0).voltage = std::abs(v);
        driven.generators.At(0).phase = std::arg(v) * 180 / kPi;
        const double radiated = IntegratedFarFieldPower(driven) / (1.0 / (4 * c.z0));
        EXPECT_NEAR(radiated / (1 - s11 * s11), 1.0, 0.01);
    }
}

// Passivity: no excitation of the ports gets more power back than it sends in, so I - S^H S is
// positive semi-definite; a lossless pair radiates some of every excitation, so it is definite.
TEST(PortMatrix, ScatteringOfAPassivePairReflectsLessThanItReceives) {
    Dataset lossy = TwoDipoles(0.48, 0.2, 11);
    lossy.loads.Append(MakeLoad(1, 0.2, 100));
    for (const Dataset& d : {TwoDipoles(0.48, 0.2, 11), TwoDipoles(0.48, 0.05, 11), lossy}) {
        for (double z0 : {50.0, 200.0}) {
            SCOPED_TRACE(testing::Message() << d.loads.size << " loads, spacing " << d.nodes.At(2).x
                                            << " m, z0 " << z0);
            const SolveResult solved = SolvedOf(d, true, z0);
            const PortMatrices m =
                PortMatricesOf(solved.results, GeneratorPorts(solved.results), z0);
            const cd s[2][2] = {{C(m.s[0]), C(m.s[1])}, {C(m.s[2]), C(m.s[3])}};
            cd h[2][2];
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    h[i][j] = (i == j ? 1.0 : 0.0) -
                              (std::conj(s[0][i]) * s[0][j] + std::conj(s[1][i]) * s[1][j]);
            // The smaller eigenvalue of the Hermitian 2 x 2 matrix.
            const double a = h[0][0].real(), b = h[1][1].real();
            const double smallest =
                0.5 * (a + b) - std::sqrt(0.25 * (a - b) * (a - b) + std::norm(h[0][1]));
            EXPECT_GT(smallest, 1e-3);
            for (const cd& sij : {s[0][0], s[0][1], s[1][0], s[1][1]})
                EXPECT_LT(std::abs(sij), 1.0);
        }
    }
}

TEST(PortMatrix, InverseOfSmallMatrices) {
    const struct Case {
        const char* name;
        std::vector<mxComplex> a;
        int32_t g;
    } cases[] = {{"one by one", {{0, 2}}, 1},
                 {"zero first pivot: rows swapped", {{0, 0}, {1, 2}, {3, -1}, {0.5, 0}}, 2},
                 {"complex symmetric 3 x 3",
                  {{4, 1}, {1, -1}, {0, 2}, {1, -1}, {3, 0}, {2, 1}, {0, 2}, {2, 1}, {5, -2}},
                  3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<mxComplex> inv = InvertPortMatrix(c.a, c.g);
        const size_t g = static_cast<size_t>(c.g);
        // A A^-1 = 1 (manufactured: the identity is the exact answer).
        for (size_t i = 0; i < g; ++i)
            for (size_t j = 0; j < g; ++j) {
                mxComplex sum;
                for (size_t k = 0; k < g; ++k) sum += c.a[i * g + k] * inv[k * g + j];
                EXPECT_NEAR(sum.re, i == j ? 1.0 : 0.0, 1e-14);
                EXPECT_NEAR(sum.im, 0.0, 1e-14);
            }
    }
    // Two shorted ports on one gap: a singular matrix has no inverse.
    const std::vector<mxComplex> singular = InvertPortMatrix({{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 2);
    for (const mxComplex& v : singular) EXPECT_TRUE(std::isnan(v.re) && std::isnan(v.im));
}

TEST(SourceFigures, NamedTerminations) {
    const double z0 = 50;
    const double rl3 = 20 * std::log10(3.0);  // |Gamma| = 1/3: 9.54 dB
    const struct Case {
        const char* name;
        mxComplex z;
        mxComplex gamma;  // (Z - Z0) / (Z + Z0), exact
        double vswr, returnLossDb;
    } cases[] = {
        {"matched", {50, 0}, {0, 0}, 1, kInf},
        {"twice Z0", {100, 0}, {1.0 / 3, 0}, 2, rl3},
        {"half Z0", {25, 0}, {-1.0 / 3, 0}, 2, rl3},
        {"40 + j30 on the VSWR-2 circle at +j/3", {40, 30}, {0, 1.0 / 3}, 2, rl3},
        {"short", {0, 0}, {-1, 0}, kInf, 0},
        {"open: an infinite resistance", {kInf, 0}, {1, 0}, kInf, 0},
        {"open: an infinite reactance", {0, -kInf}, {1, 0}, kInf, 0},
        {"a pure reactance j Z0 reflects everything", {0, 50}, {0, 1}, kInf, 0},
        // A port with a negative input resistance gives power back: more comes back than goes
        // in, the return loss is negative and there is no standing-wave ratio.
        {"negative resistance -Z0/2", {-25, 0}, {-3, 0}, kNaN, -rl3},
        {"not a number", {kNaN, 0}, {kNaN, kNaN}, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceFigures f = SourceFiguresOf(c.z, z0);
        const auto same = [](double got, double expected) {
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << got;
            else if (std::isinf(expected))
                EXPECT_EQ(got, expected);
            else
                EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
        };
        same(f.reflection.re, c.gamma.re);
        same(f.reflection.im, c.gamma.im);
        same(f.vswr, c.vswr);
        same(f.returnLossDb, c.returnLossDb);
        // Back from Gamma to Z where the chart can: Z = Z0 (1 + Gamma) / (1 - Gamma).
        if (std::isfinite(c.z.re) && std::isfinite(c.z.im) && !(c.gamma == mxComplex(1, 0))) {
            const mxComplex back = ImpedanceOf(f.reflection, z0);
            EXPECT_NEAR(back.re, c.z.re, 1e-12 * z0);
            EXPECT_NEAR(back.im, c.z.im, 1e-12 * z0);
        }
    }
}

// (1 + m) / (1 - m) grows without bound as |Gamma| -> 1, is infinite at 1 and turns negative
// beyond, where it is no standing-wave ratio: the guard gives infinity at 1 and NaN beyond.
TEST(SourceFigures, VswrGuardAtAndBeyondTotalReflection) {
    const struct Case {
        const char* name;
        double magnitude, vswr;
    } cases[] = {{"match", 0, 1},
                 {"half", 0.5, 3},
                 {"just inside", 1 - 1e-9, (2 - 1e-9) / 1e-9},
                 {"total reflection", 1, kInf},
                 {"just beyond", 1 + 1e-15, kNaN},
                 {"three times the incident wave", 3, kNaN},
                 {"not a number", kNaN, kNaN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double v = VswrOfReflection(c.magnitude);
        if (std::isnan(c.vswr))
            EXPECT_TRUE(std::isnan(v)) << v;
        else if (std::isinf(c.vswr))
            EXPECT_EQ(v, kInf);
        else
            EXPECT_NEAR(v, c.vswr, 1e-6 * c.vswr);  // the formula near 1 to its rounding
    }
    EXPECT_EQ(ReturnLossDbOfReflection(1), 0.0);
    EXPECT_EQ(ReturnLossDbOfReflection(0), kInf);
}

// A port driven by the other generators into a negative input resistance: the run, the sweep
// and the chart read the same figures of it from the one function.
TEST(SourceFigures, RunAndSweepReportTheSameFigures) {
    // The second dipole, close to the first and driven weakly in antiphase, takes power in.
    const Dataset d = MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25),
                                   MakeNode(0.05, 0, 0.25), MakeNode(0.05, 0, -0.25)},
                                  {MakeWire(1, 2, 11), MakeWire(3, 4, 11)},
                                  {MakeGenerator(1, 0.5), MakeGenerator(2, 0.5, 0.05, 180)});
    const SolveResult solved = SolvedOf(d);
    const SimulationResults& r = solved.results;
    ASSERT_LT(r.inputImpedance.At(1).re, 0.0);
    const SweepPoint p = SweepPointOf(r, solved.options, 50.0);
    for (int32_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const SourceFigures f = SourceFiguresOf(r.inputImpedance.At(g), 50.0);
        EXPECT_EQ(r.reflectionCoefficient.At(g), f.reflection);
        EXPECT_EQ(p.reflection[static_cast<size_t>(g)], f.reflection);
        EXPECT_EQ(ReflectionOf(r.inputImpedance.At(g), 50.0), f.reflection);
        const double vswr = r.vswr.At(g);
        EXPECT_TRUE(vswr == f.vswr || (std::isnan(vswr) && std::isnan(f.vswr)));
        EXPECT_TRUE(p.vswr[static_cast<size_t>(g)] == f.vswr ||
                    (std::isnan(p.vswr[static_cast<size_t>(g)]) && std::isnan(f.vswr)));
        EXPECT_EQ(p.returnLossDb[static_cast<size_t>(g)], f.returnLossDb);
    }
    EXPECT_GT(r.reflectionCoefficient.At(1).Abs(), 1.0);
    EXPECT_TRUE(std::isnan(r.vswr.At(1)));
    EXPECT_LT(p.returnLossDb[1], 0.0);
    EXPECT_GT(r.vswr.At(0), 1.0);
}

// A series resistor at the feed changes the current's scale, not its shape (the structure sees
// it in series with the source): the gain falls with the efficiency, the directivity stays.
TEST(Directivity, ALoadAtTheFeedLowersTheGainNotTheDirectivity) {
    Dataset plain = MakeDipole(0.5), loaded = MakeDipole(0.5);
    loaded.loads.Append(MakeLoad(1, 0.5, 40));
    for (Dataset* d : {&plain, &loaded}) {
        RecordingObserver log;
        ASSERT_EQ(Simulate(*d, &log), RunOutcome::Completed) << log.LastText();
    }
    ASSERT_EQ(loaded.results.loadSegment.At(0), loaded.results.generatorSegment.At(0));
    const PatternFigures a = ComputePatternFigures(plain), b = ComputePatternFigures(loaded);
    ASSERT_TRUE(a.valid && b.valid);
    // 73 ohm of radiation against 40 of loss: about 65 % (the run's own power balance).
    EXPECT_LT(loaded.results.powerEfficiency, 70.0);
    EXPECT_NEAR(b.gain / a.gain, loaded.results.powerEfficiency / 100, 1e-9);
    EXPECT_NEAR(b.directivity / a.directivity, 1.0, 1e-9);
    // Textbook half-wave dipole: 1.64 (this one a little longer, 1.6498 in the physics tests).
    EXPECT_NEAR(b.directivity, 1.64, 0.015);
    // The run, the pattern figures and the sweep read one directivity from one gain.
    EXPECT_EQ(loaded.results.directivity,
              DirectivityOfGain(loaded.results.powerGain, loaded.results.powerEfficiency));
    EXPECT_EQ(SweepPointOf(loaded.results, loaded.options, 50.0).directivity, b.directivity);
}

// Over a finite ground the ground takes some of the radiated power: the directivity stands on
// what reaches the upper half-space (the far field integrated over it, to the quadrature's 1 %),
// above the gain over the efficiency that counts the ground's share as radiated.
TEST(Directivity, OverAFiniteGroundItStandsOnTheUpperHalfSpace) {
    Dataset d = OverGround(MakeDataset({MakeNode(0, 0, 0.3), MakeNode(0, 0, 0.8)}, {MakeWire(1, 2)},
                                       {MakeGenerator(1, 0.5)}),
                           GroundType::Finite);
    d.options.pattern3DStep = 2;
    d.RecomputeDerived();
    const double upper = IntegratedFarFieldPower(d);
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    const SimulationResults& r = d.results;
    const PatternFigures f = ComputePatternFigures(d);
    ASSERT_TRUE(f.valid);
    const double directivity = DirectivityOfRunGain(f.gain, r, GroundType::Finite);
    EXPECT_EQ(f.directivity, directivity);
    EXPECT_EQ(SweepPointOf(r, d.options, 50.0).directivity, directivity);
    EXPECT_NEAR(directivity / (f.gain * r.realInputPower / upper), 1.0, 0.01);
    EXPECT_GT(directivity, 1.05 * DirectivityOfGain(f.gain, r.powerEfficiency));
}
