// Whole runs checked against physics: known antennas, power balance, circuit identities,
// reciprocity, linearity and convergence.
#include <gtest/gtest.h>

#include <cmath>

#include "SolverFixtures.h"
#include "solver/Medium.h"

namespace {

constexpr double kPi = 3.141592653589793;

Dataset SimulatedDefault() {
    Project p;
    p.ResetToNew();
    RecordingObserver log;
    EXPECT_EQ(RunSimulation(p, {0}, log), RunOutcome::Completed) << log.LastText();
    return p.DatasetAt(0);
}

TEST(Physics, DefaultDipoleFigures) {
    // Reference figures computed independently from the same formulation; an established
    // point-matching code gives 83.67 + j47.13 ohms and a gain of 1.6482 for this dipole.
    const Dataset d = SimulatedDefault();
    const SimulationResults& r = d.results;
    EXPECT_NEAR(r.inputImpedance.At(0).re, 84.049, 0.001);
    EXPECT_NEAR(r.inputImpedance.At(0).im, 43.172, 0.001);
    EXPECT_NEAR(r.reflectionCoefficient.At(0).re, 0.3241, 0.0001);
    EXPECT_NEAR(r.reflectionCoefficient.At(0).im, 0.2177, 0.0001);
    EXPECT_NEAR(r.vswr.At(0), 2.281, 0.001);
    EXPECT_NEAR(r.powerGain, 1.6498, 0.0001);
    EXPECT_NEAR(r.directivity, 1.6498, 0.0001);
    EXPECT_NEAR(10 * std::log10(r.powerGain), 2.174, 0.001);
    EXPECT_DOUBLE_EQ(r.powerEfficiency, 100.0);
    EXPECT_NEAR(r.patternMaxima[kMax3DE], 0.68259, 0.00001);
    EXPECT_NEAR(r.patternMaxima[kMax2DE], 0.68259, 0.00001);
    EXPECT_NEAR(r.patternMaxima[kMax3DU], -29.0801, 0.0001);
    EXPECT_NEAR(r.patternMaxima[kMax2DU], -29.0801, 0.0001);
    // The input impedance is V / I at the feed: 1 V over the current of the mode there.
    const mxComplex z = 1.0 / r.modeCurrent.At(0);
    EXPECT_NEAR(z.re, r.inputImpedance.At(0).re, 1e-9);
    EXPECT_NEAR(r.inputPower.At(0), (1.0 / r.inputImpedance.At(0)).re, 1e-15);
}

TEST(Physics, StraightWireFieldVanishesOnItsAxis) {
    const Dataset d = SimulatedDefault();
    const SimulationResults& r = d.results;
    const int32_t last = r.pattern3DE.size - 1;
    EXPECT_EQ(r.pattern3DE.At(0), 0.0);
    EXPECT_EQ(r.pattern3DE.At(last), 0.0);
    EXPECT_EQ(r.pattern3DU.At(0), -1e20);
    for (int32_t i = 0; i < r.pattern3DEPhi.size; ++i) EXPECT_EQ(r.pattern3DEPhi.At(i), 0.0) << i;
    // Around a ring of constant theta the field of a wire along z does not depend on phi.
    for (int32_t i = 1; i < 73; ++i) EXPECT_NEAR(r.pattern3DETheta.At(i + 72 * 17), r.pattern3DETheta.At(1 + 72 * 17), 1e-12);
}

TEST(Physics, PowerBalanceOfLosslessStructures) {
    struct Case {
        const char* name;
        Dataset dataset;
    };
    const double q = 0.25;
    std::vector<Case> cases = {
        {"half-wave dipole", MakeDipole(0.5)},
        {"square loop", MakeSquareLoop(0.25)},
        {"T junction",
         MakeDataset({MakeNode(0, 0, -q), MakeNode(0, 0, 0), MakeNode(0, 0, q), MakeNode(0.2, 0, 0)},
                     {MakeWire(1, 2), MakeWire(2, 3), MakeWire(2, 4)}, {MakeGenerator(1, 0.5)})},
        {"bent dipole, tilted",
         MakeDataset({MakeNode(0, 0, 0.3), MakeNode(0.05, 0.02, 0), MakeNode(0.3, 0.1, -0.1)},
                     {MakeWire(1, 2), MakeWire(2, 3)}, {MakeGenerator(1, 0.9)})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = c.dataset;
        const double farField = IntegratedFarFieldPower(d);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        EXPECT_NEAR(farField / d.results.totalRadiatedPower, 1.0, 0.01);
    }
}

TEST(Physics, CopperDipoleLossAndBalance) {
    // 0.5 m dipole at 300 MHz, 58 MS/m wire of radius 1 mm, 20 segments: 99.76 % efficient.
    Dataset d = MakeDipole(0.5, 20);
    d.options.wireConductivity = 58;
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    const SimulationResults& r = d.results;
    EXPECT_NEAR(r.powerEfficiency, 99.76, 0.005);
    EXPECT_GT(r.totalDissipatedPower, 0);
    EXPECT_NEAR(r.realInputPower, r.totalRadiatedPower + r.totalDissipatedPower, 1e-15);
    // Surface resistance of copper at 300 MHz, sqrt(omega mu0 / (2 sigma)).
    const double rs = std::sqrt(2 * kPi * 300e6 * 4e-7 * kPi / (2 * 58e6));
    EXPECT_NEAR(r.wireInternalImpedance.re / rs, 1.0, 0.01);
    EXPECT_NEAR(r.directivity, r.powerGain * 100 / r.powerEfficiency, 1e-12);
    EXPECT_NEAR(IntegratedFarFieldPower(d) / r.totalRadiatedPower, 1.0, 0.01);
}

TEST(Physics, SeriesLoadAtTheFeedAddsItsImpedance) {
    Dataset plain = MakeDipole(0.5);
    ASSERT_EQ(Simulate(plain), RunOutcome::Completed);
    struct Case {
        const char* name;
        Load load;
        mxComplex added;
    };
    const double omega = 2 * kPi * 300e6;
    const std::vector<Case> cases = {
        {"50 ohms", MakeLoad(1, 0.5, 50), {50, 0}},
        {"capacitance 0 means no capacitor", MakeLoad(1, 0.5, 10, 20e-9, 0),
         {10, omega * 20e-9}},
        {"series R-L-C", MakeLoad(1, 0.5, 5, 10e-9, 2e-12),
         {5, omega * 10e-9 - 1 / (omega * 2e-12)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = MakeDipole(0.5);
        d.loads.Append(c.load);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        const mxComplex dz = d.results.inputImpedance.At(0) - plain.results.inputImpedance.At(0);
        EXPECT_NEAR(dz.re, c.added.re, 1e-9);
        EXPECT_NEAR(dz.im, c.added.im, 1e-9 * std::max(1.0, std::fabs(c.added.im)));
        EXPECT_NEAR(d.results.totalDissipatedPower,
                    d.results.inputPower.At(0) * c.added.re / d.results.inputImpedance.At(0).re, 1e-12);
    }
}

TEST(Physics, DoublingTheVoltageDoublesCurrentsAndQuadruplesPowers) {
    Dataset one = MakeDipole(0.5), two = MakeDipole(0.5);
    two.generators.At(0).voltage = 2;
    two.generators.At(0).phase = 30;
    one.generators.At(0).phase = 30;
    one.loads.Append(MakeLoad(1, 0.3, 20));
    two.loads.Append(MakeLoad(1, 0.3, 20));
    ASSERT_EQ(Simulate(one), RunOutcome::Completed);
    ASSERT_EQ(Simulate(two), RunOutcome::Completed);
    const SimulationResults &a = one.results, &b = two.results;
    for (int32_t i = 0; i < a.modeCurrent.size; ++i)
        EXPECT_NEAR((b.modeCurrent.At(i) - 2.0 * a.modeCurrent.At(i)).Abs(), 0, 1e-15);
    EXPECT_NEAR(b.realInputPower / a.realInputPower, 4, 1e-12);
    EXPECT_NEAR(b.totalDissipatedPower / a.totalDissipatedPower, 4, 1e-12);
    EXPECT_NEAR(b.patternMaxima[kMax3DE] / a.patternMaxima[kMax3DE], 2, 1e-12);
    EXPECT_NEAR(b.patternMaxima[kMax3DU] - a.patternMaxima[kMax3DU], 10 * std::log10(4.0), 1e-9);
    EXPECT_NEAR(b.powerGain, a.powerGain, 1e-12);
    EXPECT_NEAR(b.powerEfficiency, a.powerEfficiency, 1e-12);
    EXPECT_NEAR((b.inputImpedance.At(0) - a.inputImpedance.At(0)).Abs(), 0, 1e-9);
}

TEST(Physics, MutualImpedanceIsReciprocal) {
    // Two parallel half-wave dipoles 0.3 wavelengths apart; the second one shorted at its
    // centre by a 0 V generator. The current induced in the other is the same either way.
    auto pair = [](int fed) {
        Dataset d = MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.3, 0.1, 0.25),
                                 MakeNode(0.3, 0.1, -0.25)},
                                {MakeWire(1, 2), MakeWire(3, 4, 14)},
                                {MakeGenerator(1, 0.5, fed == 1 ? 1 : 0), MakeGenerator(2, 0.5, fed == 2 ? 1 : 0)});
        EXPECT_EQ(Simulate(d), RunOutcome::Completed);
        return d;
    };
    const Dataset a = pair(1), b = pair(2);
    const int32_t feedA = a.results.generatorSegment.At(0) - 1, feedB = a.results.generatorSegment.At(1) - 1;
    const mxComplex i21 = a.results.segmentEndCurrent.At(feedB);  // at dipole 2, dipole 1 fed
    const mxComplex i12 = b.results.segmentEndCurrent.At(feedA);
    EXPECT_GT(i21.Abs(), 1e-4);
    EXPECT_NEAR((i21 - i12).Abs() / i21.Abs(), 0, 1e-6);
}

TEST(Physics, HalfWaveDipoleConvergesAsSegmentsAreRefined) {
    // A 0.5 wavelength dipole of radius 1 mm: the resistance settles towards about 86.5 ohms
    // and successive refinements change it less and less.
    std::vector<double> resistance;
    for (int n : {10, 20, 40, 80}) {
        Dataset d = MakeDipole(0.5, n);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        resistance.push_back(d.results.inputImpedance.At(0).re);
    }
    EXPECT_NEAR(resistance.back(), 86.5, 1.5);
    for (size_t i = 2; i < resistance.size(); ++i)
        EXPECT_LT(std::fabs(resistance[i] - resistance[i - 1]), std::fabs(resistance[i - 1] - resistance[i - 2]));
}

TEST(Physics, LossyMediumGivesAttenuationAndComplexEta) {
    Dataset d = MakeDipole(0.5);
    d.options.mediumConductivity = 1e-3;
    d.options.mediumPermittivity = 4;
    const MediumConstants m = ComputeMedium(d.options);
    EXPECT_GT(m.gamma.re, 0);
    EXPECT_GT(m.gamma.im, 0);
    EXPECT_GT(m.eta.im, 0);
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    EXPECT_TRUE(std::isfinite(d.results.inputImpedance.At(0).re));
}

TEST(Physics, VacuumConstantsAt300MHz) {
    const MediumConstants m = ComputeMedium(SimulationOptions());
    EXPECT_NEAR(m.gamma.Abs(), 6.2831852, 1e-6);
    EXPECT_NEAR(m.eta.Abs(), 376.99, 0.01);
    EXPECT_LT(std::fabs(m.gamma.re), 1e-12);
}

TEST(Physics, AllGeneratorsAtZeroVoltsGiveZeroCurrentsWithoutACrash) {
    Dataset d = MakeDipole(0.5);
    d.generators.At(0).voltage = 0;
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    EXPECT_EQ(d.results.realInputPower, 0);
    EXPECT_TRUE(std::isnan(d.results.powerEfficiency));
    EXPECT_EQ(d.results.modeCurrent.At(0).Abs(), 0);
}

TEST(Physics, PlaneCutsWithAStepThatDoesNotDivide180) {
    Dataset d = MakeDipole(0.5);
    d.options.pattern2DStep = 7;
    d.RecomputeDerived();
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    const SimulationResults& r = d.results;
    EXPECT_EQ(r.pattern2DE.size, 3 * 51);
    EXPECT_EQ(r.pattern2DTheta.size, 151);
    EXPECT_EQ(r.pattern2DE.At(152), 0.0);  // beyond the lists: no direction, no field
    EXPECT_GT(r.pattern2DE.At(0), 0.6);     // horizontal cut of a vertical dipole
}

}  // namespace
