// Antennas over a ground: exact image identities over a perfect ground, the power balance of
// the upper half-space, refusals of structures the ground cannot take, the fill's independence
// of the thread count, and the finite ground against the peer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SolverFixtures.h"
#include "solver/Ground.h"
#include "solver/Medium.h"
#include "solver/Solve.h"
#include "solver/Stages.h"

namespace {

constexpr double kPi = 3.141592653589793;

Dataset OverPerfectGround(Dataset d) {
    d.options.groundType = GroundType::Perfect;
    return d;
}

Dataset Simulated(Dataset d) {
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    return d;
}

// A vertical wire from the ground up to height h with `segments` segments, fed at its base.
Dataset Monopole(double h, int segments) {
    return MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, h)}, {MakeWire(1, 2, segments)},
                       {MakeGenerator(1, 0)});
}

void ExpectRelativelyNear(const mxComplex& a, const mxComplex& b, double tolerance) {
    EXPECT_NEAR(a.re, b.re, tolerance * b.Abs());
    EXPECT_NEAR(a.im, b.im, tolerance * b.Abs());
}

TEST(Ground, MonopoleIsHalfTheMirrorSymmetricDipole) {
    // Image theory: the monopole with its image is the dipole, driven by a gap of twice the
    // monopole's voltage, so the impedance is half the dipole's and the same field goes into
    // half the space for half the power (gain twice, +3.01 dB). The dipole's segmentation is
    // the monopole's mirrored (its generator splits it into two equal halves).
    struct Case {
        const char* name;
        double height;  // wavelengths
        int segments;   // of the monopole
    };
    const std::vector<Case> cases = {
        {"quarter wave", 0.25, 10},
        {"short (radiation part by quadrature)", 0.04, 6},
        {"five-eighths wave", 0.625, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset mono = Simulated(OverPerfectGround(Monopole(c.height, c.segments)));
        const Dataset dipole =
            Simulated(MakeDataset({MakeNode(0, 0, c.height), MakeNode(0, 0, -c.height)},
                                  {MakeWire(1, 2, 2 * c.segments)}, {MakeGenerator(1, 0.5)}));
        ASSERT_EQ(dipole.results.segmentCount, 2 * mono.results.segmentCount);
        ExpectRelativelyNear(mono.results.inputImpedance.At(0),
                             dipole.results.inputImpedance.At(0) / 2, 1e-9);
        EXPECT_NEAR(mono.results.powerGain / dipole.results.powerGain, 2.0, 2e-9);
        EXPECT_NEAR(10 * std::log10(mono.results.powerGain / dipole.results.powerGain), 3.0103,
                    1e-4);
        // No field below the ground; the maximum on the horizon.
        const SimulationResults& r = mono.results;
        for (int32_t i = 0; i < r.pattern3DTheta.size; ++i) {
            if (r.pattern3DTheta.At(i) > 90) {
                ASSERT_EQ(r.pattern3DE.At(i), 0.0) << i;
            }
        }
        EXPECT_NEAR(r.directivity / dipole.results.directivity, 2.0, 1e-6);
    }
}

TEST(Ground, HorizontalDipoleEqualsTheFreeSpacePairWithItsNegativeImage) {
    // The image of a horizontal current is the mirrored current reversed: over a perfect
    // ground the dipole at height h is the free-space pair of it and a dipole at -h driven
    // with the opposite voltage, which puts half the pair's power into the upper half-space.
    for (double h : {0.1, 0.25, 0.5}) {
        SCOPED_TRACE(h);
        const Dataset over = Simulated(
            OverPerfectGround(MakeDataset({MakeNode(-0.24, 0, h), MakeNode(0.24, 0, h)},
                                          {MakeWire(1, 2, 21)}, {MakeGenerator(1, 0.5)})));
        const Dataset pair =
            Simulated(MakeDataset({MakeNode(-0.24, 0, h), MakeNode(0.24, 0, h),
                                   MakeNode(-0.24, 0, -h), MakeNode(0.24, 0, -h)},
                                  {MakeWire(1, 2, 21), MakeWire(3, 4, 21)},
                                  {MakeGenerator(1, 0.5), MakeGenerator(2, 0.5, -1)}));
        ExpectRelativelyNear(over.results.inputImpedance.At(0), pair.results.inputImpedance.At(0),
                             1e-9);
        EXPECT_NEAR(over.results.realInputPower / pair.results.realInputPower, 0.5, 1e-9);
        EXPECT_NEAR(over.results.powerGain / pair.results.powerGain, 2.0, 1e-8);
    }
}

TEST(Ground, ImageIdentitiesHoldForWiresOfSeveralRadii) {
    // The image identities with stepped wires (3 mm centre pieces, 1 mm tips), where every
    // block, the image blocks among them, is the mean of its two sides: the monopole is half
    // the mirrored dipole, a vertical dipole above the ground the free-space pair with its
    // image, the horizontal dipole over the ground the free-space pair with its negative image.
    auto wire = [](int a, int b, int segments, double radius) {
        Wire w = MakeWire(a, b, segments);
        w.radius = radius;
        return w;
    };
    const Dataset mono = Simulated(OverPerfectGround(
        MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.1), MakeNode(0, 0, 0.24)},
                    {wire(1, 2, 6, 0.003), wire(2, 3, 8, 0.001)}, {MakeGenerator(1, 0)})));
    const Dataset dipole = Simulated(MakeDataset(
        {MakeNode(0, 0, -0.24), MakeNode(0, 0, -0.1), MakeNode(0, 0, 0.1), MakeNode(0, 0, 0.24)},
        {wire(1, 2, 8, 0.001), wire(2, 3, 12, 0.003), wire(3, 4, 8, 0.001)},
        {MakeGenerator(2, 0.5)}));
    ASSERT_EQ(dipole.results.segmentCount, 2 * mono.results.segmentCount);
    ExpectRelativelyNear(mono.results.inputImpedance.At(0), dipole.results.inputImpedance.At(0) / 2,
                         1e-9);
    EXPECT_NEAR(mono.results.powerGain / dipole.results.powerGain, 2.0, 2e-9);

    {
        // A vertical stepped dipole above the ground: the free-space pair with its image,
        // driven alike.
        auto vnodes = [](double zc, double sign) {
            return std::vector<Node>{
                MakeNode(0, 0, zc - sign * 0.24), MakeNode(0, 0, zc - sign * 0.08),
                MakeNode(0, 0, zc + sign * 0.08), MakeNode(0, 0, zc + sign * 0.24)};
        };
        std::vector<Wire> w1 = {wire(1, 2, 7, 0.001), wire(2, 3, 7, 0.003), wire(3, 4, 7, 0.001)};
        const Dataset vover =
            Simulated(OverPerfectGround(MakeDataset(vnodes(0.4, 1), w1, {MakeGenerator(2, 0.5)})));
        std::vector<Node> pn = vnodes(0.4, 1), lo = vnodes(-0.4, -1);
        pn.insert(pn.end(), lo.begin(), lo.end());
        std::vector<Wire> pw = w1;
        for (Wire w : {wire(5, 6, 7, 0.001), wire(6, 7, 7, 0.003), wire(7, 8, 7, 0.001)})
            pw.push_back(w);
        const Dataset vpair =
            Simulated(MakeDataset(pn, pw, {MakeGenerator(2, 0.5), MakeGenerator(5, 0.5, -1)}));
        ExpectRelativelyNear(vover.results.inputImpedance.At(0), vpair.results.inputImpedance.At(0),
                             1e-9);
    }
    const double h = 0.2;
    auto stepped = [&](int firstNode) {
        return std::vector<Wire>{wire(firstNode, firstNode + 1, 7, 0.001),
                                 wire(firstNode + 1, firstNode + 2, 7, 0.003),
                                 wire(firstNode + 2, firstNode + 3, 7, 0.001)};
    };
    auto nodesAt = [](double z) {
        return std::vector<Node>{MakeNode(-0.24, 0, z), MakeNode(-0.08, 0, z), MakeNode(0.08, 0, z),
                                 MakeNode(0.24, 0, z)};
    };
    const Dataset over =
        Simulated(OverPerfectGround(MakeDataset(nodesAt(h), stepped(1), {MakeGenerator(2, 0.5)})));
    std::vector<Node> pairNodes = nodesAt(h), below = nodesAt(-h);
    pairNodes.insert(pairNodes.end(), below.begin(), below.end());
    std::vector<Wire> pairWires = stepped(1), lower = stepped(5);
    pairWires.insert(pairWires.end(), lower.begin(), lower.end());
    const Dataset pair = Simulated(
        MakeDataset(pairNodes, pairWires, {MakeGenerator(2, 0.5), MakeGenerator(5, 0.5, -1)}));
    ExpectRelativelyNear(over.results.inputImpedance.At(0), pair.results.inputImpedance.At(0),
                         1e-9);
    EXPECT_NEAR(over.results.powerGain / pair.results.powerGain, 2.0, 1e-8);
}

// The far field's power over the upper half-space (W) on a grid of our own: the 3D grid of a
// 1 degree step, every direction weighted by its cell's solid angle cut at the horizon.
double HemispherePower(Dataset d) {
    d.options.pattern3DStep = 1;
    d.RecomputeDerived();
    d = Simulated(d);
    const SimulationResults& r = d.results;
    const MediumConstants m = ComputeMedium(d.options);
    const double rInv = (1.0 / m.eta).re, deg = kPi / 180;
    double sum = 0;
    for (int32_t i = 0; i < r.pattern3DTheta.size; ++i) {
        const double th = r.pattern3DTheta.At(i);
        if (th > 90) continue;
        const double lo = std::max(0.0, th - 0.5) * deg, hi = std::min(90.0, th + 0.5) * deg;
        const double e = r.pattern3DE.At(i);
        sum += e * e * rInv * (std::cos(lo) - std::cos(hi)) * (th == 0 ? 2 * kPi : deg);
    }
    return sum;
}

TEST(Ground, HemispherePowerBalanceOfLosslessStructures) {
    struct Case {
        const char* name;
        Dataset dataset;
    };
    std::vector<Case> cases = {
        {"quarter-wave monopole", Monopole(0.25, 12)},
        {"short monopole (radiation part by quadrature)", Monopole(0.05, 6)},
        {"horizontal dipole at 0.3 wavelengths",
         MakeDataset({MakeNode(-0.24, 0, 0.3), MakeNode(0.24, 0, 0.3)}, {MakeWire(1, 2, 21)},
                     {MakeGenerator(1, 0.5)})},
        {"slanted dipole", MakeDataset({MakeNode(-0.2, 0.05, 0.2), MakeNode(0.15, -0.1, 0.5)},
                                       {MakeWire(1, 2, 19)}, {MakeGenerator(1, 0.5)})},
        {"inverted L on the ground",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.12), MakeNode(0.2, 0, 0.12)},
                     {MakeWire(1, 2, 8), MakeWire(2, 3, 12)}, {MakeGenerator(1, 0)})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = OverPerfectGround(c.dataset);
        const double space = HemispherePower(d);
        const Dataset run = Simulated(d);
        EXPECT_NEAR(space / run.results.totalRadiatedPower, 1.0, 1e-3);
        // The solver's own integral of its grid, for the directivity over a finite ground.
        const Dataset five = Simulated(d);
        EXPECT_NEAR(UpperHalfSpacePower(five.options, ComputeMedium(five.options), five.results) /
                        run.results.totalRadiatedPower,
                    1.0, 2e-2);
    }
}

TEST(Ground, FiniteGroundBetweenItsLimits) {
    // A ground that is the medium above it reflects nothing: the finite-ground reactions cancel
    // to the quadrature's accuracy and leave the free-space antenna. A ground conducting far
    // better than sea water reflects as a perfect one. A structure standing at least about a
    // segment length above the ground takes the whole Fresnel-weighted image field by
    // quadrature, whose reactions over the transparent ground vanish to rounding; one reaching
    // lower takes the perfect image's closed forms and the correction, which cancel to the
    // correction's Simpson rule (steps of a quarter of the distance to the image: about 1e-5
    // when the image is a segment length away).
    struct Case {
        const char* name;
        Dataset dataset;
        double transparentTolerance;
    };
    const std::vector<Case> cases = {
        {"dipole and slanted wire at 0.1 wavelengths",
         MakeDataset({MakeNode(-0.25, 0, 0.1), MakeNode(0.25, 0, 0.1), MakeNode(0, 0.1, 0.1),
                      MakeNode(0.05, 0.2, 0.4)},
                     {MakeWire(1, 2, 22), MakeWire(3, 4, 12)}, {MakeGenerator(1, 0.5)}),
         1e-12},
        {"wire sloping down to 1.6 segment lengths",
         MakeDataset({MakeNode(-0.25, 0, 0.3), MakeNode(0.25, 0, 0.06)}, {MakeWire(1, 2, 15)},
                     {MakeGenerator(1, 0.5)}),
         1e-12},
        {"wire sloping down to half a segment length",
         MakeDataset({MakeNode(-0.25, 0, 0.3), MakeNode(0.25, 0, 0.02)}, {MakeWire(1, 2, 15)},
                     {MakeGenerator(1, 0.5)}),
         5e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = c.dataset;
        const mxComplex free = Simulated(d).results.inputImpedance.At(0);
        d.options.groundType = GroundType::Finite;
        d.options.groundPermittivity = 1;
        d.options.groundConductivity = 0;
        const mxComplex transparent = Simulated(d).results.inputImpedance.At(0);
        ExpectRelativelyNear(transparent, free, c.transparentTolerance);
        d.options.groundConductivity = 1e9;
        const mxComplex metal = Simulated(d).results.inputImpedance.At(0);
        d.options.groundType = GroundType::Perfect;
        const mxComplex perfect = Simulated(d).results.inputImpedance.At(0);
        ExpectRelativelyNear(metal, perfect, 1e-3);
        EXPECT_GT((perfect - free).Abs(), 10.0) << "the ground makes a difference";
    }
}

TEST(Ground, PredictedCountsIncludeTheGroundModes) {
    // The run's memory check counts the structure before SEG: one mode more at every node on
    // the ground, none without ground.
    Dataset d =
        MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.25), MakeNode(0.2, 0, 0),
                     MakeNode(0.2, 0, 0.2), MakeNode(0.1, 0.1, 0.3)},
                    {MakeWire(1, 2, 10), MakeWire(3, 4, 7), MakeWire(2, 5, 5), MakeWire(4, 5, 4)},
                    {MakeGenerator(1, 0), MakeGenerator(2, 0.5)});
    d.options.groundType = GroundType::Perfect;
    const Dataset run = Simulated(d);
    const StructureCounts c = PredictStructure(InputOf(d, 50), d.options.wavelength);
    EXPECT_EQ(c.modes, run.results.modeCount);
    EXPECT_EQ(c.segments, run.results.segmentCount);
    EXPECT_EQ(c.points, run.results.pointCount);
    int ground = 0;
    for (int32_t m = 1; m <= run.results.modeCount; ++m) ground += IsGroundMode(run.results, m);
    EXPECT_EQ(ground, 2);
    d.options.groundType = GroundType::None;
    EXPECT_EQ(PredictStructure(InputOf(d, 50), d.options.wavelength).modes,
              run.results.modeCount - 2);
}

TEST(Ground, RefusesStructuresTheGroundCannotTake) {
    struct Case {
        const char* name;
        Dataset dataset;
        GroundType ground;
        const char* message;
    };
    Dataset belowInWavelengths =
        MakeDataset({MakeNode(0, 0, 0.3), MakeNode(0, 0, -0.1), MakeNode(1, 1, -5)},
                    {MakeWire(1, 2, 5)}, {MakeGenerator(1, 0.5)});
    belowInWavelengths.nodes.At(1).zInWavelengths = true;
    Dataset badPermittivity = MakeDataset({MakeNode(0, 0, 0.1), MakeNode(0, 0, 0.6)},
                                          {MakeWire(1, 2, 10)}, {MakeGenerator(1, 0.5)});
    badPermittivity.options.groundPermittivity = 0.5;
    Dataset badConductivity = badPermittivity;
    badConductivity.options.groundPermittivity = 13;
    badConductivity.options.groundConductivity = -1;
    const std::vector<Case> cases = {
        {"node below", belowInWavelengths, GroundType::Perfect,
         "Error! Node 2 lies below the ground (z = -0.1 [m] < 0). Over a ground every node needs z "
         ">= 0.\n"},
        {"node closer than the radius",
         MakeDataset({MakeNode(0, 0, 0.0005), MakeNode(0, 0, 0.3)}, {MakeWire(1, 2, 5)},
                     {MakeGenerator(1, 0.5)}),
         GroundType::Perfect,
         "Error! Node 1 lies 0.0005 [m] above the ground, closer to it than the wire radius 0.001 "
         "[m]. "
         "Put it on the ground (z = 0) or raise it.\n"},
        {"wire in the plane",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.3), MakeNode(0.3, 0, 0)},
                     {MakeWire(1, 2, 5), MakeWire(1, 3, 5)}, {MakeGenerator(1, 0.5)}),
         GroundType::Perfect,
         "Error! Wire 2 lies in the ground plane (both its nodes at z = 0). Raise it above the "
         "ground.\n"},
        {"wire touching a finite ground", Monopole(0.25, 5), GroundType::Finite,
         "Error! Wire 1 touches the ground at Node 1. Only a perfect ground can take a wire's "
         "current; "
         "over a finite ground raise the wire above it.\n"},
        {"permittivity below 1", badPermittivity, GroundType::Finite,
         "Error! The ground's relative permittivity is 0.5. Enter a value from 1 to 1e6.\n"},
        {"negative conductivity", badConductivity, GroundType::Finite,
         "Error! The ground's conductivity is -1 [S/m]. Enter a value from 0 to 1e9 S/m.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = c.dataset;
        d.options.groundType = c.ground;
        RecordingObserver log;
        EXPECT_EQ(Simulate(d, &log), RunOutcome::Aborted);
        EXPECT_EQ(log.LastText(), std::string(c.message) + "Simulation aborted.\n");
        EXPECT_TRUE(d.notSimulated);
        // Without ground the same structure is no error of the ground's.
        if (c.ground == GroundType::Finite &&
            std::string(c.name) != "wire touching a finite ground") {
            Dataset free = c.dataset;
            free.options.groundType = GroundType::None;
            EXPECT_EQ(Simulate(free), RunOutcome::Completed);
        }
    }
}

TEST(Ground, SeriesLoadAtTheBaseAddsItsImpedance) {
    // Circuit identity: a load at the feed point is in series with the generator's gap, which
    // over the ground is the gap between the wire and its image.
    const Dataset plain = Simulated(OverPerfectGround(Monopole(0.25, 10)));
    Dataset loaded = OverPerfectGround(Monopole(0.25, 10));
    loaded.loads.Append(MakeLoad(1, 0, 50, 20e-9));
    loaded = Simulated(loaded);
    const double omega = 2 * kPi * loaded.options.frequencyMHz * 1e6;
    const mxComplex expected = plain.results.inputImpedance.At(0) + mxComplex(50, omega * 20e-9);
    ExpectRelativelyNear(loaded.results.inputImpedance.At(0), expected, 1e-9);
    EXPECT_NEAR(loaded.results.totalDissipatedPower / loaded.results.realInputPower,
                50 / loaded.results.inputImpedance.At(0).re, 1e-9);
}

TEST(Ground, HorizontalDipoleAgainstThePeer) {
    // nec2c on the decks bench/ground_cases writes (dipole-h*.nec: GW 1 21 -0.25 0 h 0.25 0 h
    // 0.001, GE 1, EX 0 1 11 0 1 0, the GN card below, FR 0 1 0 0 299.8 0, RP 0 91 1 1000 0 90 1
    // 0): input impedance, largest gain of the phi = 90 cut and the elevation of that maximum.
    // The peer feeds a segment's middle and we the point between two, which leaves our
    // reactance about 3 ohms below its in free space too.
    struct Case {
        const char* name;  // the deck
        double h;
        GroundType type;
        double permittivity, conductivity;
        mxComplex z;
        double gainDb, elevation;
    };
    const std::vector<Case> cases = {
        {"dipole-h0.25-perfect (GN 1)",
         0.25,
         GroundType::Perfect,
         1,
         0,
         {105.06, 80.836},
         7.51,
         90},
        {"dipole-h0.50-average (GN 0 0 0 0 13 0.005)",
         0.5,
         GroundType::Finite,
         13,
         0.005,
         {80.571, 37.055},
         7.21,
         28},
        {"dipole-h0.25-sea (GN 0 0 0 0 81 5)",
         0.25,
         GroundType::Finite,
         81,
         5,
         {105.26, 76.394},
         7.10,
         75},
        {"dipole-h1.00-sea (GN 0 0 0 0 81 5)",
         1.0,
         GroundType::Finite,
         81,
         5,
         {81.637, 38.598},
         8.19,
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d =
            AtOneMetreWavelength(MakeDataset({MakeNode(-0.25, 0, c.h), MakeNode(0.25, 0, c.h)},
                                             {MakeWire(1, 2, 22)}, {MakeGenerator(1, 0.5)}));
        d.options.groundType = c.type;
        d.options.groundPermittivity = c.permittivity;
        d.options.groundConductivity = c.conductivity;
        d.options.pattern3DStep = 1;
        d.RecomputeDerived();
        d = Simulated(d);
        const SimulationResults& r = d.results;
        EXPECT_NEAR(r.inputImpedance.At(0).re, c.z.re, 0.05 * c.z.re);
        EXPECT_NEAR(r.inputImpedance.At(0).im, c.z.im, 5.0);
        const double rInv = (1.0 / ComputeMedium(d.options).eta).re;
        double best = 0, elevation = 0;
        for (int32_t i = 0; i < r.pattern3DTheta.size; ++i) {
            const double theta = r.pattern3DTheta.At(i);
            if (theta > 90 || (theta > 0 && r.pattern3DPhi.At(i) != 90)) continue;
            const double e = r.pattern3DE.At(i);
            const double gain = 4 * kPi * e * e * rInv / r.realInputPower;
            if (gain > best) {
                best = gain;
                elevation = 90 - theta;
            }
        }
        EXPECT_NEAR(10 * std::log10(best), c.gainDb, 0.3);
        EXPECT_NEAR(elevation, c.elevation, 1.0);
    }
}

// The quarter-wave vertical with four horizontal quarter-wave radials, its base 0.2 wavelength
// above a perfect ground (bench/ground_cases: vertical-radials-h0.2-perfect.nec, GW 1 10 0 0 0.2
// 0 0 0.45 0.001 and four radials of 10 segments, GE 1, EX 0 1 1 0 1 0, GN 1), fed at its base.
// The peer gives 24.51 + j1.40 ohms, but its own far field carries only 0.9582 of its input
// power (the same deck with RP 0 19 73 1001 0 0 5 5: average power gain 1.9164 over the upper
// half-space, where a lossless antenna gives 2), so the resistance its far field implies is
// 24.51 x 0.9582 = 23.48 ohms; ours keeps its power balance and agrees with that.
TEST(Ground, GroundPlaneVerticalAgainstThePeersFarField) {
    const double base = 0.2;
    Dataset d = AtOneMetreWavelength(
        MakeDataset({MakeNode(0, 0, base), MakeNode(0, 0, base + 0.25), MakeNode(0.25, 0, base),
                     MakeNode(0, 0.25, base), MakeNode(-0.25, 0, base), MakeNode(0, -0.25, base)},
                    {MakeWire(1, 2, 10), MakeWire(1, 3, 10), MakeWire(1, 4, 10), MakeWire(1, 5, 10),
                     MakeWire(1, 6, 10)},
                    {MakeGenerator(1, 0)}));
    d.options.groundType = GroundType::Perfect;
    d.RecomputeDerived();
    const double space = HemispherePower(d);
    d = Simulated(d);
    EXPECT_NEAR(space / d.results.totalRadiatedPower, 1.0, 1e-3);
    EXPECT_NEAR(d.results.inputImpedance.At(0).re, 23.48, 0.02 * 23.48);
}

class ThreadCount {
public:
    explicit ThreadCount(const char* n) { setenv("ORBELIX_THREADS", n, 1); }
    ~ThreadCount() { unsetenv("ORBELIX_THREADS"); }
};

mxComplexArray Matrix(const Dataset& d, const char* threads) {
    ThreadCount count(threads);
    SimulationResults r = d.results;
    r.impedanceMatrix.Fill(r.impedanceMatrix.size, mxComplex());
    SGANT(d.options, ComputeMedium(d.options), r);
    return r.impedanceMatrix;
}

TEST(Ground, MatrixFillIsIdenticalWhateverTheThreadCount) {
    for (GroundType ground : {GroundType::Perfect, GroundType::Finite}) {
        SCOPED_TRACE(static_cast<int>(ground));
        // Two dipoles over the ground and, over a perfect ground, a monopole on it.
        Dataset d =
            MakeDataset({MakeNode(0, 0, 0.2), MakeNode(0, 0, 0.7), MakeNode(0.3, 0, 0.3),
                         MakeNode(0.3, 0.4, 0.35), MakeNode(0.8, 0, 0), MakeNode(0.8, 0, 0.25)},
                        {MakeWire(1, 2, 34), MakeWire(3, 4, 25), MakeWire(5, 6, 12)},
                        {MakeGenerator(1, 0.5), MakeGenerator(3, 0)});
        if (ground == GroundType::Finite) {
            d.nodes.At(4).z = 0.05;
            d.generators.At(1).position = 0.5;
            d.options.groundPermittivity = 13;
            d.options.groundConductivity = 0.005;
        }
        d.options.groundType = ground;
        d = Simulated(d);
        ASSERT_GE(d.results.modeCount, 64);
        const mxComplexArray serial = Matrix(d, "1");
        for (const char* threads : {"2", "6"}) {
            const mxComplexArray parallel = Matrix(d, threads);
            ASSERT_EQ(serial.size, parallel.size);
            for (int32_t i = 0; i < serial.size; ++i) {
                ASSERT_EQ(serial.At(i).re, parallel.At(i).re) << threads << " entry " << i;
                ASSERT_EQ(serial.At(i).im, parallel.At(i).im) << threads << " entry " << i;
            }
        }
    }
}

TEST(Ground, FresnelCoefficientsOfLimitingGrounds) {
    // Relative to the perfect ground's image: 1 for a perfect conductor, 0 for a ground that is
    // the upper medium itself, and at normal incidence the textbook (sqrt(eps) - 1) /
    // (sqrt(eps) + 1) for both.
    for (double c : {0.3, 0.8, 1.0}) {
        SCOPED_TRACE(c);
        const FresnelPair perfect = FresnelCoefficients(c, mxComplex(0, -1e18));
        EXPECT_NEAR(perfect.vertical.re, 1.0, 1e-6);
        EXPECT_NEAR(perfect.horizontal.re, 1.0, 1e-6);
        const FresnelPair same = FresnelCoefficients(c, mxComplex(1, 0));
        EXPECT_NEAR(same.vertical.Abs(), 0.0, 1e-15);
        EXPECT_NEAR(same.horizontal.Abs(), 0.0, 1e-15);
    }
    // At grazing incidence the reflected wave cancels the direct one in both polarisations,
    // over any ground that is not a perfect conductor.
    const FresnelPair grazing = FresnelCoefficients(0.0, mxComplex(13, -3));
    EXPECT_NEAR(grazing.vertical.re, -1.0, 1e-15);
    EXPECT_NEAR(grazing.horizontal.re, 1.0, 1e-15);
    const FresnelPair normal = FresnelCoefficients(1.0, mxComplex(9, 0));
    EXPECT_NEAR(normal.vertical.re, 0.5, 1e-15);
    EXPECT_NEAR(normal.horizontal.re, 0.5, 1e-15);
}

}  // namespace
