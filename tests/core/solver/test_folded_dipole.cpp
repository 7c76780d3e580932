// Close parallel wires joined at their ends: a folded dipole and a hairpin converge under
// refinement, near the peer code's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SolverFixtures.h"

namespace {

// Wire 1 from (0, 0, -0.24) to (0, 0, 0.24) with segments1 segments, fed in the middle; wire 2
// `spacing` beside it with segments2; a one-segment wire joins the top ends and, for the
// folded dipole, another the bottom ends. Radius 1 mm, 299.8 MHz, c = 2.998e8 m/s.
Dataset ClosePair(double spacing, int segments1, int segments2, bool joinBottom) {
    std::vector<Wire> wires = {MakeWire(1, 2, segments1), MakeWire(3, 4, segments2),
                               MakeWire(2, 4, 1)};
    if (joinBottom) wires.push_back(MakeWire(1, 3, 1));
    Dataset d = MakeDataset({MakeNode(0, 0, -0.24), MakeNode(0, 0, 0.24),
                             MakeNode(spacing, 0, -0.24), MakeNode(spacing, 0, 0.24)},
                            wires, {MakeGenerator(1, 0.5)});
    return AtOneMetreWavelength(d);
}


}  // namespace

TEST(FoldedDipole, ConvergesNearThePeerCode) {
    // Spacings of 3, 5 and 10 radii, 20 to 160 segments a wire. The reference is nec2c's
    // value at 161 segments a wire (the source on segment 81), its finest segmentation with
    // segments no shorter than two radii; nec2c itself still moves by about 1 % a doubling
    // there (3 radii: 291.5 + j96.2, 296.6 + j90.7, 299.9 + j85.1, 303.0 + j81.3 Ohm at 21,
    // 41, 81, 161 segments), and so do we: each doubling here changes Z by at most 1.4 %.
    struct Case {
        double spacingInRadii;
        mxComplex peer;
    };
    const std::vector<Case> cases = {
        {3, {302.97, 81.27}},
        {5, {312.11, 82.914}},
        {10, {327.07, 91.578}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spacingInRadii) + " radii");
        mxComplex previous;
        for (int n : {20, 40, 80, 160}) {
            SCOPED_TRACE(std::to_string(n) + " segments");
            const mxComplex z = InputImpedanceOf(ClosePair(0.001 * c.spacingInRadii, n, n, true));
            if (n > 20) {
                EXPECT_LE((z - previous).Abs(), 0.025 * previous.Abs());
            }
            if (n == 160) {
                EXPECT_LE((z - c.peer).Abs(), 0.05 * c.peer.Abs());  // measured 3.3 %
            }
            previous = z;
        }
    }
}

TEST(FoldedDipole, HairpinResistanceFollowsThePeerCode) {
    // Spacing 3 mm, wire 1 with N + 1 segments, wire 2 with N, the bottom ends open. nec2c
    // (N segments on both wires, the source on the middle one): R = 269.7, 284.0, 287.8 Ohm
    // for N = 11, 41, 81; measured within 3 %. (The resistance fell to 74 Ohm at N = 81 while
    // the parallel wires and the joining wire saw different kernel distances.) nec2c's own
    // reactance falls from 112 to 101 Ohm over these N; ours stays within 15 % of it.
    struct Case {
        int n;
        mxComplex peer;
    };
    const std::vector<Case> cases = {
        {11, {269.71, 112.04}}, {41, {283.96, 104.74}}, {81, {287.78, 101.3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " segments");
        const mxComplex z = InputImpedanceOf(ClosePair(0.003, c.n + 1, c.n, false));
        EXPECT_NEAR(z.re / c.peer.re, 1.0, 0.05);
        EXPECT_NEAR(z.im / c.peer.im, 1.0, 0.15);
    }
}
