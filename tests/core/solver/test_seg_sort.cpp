// Segmentation and mode construction on the structures whose numbering users see.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SolverFixtures.h"
#include "solver/SEG.h"

namespace {

// Checks how wires are cut into segments and how segments are paired into modes, by comparing
// whole numbering tables with hand-written ones. The tests build a dataset and pass it to Segment,
// which runs SEG and then SORT on one SimulationResults and returns it for inspection. Point,
// segment and mode numbers stored in the results count from 1, while At() counts from 0, hence the
// offsets of one. The later tests narrow in on junctions, the placing of loads and the direction
// of a mode's current.
std::vector<int> ToVector(const mxIntArray& a) {
    return std::vector<int>(a.data, a.data + a.size);
}

// SEG must come first: the two mode tables are sized from the segmentCount it produces, and SORT
// needs them in place, with four slots of segmentModes per segment. Zero filling matters, since a
// slot no mode takes is expected to read 0.
SimulationResults Segment(const Dataset& d) {
    SimulationResults r;
    SEG(d.nodes, d.wires, d.generators, d.loads, d.options.wavelength, d.options.maxSegmentLength, r);
    r.segmentModeCount.Resize(r.segmentCount, 0);
    r.segmentModes.Resize(4 * r.segmentCount, 0);
    SORT(r.segmentStart, r.segmentEnd, r.pointCount, r.segmentCount, r);
    return r;
}

TEST(Segmentation, DefaultDipoleNumbering) {
    Project p;
    p.ResetToNew();
    SimulationResults r = Segment(p.DatasetAt(0));
    ASSERT_EQ(r.pointCount, 11);
    EXPECT_DOUBLE_EQ(r.pointZ.At(2), 0.0);  // point 3: the generator point
    // Points are numbered by kind, not by position along the wire: the two nodes, then the
    // generator point, then the inner points of each piece in wire order. So points 4 to 7 lie
    // before the generator and 8 to 11 after it.
    const double z[] = {0.25, -0.25, 0, 0.2, 0.15, 0.1, 0.05, -0.05, -0.1, -0.15, -0.2};
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(r.pointZ.At(i), z[i], 1e-15) << "point " << i + 1;
        EXPECT_DOUBLE_EQ(r.pointX.At(i), 0.2);
        EXPECT_DOUBLE_EQ(r.pointY.At(i), 0.1);
    }
    // Read as pairs, these two lists walk the wire: 1-4, 4-5, up to 7-3, then 3-8 and on to 11-2.
    // Segment 6 is the one starting at generator point 3, which is why generatorSegment is 6.
    EXPECT_EQ(ToVector(r.segmentStart), (std::vector<int>{1, 4, 5, 6, 7, 3, 8, 9, 10, 11}));
    EXPECT_EQ(ToVector(r.segmentEnd), (std::vector<int>{4, 5, 6, 7, 3, 8, 9, 10, 11, 2}));
    for (int s = 0; s < 10; ++s) EXPECT_NEAR(r.segmentLength.At(s), 0.05, 1e-15);
    EXPECT_EQ(ToVector(r.wireSegmentCount), (std::vector<int>{10}));
    EXPECT_EQ(ToVector(r.segmentNumber), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ToVector(r.generatorSegment), (std::vector<int>{6}));
    ASSERT_EQ(r.modeCount, 9);
    // Modes are ordered by their middle point C, from 3 to 11. The generator point has the lowest
    // number of the inner points, so mode 1 sits mid-wire, between points 7 and 8, on segments 5
    // and 6.
    EXPECT_EQ(ToVector(r.modePointA), (std::vector<int>{7, 1, 4, 5, 6, 3, 8, 9, 10}));
    EXPECT_EQ(ToVector(r.modePointC), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(ToVector(r.modePointB), (std::vector<int>{8, 5, 6, 7, 3, 9, 10, 11, 2}));
    EXPECT_EQ(ToVector(r.modeSegmentA), (std::vector<int>{5, 1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(ToVector(r.modeSegmentB), (std::vector<int>{6, 2, 3, 4, 5, 7, 8, 9, 10}));
    EXPECT_EQ(ToVector(r.segmentModeCount), (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
    // The slots of segment 5 start at 4 * (5 - 1) = 16.
    EXPECT_EQ(r.segmentModes.At(16), 1);  // segment 5: modes 1 and 5
    EXPECT_EQ(r.segmentModes.At(17), 5);
    EXPECT_EQ(r.segmentModes.At(18), 0);
}

TEST(Segmentation, SegmentCountsAndModes) {
    struct Case {
        const char* name;
        Dataset dataset;
        int segments, modes, points;
        std::vector<int> generatorSegment;
    };
    const double q = 0.25;
    // The expected mode counts follow from the points: one where k segments meet carries k - 1
    // modes. An open chain of 4 segments has 3 inner points and so 3 modes; a free end or an
    // unused node adds none.
    std::vector<Case> cases = {
        {"count 4 without generator keeps 4 whatever the length",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 3)}, {MakeWire(1, 2, 4)}, {}), 4, 3, 5, {}},
        {"count 4.9 truncates to 4",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 3)}, {MakeWire(1, 2, 4.9)}, {}), 4, 3, 5, {}},
        {"count 3 with a centre generator gives 1 + 1",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 1)}, {MakeWire(1, 2, 3)}, {MakeGenerator(1, 0.5)}),
         2, 1, 3, {2}},
        {"generator at position 0 adds no point and drives the first segment",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.5)}, {MakeWire(1, 2)}, {MakeGenerator(1, 0)}),
         10, 9, 11, {1}},
        {"generator at position 1 leaves an empty second piece of one segment",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.5)}, {MakeWire(1, 2)}, {MakeGenerator(1, 1)}),
         11, 10, 12, {11}},
        {"wire length request 0.1 wavelength",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.5)}, {MakeWire(1, 2, 0.1)}, {}), 5, 4, 6, {}},
        {"three wires at one node: two modes there",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, q), MakeNode(q, 0, 0), MakeNode(0, q, 0)},
                     {MakeWire(1, 2, 1), MakeWire(1, 3, 1), MakeWire(1, 4, 1)}, {}),
         3, 2, 4, {}},
        {"closed loop: modes equal segments",
         MakeSquareLoop(0.25, 2), 8, 8, 8, {2}},
        {"a node no wire uses is a point without a mode",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.5), MakeNode(1, 1, 1)}, {MakeWire(1, 2, 2)}, {}),
         2, 1, 4, {}},
    };
    // The index is positional: a case inserted before the loop must move it too. The expected
    // generator segment is cleared along with the generator.
    cases[7].dataset.generators.SetSize(0);  // the loop case counts without its feed split
    cases[7].generatorSegment = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationResults r = Segment(c.dataset);
        EXPECT_EQ(r.segmentCount, c.segments);
        EXPECT_EQ(r.modeCount, c.modes);
        EXPECT_EQ(r.pointCount, c.points);
        EXPECT_EQ(ToVector(r.generatorSegment), c.generatorSegment);
    }
}

TEST(Segmentation, JunctionModesPairConsecutiveSegments) {
    const double q = 0.25;
    Dataset d = MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, q), MakeNode(q, 0, 0), MakeNode(0, q, 0)},
                            {MakeWire(1, 2, 1), MakeWire(1, 3, 1), MakeWire(1, 4, 1)}, {});
    SimulationResults r = Segment(d);
    // Segments 1, 2 and 3 all start at point 1. They are chained as 1|2 and 2|3, so both modes
    // share C = 1 and no 1|3 mode appears.
    EXPECT_EQ(ToVector(r.modeSegmentA), (std::vector<int>{1, 2}));
    EXPECT_EQ(ToVector(r.modeSegmentB), (std::vector<int>{2, 3}));
    EXPECT_EQ(ToVector(r.modePointC), (std::vector<int>{1, 1}));
}

TEST(Segmentation, LoadsActAtTheNearestSegmentStartOfTheirWire) {
    // Wire 1 of 10 segments of 0.05 m; wire 2 a second wire whose loads must stay on it.
    struct Case {
        const char* name;
        int wire;
        double position;
        int segment;
    };
    // Starts on wire 1 lie at 0, 0.1, up to 0.9 of its length, so 0.33 goes to 0.3, segment 4. At
    // 1.0 the start of segment 11 coincides with the load but belongs to wire 2, so segment 10 is
    // expected. Wire 2 has segments 11 to 16, and its middle is the start of 14.
    const std::vector<Case> cases = {
        {"at the generator shares its point", 1, 0.5, 6},
        {"at an inner segment point", 1, 0.2, 3},
        {"between two points goes to the nearer", 1, 0.33, 4},
        {"a tie goes to the earlier segment", 1, 0.25, 3},
        {"at the far end goes to the last start", 1, 1.0, 10},
        {"on the second wire", 2, 0.5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.5), MakeNode(0, 0.3, 0.5)},
                                {MakeWire(1, 2), MakeWire(2, 3, 6)}, {MakeGenerator(1, 0.5)},
                                {MakeLoad(c.wire, c.position, 50)});
        SimulationResults r = Segment(d);
        ASSERT_EQ(r.loadSegment.size, 1);
        EXPECT_EQ(r.loadSegment.At(0), c.segment);
    }
}

TEST(Segmentation, LoadsFindTheNearestStartOnWiresSplitUnevenly) {
    // A wire split by its generator into pieces of different segment lengths: for loads all
    // along it, the chosen start is the nearest one by the rule's own definition (distance of
    // the start from node 1 over the wire's length; ties to the earlier segment), found here
    // by looking at every start.
    Dataset d = MakeDataset({MakeNode(0, 0, 0), MakeNode(0.1, 0.2, 0.9)}, {MakeWire(1, 2, 20)},
                            {MakeGenerator(1, 0.37)});
    // Steps of 1/400 include both wire ends, giving 401 loads; load k keeps index k in
    // loadSegment.
    for (int k = 0; k <= 400; ++k) d.loads.Append(MakeLoad(1, k / 400.0, 1));
    const SimulationResults r = Segment(d);
    ASSERT_EQ(r.loadSegment.size, 401);
    const double len = std::sqrt(0.01 + 0.04 + 0.81);
    for (int k = 0; k <= 400; ++k) {
        int best = 0;
        double bestDistance = HUGE_VAL;
        for (int seg = 1; seg <= r.segmentCount; ++seg) {
            const int p = r.segmentStart.At(seg - 1) - 1;
            // Node 1 is at the origin, so the length of the point's position vector is its
            // distance from node 1.
            const double along =
                std::sqrt(r.pointX.At(p) * r.pointX.At(p) + r.pointY.At(p) * r.pointY.At(p) + r.pointZ.At(p) * r.pointZ.At(p)) / len;
            const double distance = std::fabs(along - k / 400.0);
            // The strict comparison keeps the earlier segment on a tie.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = seg;
            }
        }
        EXPECT_EQ(r.loadSegment.At(k), best) << "load at " << k / 400.0;
    }
}

TEST(Segmentation, ModeOrientationFollowsTheModePath) {
    // Two wires meeting head to head at node 2 run against each other: the second segment of
    // the mode at node 2 points away from C.
    Dataset d = MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.25), MakeNode(0, 0, 0.5)},
                            {MakeWire(1, 2, 1), MakeWire(3, 2, 1)}, {});
    SimulationResults r = Segment(d);
    ASSERT_EQ(r.modeCount, 1);
    ModeEnd a = ModeEndOnSegment(r, 1, 1), b = ModeEndOnSegment(r, 1, 2);
    EXPECT_TRUE(a.atEnd);
    EXPECT_EQ(a.sign, +1);  // 1 -> 2 runs A -> C
    EXPECT_TRUE(b.atEnd);
    EXPECT_EQ(b.sign, -1);  // 3 -> 2 runs against C -> B
    // End indices list all segment starts first, then all segment ends, counting from 0. The end
    // of segment 2 is therefore segmentCount + (2 - 1), here 3.
    EXPECT_EQ(b.endIndex, r.segmentCount + 1);
}

}  // namespace
