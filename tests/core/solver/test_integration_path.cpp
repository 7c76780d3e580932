// The integrated path (integrationSteps > 0) against the closed forms: the Simpson rule over
// the near field of the source currents converges to the closed-form reactions at bends,
// junctions and loops as the steps grow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverFixtures.h"

namespace {

Dataset At299_8MHz(const Dataset& d) { return AtOneMetreWavelength(d); }

mxComplex InputImpedance(Dataset d, int32_t steps) {
    d.options.integrationSteps = steps;
    return InputImpedanceOf(d);
}

Dataset Bend(double degrees) {
    const double t = degrees * 3.141592653589793 / 180;
    return MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, 0),
                        MakeNode(0.25 * std::sin(t), 0, -0.25 * std::cos(t))},
                       {MakeWire(1, 2, 20), MakeWire(2, 3, 20)}, {MakeGenerator(1, 0.9)});
}

}  // namespace

TEST(IntegrationPath, ConvergesToTheClosedForms) {
    struct Case {
        std::string name;
        Dataset dataset;
    };
    const std::vector<Case> cases = {
        {"square loop, 0.25 m, 81 segments a side", MakeSquareLoop(0.25, 81)},
        {"wire bent by 10 degrees", Bend(10)},
        {"V of 10 degrees", Bend(170)},
        {"T junction", MakeDataset({MakeNode(0, 0, -0.25), MakeNode(0, 0, 0), MakeNode(0, 0, 0.25),
                                    MakeNode(0.2, 0, 0)},
                                   {MakeWire(1, 2, 20), MakeWire(2, 3, 20), MakeWire(2, 4, 20)},
                                   {MakeGenerator(1, 0.5)})},
        {"V of 106 degrees",
         MakeDataset({MakeNode(-0.2, 0, 0.15), MakeNode(0, 0, 0), MakeNode(0.2, 0, 0.15)},
                     {MakeWire(1, 2, 20), MakeWire(2, 3, 20)}, {MakeGenerator(1, 0.99)})},
        {"straight dipole", MakeDipole(0.5, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = At299_8MHz(c.dataset);
        const mxComplex closed = InputImpedance(d, 0);
        double previous = 1e300;
        for (int32_t steps : {8, 32, 128}) {
            SCOPED_TRACE(std::to_string(steps) + " steps");
            const double error = (InputImpedance(d, steps) - closed).Abs() / closed.Abs();
            // A fourth-order rule: each fourfold refinement gains about 256 (measured at 128
            // steps: 2.3e-7 for the 106-degree V, 1e-9 for the others; the straight dipole's
            // collinear pairs keep the closed form and agree exactly).
            EXPECT_LE(error, previous);
            if (steps == 128) {
                EXPECT_LE(error, 0.005);
            }
            previous = error;
        }
    }
}

TEST(IntegrationPath, SquareLoopAgreesWithThePeerCode) {
    // nec2c on the same loop (81 segments a side, the source on the middle segment of the
    // first side): 100.4 - j141.4 Ohm; measured within 1.5 %.
    const mxComplex peer(100.4, -141.4);
    const Dataset d = At299_8MHz(MakeSquareLoop(0.25, 81));
    for (int32_t steps : {0, 8, 64}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        EXPECT_LE((InputImpedance(d, steps) - peer).Abs(), 0.05 * peer.Abs());
    }
}
