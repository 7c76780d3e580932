// The radial-wire ground screen and the second ground medium: the limits the approximation must
// reach exactly (a screen dense enough to be solid is the perfect ground; a screen or a second
// medium that no ray meets changes nothing; a second medium equal to the first is the first),
// and nec2c on the same screened ground.
#include <gtest/gtest.h>

#include <cmath>

#include "SolverFixtures.h"

namespace {

// A horizontal 14 m dipole 3 m above an average ground (relative permittivity 12, 0.01 S/m) at
// 10 MHz, fed in the middle, beside the screen's centre (the decks' dz.nec: GW 1 21 -7 1 3 7 1
// 3 0.005).
Dataset LowDipole() {
    Dataset d = MakeDataset({MakeNode(-7, 1, 3), MakeNode(7, 1, 3)}, {MakeWire(1, 2, 21)},
                            {MakeGenerator(1, 0.5)});
    d.options.frequencyMHz = 10;
    d.options.speedOfLight = 2.998e8;
    d.options.wireRadius = 0.005;
    d.options.groundType = GroundType::Finite;
    d.options.groundPermittivity = 12;
    d.options.groundConductivity = 0.01;
    d.options.pattern3DStep = 10;
    d.RecomputeDerived();
    return d;
}

Dataset Simulated(Dataset d) {
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    return d;
}

double RelativeDifference(mxComplex a, mxComplex b) {
    return (a - b).Abs() / b.Abs();
}

TEST(GroundScreen, LimitsOfTheApproximation) {
    const Dataset bare = Simulated(LowDipole());
    Dataset perfectInput = LowDipole();
    perfectInput.options.groundType = GroundType::Perfect;
    const Dataset perfect = Simulated(perfectInput);

    // 100000 radials of 5 mm over 40 m touch each other out to 500 m: a solid screen, whose
    // reflection is the perfect ground's (to 1e-16 in the coefficients).
    Dataset solid = LowDipole();
    solid.options.groundScreen = {100000, 40, 0.005};
    EXPECT_NEAR(RelativeDifference(Simulated(solid).results.inputImpedance.At(0),
                                   perfect.results.inputImpedance.At(0)),
                0.0, 1e-6);

    // A screen of 0.9 m: every specular point between two of the dipole's segments lies 1 m or
    // more from the centre, so the currents are the bare ground's. (The far field's rays from
    // a segment do meet the ground within it, towards theta = atan(1 / 3) and phi = 90.)
    Dataset small = LowDipole();
    small.options.groundScreen = {16, 0.9, 0.005};
    const Dataset smallRun = Simulated(small);
    EXPECT_NEAR(RelativeDifference(smallRun.results.inputImpedance.At(0),
                                   bare.results.inputImpedance.At(0)),
                0.0, 1e-9);
}

// nec2c 1.3 on dz.nec with GN 0 N 0 0 12 0.01 8 0.005: N = 16 gives 25.345 - j13.534 Ohm, N = 4
// 35.305 - j13.386, no screen 40.268 - j18.141. Without a screen this program's
// reflection-coefficient ground differs from nec2c's by 5 % in R and 4.3 Ohm in X; with the
// screen the difference stays within that: 6 % and 5 Ohm. The screen's trend (fewer radials,
// more loss) is the same in both.
TEST(GroundScreen, AgreesWithNec2cWithinTheGroundModelsDifference) {
    struct Case {
        const char* name;
        int32_t radials;
        mxComplex nec2c;
    };
    const std::vector<Case> cases = {
        {"16 radials", 16, {25.345, -13.534}},
        {"4 radials", 4, {35.305, -13.386}},
        {"no screen", 0, {40.268, -18.141}},
    };
    double previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = LowDipole();
        if (c.radials > 0) d.options.groundScreen = {c.radials, 8, 0.005};
        const mxComplex z = Simulated(d).results.inputImpedance.At(0);
        EXPECT_NEAR(z.re / c.nec2c.re, 1.0, 0.06);
        EXPECT_NEAR(z.im, c.nec2c.im, 5.0);
        EXPECT_GT(z.re, previous);
        previous = z.re;
    }
}

// The second medium enters the far field only: the currents stay those of the first ground,
// and a second medium that equals the first, or whose edge no ray reaches, leaves the pattern
// as it was (to rounding: the field is summed segment by segment instead of by the evaluator).
TEST(SecondGroundMedium, LeavesThePatternWhereNoRayMeetsADifferentGround) {
    const Dataset bare = Simulated(LowDipole());
    struct Case {
        const char* name;
        SecondGroundMedium second;
    };
    const std::vector<Case> cases = {
        {"same medium everywhere", {true, false, -1e6, 0, 12, 0.01}},
        {"same medium, circular", {true, true, 0, 0, 12, 0.01}},
        {"edge beyond every ray", {true, false, 1e9, 5, 81, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = LowDipole();
        d.options.secondMedium = c.second;
        const Dataset run = Simulated(d);
        EXPECT_EQ(run.results.inputImpedance.At(0).re, bare.results.inputImpedance.At(0).re);
        for (int32_t i = 0; i < bare.results.pattern3DE.size; ++i)
            ASSERT_NEAR(run.results.pattern3DE.At(i), bare.results.pattern3DE.At(i),
                        1e-9 * bare.results.patternMaxima[kMax3DE]);
    }
    // Sea water beyond an edge under the dipole changes the far field, not the currents.
    Dataset sea = LowDipole();
    sea.options.secondMedium = {true, false, 0, 0, 81, 5};
    const Dataset run = Simulated(sea);
    EXPECT_EQ(run.results.inputImpedance.At(0).re, bare.results.inputImpedance.At(0).re);
    double largest = 0;
    for (int32_t i = 0; i < bare.results.pattern3DE.size; ++i)
        largest = std::max(largest,
                           std::fabs(run.results.pattern3DE.At(i) - bare.results.pattern3DE.At(i)));
    EXPECT_GT(largest, 0.01 * bare.results.patternMaxima[kMax3DE]);
}

// nec2c on gd.nec (the low dipole with GD 0 0 0 0 81 5 5 2: sea water beyond x = 5 m, 2 m
// below the first ground; RP 2, the linear cliff, against RP 0): the cliff changes the gain by
// -0.83 dB towards theta 60, phi 0 and by -8.63 dB towards theta 80, phi 0, and by nothing
// towards phi 180, where every ray meets the first ground. Ours within 0.15 dB of each change.
TEST(SecondGroundMedium, CliffChangesTheGainAsNec2cDoes) {
    Dataset plain = LowDipole();
    plain.options.pattern3DStep = 5;
    plain.RecomputeDerived();
    Dataset cliff = plain;
    cliff.options.secondMedium = {true, false, 5, 2, 81, 5};
    const Dataset a = Simulated(plain), b = Simulated(cliff);
    struct Case {
        double theta, phi, nec2cChangeDb;
    };
    const std::vector<Case> cases = {{60, 0, -0.83}, {80, 0, -8.63}, {60, 180, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta + c.phi / 1000);
        int32_t at = -1;
        for (int32_t i = 0; i < a.results.pattern3DTheta.size; ++i)
            if (a.results.pattern3DTheta.At(i) == c.theta && a.results.pattern3DPhi.At(i) == c.phi)
                at = i;
        ASSERT_GE(at, 0);
        const double change =
            20 * std::log10(b.results.pattern3DE.At(at) / a.results.pattern3DE.At(at));
        EXPECT_NEAR(change, c.nec2cChangeDb, 0.15);
    }
}

}  // namespace
