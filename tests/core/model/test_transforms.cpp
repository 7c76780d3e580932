// The geometry operations on a dataset: the rotation matrix against exact rotations, move,
// scale and copies with increments on a small dipole, a selection of wires and the nodes they
// share, the height above ground, and the refusals that leave the dataset unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/Transforms.h"

namespace {

constexpr double kTol = 1e-12;

// Two collinear wires sharing node 2 along z, from z = 1 to z = 2, and one more wire from
// node 4 to node 5 off to the side.
Dataset ThreeWires() {
    Dataset d;
    auto node = [&](double x, double y, double z) {
        Node n;
        n.x = x;
        n.y = y;
        n.z = z;
        d.nodes.Append(n);
    };
    node(0, 0, 1);
    node(0, 0, 1.5);
    node(0, 0, 2);
    node(1, 0, 1);
    node(1, 0, 2);
    auto wire = [&](int a, int b, double segments, double radius) {
        Wire w;
        w.node1 = a;
        w.node2 = b;
        w.segments = segments;
        w.radius = radius;
        d.wires.Append(w);
    };
    wire(1, 2, 5, 0.001);
    wire(2, 3, 7, 0.002);
    wire(4, 5, 9, 0);
    Generator g;
    g.wire = 1;
    g.position = 1.0;
    g.voltage = 1;
    d.generators.Append(g);
    return d;
}

void ExpectNode(const Dataset& d, int number, double x, double y, double z) {
    SCOPED_TRACE("node " + std::to_string(number));
    const Node& n = d.nodes.At(number - 1);
    EXPECT_NEAR(n.x, x, kTol);
    EXPECT_NEAR(n.y, y, kTol);
    EXPECT_NEAR(n.z, z, kTol);
}

TEST(Transforms, RotationsTurnTheAxesAsTheRightHandRuleSays) {
    // Exact quarter turns: about x, y carries to z; about y, z carries to x; about z, x
    // carries to y.
    struct Case {
        const char* name;
        double rx, ry, rz;
        Vec3 from, to;
    };
    const std::vector<Case> cases = {
        {"x by 90", 90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {"y by 90", 0, 90, 0, {0, 0, 1}, {1, 0, 0}},
        {"z by 90", 0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        {"z by -90", 0, 0, -90, {1, 0, 0}, {0, -1, 0}},
        // x first, then z: y goes to z about x, and z stays on z about z.
        {"x then z", 90, 0, 90, {0, 1, 0}, {0, 0, 1}},
        // x goes to y about z after staying put about x.
        {"x then z on x", 90, 0, 90, {1, 0, 0}, {0, 1, 0}},
        {"half turn about y", 0, 180, 0, {1, 2, 3}, {-1, 2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryTransform t;
        t.rotateXDeg = c.rx;
        t.rotateYDeg = c.ry;
        t.rotateZDeg = c.rz;
        const Vec3 p = ApplyToPoint(t, c.from);
        EXPECT_NEAR(p.x, c.to.x, kTol);
        EXPECT_NEAR(p.y, c.to.y, kTol);
        EXPECT_NEAR(p.z, c.to.z, kTol);
    }
}

TEST(Transforms, ARotationIsOrthogonalWithDeterminantOne) {
    // R R^T = I and det R = 1 for any angles: lengths and handedness are kept.
    const Rotation r = RotationXYZ(17, -63, 121);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += r.m[i][k] * r.m[j][k];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, kTol);
        }
    const double det = r.m[0][0] * (r.m[1][1] * r.m[2][2] - r.m[1][2] * r.m[2][1]) -
                       r.m[0][1] * (r.m[1][0] * r.m[2][2] - r.m[1][2] * r.m[2][0]) +
                       r.m[0][2] * (r.m[1][0] * r.m[2][1] - r.m[1][1] * r.m[2][0]);
    EXPECT_NEAR(det, 1.0, kTol);
}

TEST(Transforms, MoveAndScaleActOnEveryNodeOfTheDataset) {
    Dataset d = ThreeWires();
    TransformRequest move;
    move.step.shift = {0.5, -1, 10};
    ASSERT_TRUE(ApplyTransform(d, move).ok);
    ExpectNode(d, 1, 0.5, -1, 11);
    ExpectNode(d, 5, 1.5, -1, 12);
    TransformRequest scale;
    scale.step.scale = 2;
    ASSERT_TRUE(ApplyTransform(d, scale).ok);
    ExpectNode(d, 1, 1, -2, 22);
    ExpectNode(d, 3, 1, -2, 24);
    // Elements other than nodes are untouched.
    EXPECT_EQ(d.wires.size, 3);
    EXPECT_EQ(d.generators.size, 1);
}

TEST(Transforms, MovingOneWireMovesTheNodeItSharesAndLeavesOthers) {
    Dataset d = ThreeWires();
    TransformRequest r;
    r.step.shift = {0, 1, 0};
    r.wires = {2};  // nodes 2 and 3; node 2 is wire 1's end too
    ASSERT_TRUE(ApplyTransform(d, r).ok);
    ExpectNode(d, 1, 0, 0, 1);
    ExpectNode(d, 2, 0, 1, 1.5);
    ExpectNode(d, 3, 0, 1, 2);
    ExpectNode(d, 4, 1, 0, 1);
}

TEST(Transforms, CopiesWithIncrementsAppendNodesAndWiresAsTheDeckCardDoes) {
    // Three copies of the whole dataset, each 2 m further along x than the one before: NEC-2's
    // GM with ITS = 0, NRPT = 3 and XS = 2.
    Dataset d = ThreeWires();
    TransformRequest r;
    r.copies = 3;
    r.step.shift = {2, 0, 0};
    ASSERT_TRUE(ApplyTransform(d, r).ok);
    ASSERT_EQ(d.nodes.size, 5 * 4);
    ASSERT_EQ(d.wires.size, 3 * 4);
    for (int copy = 1; copy <= 3; ++copy) {
        SCOPED_TRACE("copy " + std::to_string(copy));
        ExpectNode(d, 5 * copy + 1, 2.0 * copy, 0, 1);
        ExpectNode(d, 5 * copy + 5, 1 + 2.0 * copy, 0, 2);
        for (int w = 0; w < 3; ++w) {
            const Wire& original = d.wires.At(w);
            const Wire& c = d.wires.At(3 * copy + w);
            EXPECT_EQ(c.node1, original.node1 + 5 * copy);
            EXPECT_EQ(c.node2, original.node2 + 5 * copy);
            EXPECT_EQ(c.segments, original.segments);
            EXPECT_EQ(c.radius, original.radius);
        }
    }
    // The copies are passive: the one generator stays on wire 1.
    ASSERT_EQ(d.generators.size, 1);
    EXPECT_EQ(d.generators.At(0).wire, 1);
}

TEST(Transforms, CopiesOfSelectedWiresKeepTheirJointAmongThemselves) {
    // Wires 1 and 2 share node 2; a rotated copy of the pair shares its own copy of it (three
    // new nodes, not four), and leaves wire 3 alone.
    Dataset d = ThreeWires();
    TransformRequest r;
    r.copies = 1;
    r.step.rotateZDeg = 90;
    r.wires = {1, 2};
    ASSERT_TRUE(ApplyTransform(d, r).ok);
    ASSERT_EQ(d.nodes.size, 8);
    ASSERT_EQ(d.wires.size, 5);
    EXPECT_EQ(d.wires.At(3).node2, d.wires.At(4).node1);
    EXPECT_EQ(d.wires.At(3).node1, 6);
    EXPECT_EQ(d.wires.At(4).node2, 8);
}

TEST(Transforms, NodesInWavelengthsAreMovedInMetres) {
    Dataset d = ThreeWires();
    d.options.wavelength = 2.0;
    Node& n = d.nodes.At(0);
    n.x = 0.25;  // 0.5 m
    n.xInWavelengths = true;
    TransformRequest r;
    r.step.rotateZDeg = 90;
    ASSERT_TRUE(ApplyTransform(d, r).ok);
    ExpectNode(d, 1, 0, 0.5, 1);
    EXPECT_FALSE(d.nodes.At(0).xInWavelengths);
}

TEST(Transforms, HeightAboveGroundPutsTheLowestNodeAtTheHeight) {
    Dataset d = ThreeWires();
    ASSERT_TRUE(SetHeightAboveGround(d, 10).ok);
    double lowest = 0;
    ASSERT_TRUE(LowestPoint(d, lowest));
    EXPECT_EQ(lowest, 10.0);  // exact: the lowest nodes are set, not shifted
    ExpectNode(d, 3, 0, 0, 11);
    ExpectNode(d, 2, 0, 0, 10.5);
    // From below ground, and down to the ground itself.
    ASSERT_TRUE(SetHeightAboveGround(d, 0).ok);
    ExpectNode(d, 1, 0, 0, 0);
    ExpectNode(d, 5, 1, 0, 1);
}

TEST(Transforms, RefusalsNameTheFaultAndLeaveTheDatasetUnchanged) {
    struct Case {
        const char* name;
        TransformRequest request;
        const char* message;
    };
    std::vector<Case> cases(5);
    cases[0] = {"zero scale", {}, "The scale factor must be a positive number (0 given)."};
    cases[0].request.step.scale = 0;
    cases[1] = {"infinite angle", {}, "The rotation angles must be finite numbers."};
    cases[1].request.step.rotateYDeg = INFINITY;
    cases[2] = {
        "too many copies", {}, "The number of copies must lie between 0 and 1000 (1001 given)."};
    cases[2].request.copies = 1001;
    cases[3] = {"no such wire", {}, "Wire 4 does not exist (the dataset has 3 wires)."};
    cases[3].request.wires = {1, 4};
    cases[4] = {"NaN shift", {}, "The shift must be given in finite numbers."};
    cases[4].request.step.shift.z = NAN;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = ThreeWires();
        const TransformResult r = ApplyTransform(d, c.request);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(ElementsFingerprint(d), ElementsFingerprint(ThreeWires()));
    }
    Dataset d = ThreeWires();
    const TransformResult below = SetHeightAboveGround(d, -1);
    EXPECT_FALSE(below.ok);
    EXPECT_EQ(below.message,
              "The height above ground must be a number of metres, 0 or more (-1 given).");
    EXPECT_EQ(ElementsFingerprint(d), ElementsFingerprint(ThreeWires()));
    Dataset empty;
    EXPECT_FALSE(SetHeightAboveGround(empty, 1).ok);
}

}  // namespace
