// The ground models behind the run's ground: which model each ground type makes, what each one
// refuses (and in which order), and the far-field reflection of each against the textbook
// limits of the Fresnel coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Ground.h"
#include "solver/Medium.h"
#include "solver/ground/GroundModel.h"
#include "solver/ground/PerfectGround.h"
#include "solver/ground/ReflectionCoefficientGround.h"

namespace {

SimulationOptions GroundOptions(GroundType type, double permittivity, double conductivity) {
    SimulationOptions o;
    o.groundType = type;
    o.groundPermittivity = permittivity;
    o.groundConductivity = conductivity;
    return o;
}

std::unique_ptr<GroundModel> ModelOf(const SimulationOptions& o) {
    return MakeGroundModel(o, ComputeMedium(o));
}

TEST(GroundModel, EachGroundTypeMakesItsModelAndNoGroundNone) {
    EXPECT_EQ(ModelOf(GroundOptions(GroundType::None, 1, 0)), nullptr);
    const auto perfect = ModelOf(GroundOptions(GroundType::Perfect, 1, 0));
    EXPECT_NE(dynamic_cast<const PerfectGround*>(perfect.get()), nullptr);
    const auto finite = ModelOf(GroundOptions(GroundType::Finite, 13, 0.005));
    EXPECT_NE(dynamic_cast<const ReflectionCoefficientGround*>(finite.get()), nullptr);
}

TEST(GroundModel, ChecksWhatEachGroundCanTakeInItsOrder) {
    // The perfect ground takes a wire's current where it ends on the plane; the reflection-
    // coefficient ground cannot, and checks its constants before the structure. Both refuse
    // nodes below the plane, and neither looks at a node no wire uses.
    const std::string touching =
        "Error! Wire 1 touches the ground at Node 1. Only a perfect ground can take a wire's "
        "current; over a finite ground raise the wire above it.\n";
    const std::string permittivity =
        "Error! The ground's relative permittivity is 0.5. Enter a value from 1 to 1e6.\n";
    const std::string inPlane =
        "Error! Wire 2 lies in the ground plane (both its nodes at z = 0). Raise it above the "
        "ground.\n";
    const std::string below =
        "Error! Node 2 lies below the ground (z = -0.2 [m] < 0). Over a ground every node needs "
        "z >= 0.\n";
    const Dataset monopole = MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.25)},
                                         {MakeWire(1, 2, 5)}, {MakeGenerator(1, 0)});
    // Wire 1 touches the plane at node 1, wire 2 lies in it: the touching wire comes first.
    const Dataset touchingThenInPlane =
        MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.25), MakeNode(0.3, 0, 0)},
                    {MakeWire(1, 2, 5), MakeWire(1, 3, 5)}, {MakeGenerator(1, 0)});
    const Dataset dipoleBelow = MakeDataset({MakeNode(0, 0, 0.3), MakeNode(0, 0, -0.2)},
                                            {MakeWire(1, 2, 5)}, {MakeGenerator(1, 0.5)});
    const Dataset unusedNodeBelow =
        MakeDataset({MakeNode(0, 0, 0.1), MakeNode(0, 0, 0.6), MakeNode(1, 0, -3)},
                    {MakeWire(1, 2, 5)}, {MakeGenerator(1, 0.5)});
    struct Case {
        const char* name;
        Dataset dataset;
        SimulationOptions options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"monopole on a perfect ground", monopole, GroundOptions(GroundType::Perfect, 1, 0), ""},
        {"monopole on a finite ground", monopole, GroundOptions(GroundType::Finite, 13, 0.005),
         touching},
        {"monopole on a finite ground of a bad permittivity", monopole,
         GroundOptions(GroundType::Finite, 0.5, 0.005), permittivity},
        {"wire in the plane beside a monopole, perfect", touchingThenInPlane,
         GroundOptions(GroundType::Perfect, 1, 0), inPlane},
        {"wire in the plane beside a monopole, finite", touchingThenInPlane,
         GroundOptions(GroundType::Finite, 13, 0.005), touching},
        {"node below a perfect ground", dipoleBelow, GroundOptions(GroundType::Perfect, 1, 0),
         below},
        {"node below a finite ground", dipoleBelow, GroundOptions(GroundType::Finite, 13, 0.005),
         below},
        {"unused node below", unusedNodeBelow, GroundOptions(GroundType::Finite, 13, 0.005), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = ModelOf(c.options);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->CheckInput(c.dataset.nodes, c.dataset.wires, c.options.wavelength),
                  c.message);
    }
}

TEST(GroundModel, FarFieldReflectionMeetsTheFresnelLimits) {
    struct Case {
        const char* name;
        SimulationOptions options;
        double cosTheta;
        mxComplex vertical, horizontal;  // expected
        double tolerance;
    };
    // Relative permittivity 9, lossless: at normal incidence both coefficients are
    // (sqrt(9) - 1) / (sqrt(9) + 1) = 0.5, and the vertical one vanishes at Brewster's angle,
    // cos theta = 1 / sqrt(1 + 9) (textbook optics). At grazing incidence every ground that is
    // not a perfect conductor reflects -1 and 1 relative to the perfect image. A conductivity
    // of 1e9 S/m at 300 MHz is a perfect conductor to 1e-4 (|eps| about 6e10).
    const SimulationOptions glass = GroundOptions(GroundType::Finite, 9, 0);
    const SimulationOptions metal = GroundOptions(GroundType::Finite, 1, 1e9);
    const std::vector<Case> cases = {
        {"normal incidence", glass, 1.0, mxComplex(0.5, 0), mxComplex(0.5, 0), 1e-15},
        {"Brewster's angle", glass, 1 / std::sqrt(10.0), mxComplex(0, 0),
         mxComplex((std::sqrt(8.1) - 1 / std::sqrt(10.0)) / (std::sqrt(8.1) + 1 / std::sqrt(10.0)),
                   0),
         1e-14},
        {"grazing", GroundOptions(GroundType::Finite, 13, 0.005), 0.0, mxComplex(-1, 0),
         mxComplex(1, 0), 1e-15},
        {"good conductor, oblique", metal, 0.4, mxComplex(1, 0), mxComplex(1, 0), 1e-4},
        {"perfect ground, oblique", GroundOptions(GroundType::Perfect, 1, 0), 0.4, mxComplex(1, 0),
         mxComplex(1, 0), 0.0},
        {"perfect ground, grazing", GroundOptions(GroundType::Perfect, 1, 0), 0.0, mxComplex(1, 0),
         mxComplex(1, 0), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = ModelOf(c.options);
        ASSERT_NE(model, nullptr);
        const FresnelPair f = model->FarFieldReflection(c.cosTheta);
        EXPECT_NEAR(f.vertical.re, c.vertical.re, c.tolerance);
        EXPECT_NEAR(f.vertical.im, c.vertical.im, c.tolerance);
        EXPECT_NEAR(f.horizontal.re, c.horizontal.re, c.tolerance);
        EXPECT_NEAR(f.horizontal.im, c.horizontal.im, c.tolerance);
    }
}

}  // namespace
