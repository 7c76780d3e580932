// Blocks of repeated segment pairs computed once per class: the classes follow the geometry
// exactly, and the matrix filled with them is the matrix of every block computed on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "SolverFixtures.h"
#include "solver/BlockReuse.h"
#include "solver/Medium.h"
#include "solver/SEG.h"
#include "solver/Stages.h"

namespace {

// The segments of a run as the fill keys them, and their images in the plane z = 0 (point
// numbers above the real ones off the plane).
std::vector<KeySegment> KeySegmentsOf(const SimulationResults& r, double radius, bool images) {
    std::vector<KeySegment> out(static_cast<size_t>(r.segmentCount));
    for (int32_t s = 0; s < r.segmentCount; ++s) {
        KeySegment& k = out[static_cast<size_t>(s)];
        k.startPoint = r.segmentStart.At(s);
        k.endPoint = r.segmentEnd.At(s);
        k.start = {r.pointX.At(k.startPoint - 1), r.pointY.At(k.startPoint - 1),
                   r.pointZ.At(k.startPoint - 1)};
        k.end = {r.pointX.At(k.endPoint - 1), r.pointY.At(k.endPoint - 1),
                 r.pointZ.At(k.endPoint - 1)};
        k.length = r.segmentLength.At(s);
        k.radius = SegmentRadius(r, s, radius);
        if (images) {
            if (k.start.z != 0) k.startPoint += r.pointCount;
            if (k.end.z != 0) k.endPoint += r.pointCount;
            k.start.z = -k.start.z;
            k.end.z = -k.end.z;
        }
    }
    return out;
}

SimulationResults Segmented(const Dataset& d) {
    SimulationResults r;
    SEG(d.nodes, d.wires, d.generators, d.loads, 1.0, d.options.maxSegmentLength, r);
    return r;
}

int64_t ClassCount(const PairKeys& keys, int32_t n) {
    std::set<std::tuple<int64_t, int64_t, int64_t, int32_t, int32_t, uint32_t>> classes;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const PairKey k = keys.Key(i, j);
            classes.insert(
                {k.offset[0], k.offset[1], k.offset[2], k.sourceShape, k.testShape, k.topology});
        }
    return static_cast<int64_t>(classes.size());
}

// A straight wire along z of the given segments from z0 to z1 (nodes from node1 on).
void AddWire(Dataset& d, double x, double y, double z0, double z1, int segments,
             double radius = 0) {
    d.nodes.Append(MakeNode(x, y, z0));
    d.nodes.Append(MakeNode(x, y, z1));
    Wire w = MakeWire(d.nodes.size - 1, d.nodes.size, segments);
    w.radius = radius;
    d.wires.Append(w);
}

// A row of vertical dipoles; fed at the middle of the first when it has an even segment
// count (a feed point on a segment boundary keeps the segments uniform).
Dataset DipoleRow(int dipoles, int segments, double spacing, double height) {
    Dataset d;
    for (int k = 0; k < dipoles; ++k)
        AddWire(d, spacing * k, 0, height + 0.24, height - 0.24, segments);
    if (segments % 2 == 0) d.generators.Append(MakeGenerator(1, 0.5));
    d.options.wireRadius = 0.001;
    return d;
}

}  // namespace

TEST(BlockReuse, ClassesFollowTheRelativeGeometry) {
    // Counts of distinct relative geometries, from the structure alone: a uniform wire of n
    // segments has one class per offset of two segments along it (2n - 1); m identical
    // parallel dipoles of k segments in a row, one per dipole offset and segment offset
    // ((2m - 1) (2k - 1)); the self pairs and the pairs that share a point have offsets of
    // their own, so the topology adds no class.
    struct Case {
        const char* name;
        Dataset d;
        int64_t classes;
    };
    Dataset wire;
    AddWire(wire, 0.3, -0.2, 5.1, -4.7, 97);  // steps that are no round number in binary
    wire.options.wireRadius = 0.001;
    const std::vector<Case> cases = {
        {"straight wire", wire, 2 * 97 - 1},
        {"row of dipoles", DipoleRow(7, 9, 0.5, 0), (2 * 7 - 1) * (2 * 9 - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimulationResults r = Segmented(c.d);
        const PairKeys keys(KeySegmentsOf(r, c.d.options.wireRadius, false),
                            KeySegmentsOf(r, c.d.options.wireRadius, false));
        EXPECT_TRUE(keys.Worthwhile());
        EXPECT_EQ(keys.SourceShapeCount(), 1);
        EXPECT_EQ(ClassCount(keys, r.segmentCount), c.classes);
    }
}

TEST(BlockReuse, KeysSeparateWhatTheBlocksDependOn) {
    // Pairs alike in everything but one of the things a block depends on fall in different
    // classes: the radius of one segment, a shared point (two collinear segments meeting, and
    // the same two cut apart at the same place), and over ground the pair of a segment
    // touching the ground with its image against the same segment lifted.
    Dataset d;
    AddWire(d, 0, 0, 0, 0.1, 4);         // segments 0-3, touching the ground
    AddWire(d, 1, 0, 0, 0.1, 4, 0.002);  // 4-7: another radius
    AddWire(d, 2, 0, 0, 0.05, 2);        // 8, 9: two segments meeting at z = 0.025
    AddWire(d, 2, 0, 0.05, 0.1, 2);      // 10, 11: apart from 9 at z = 0.05 (nodes unjoined)
    d.options.wireRadius = 0.001;
    const SimulationResults r = Segmented(d);
    ASSERT_EQ(r.segmentCount, 12);
    const std::vector<KeySegment> real = KeySegmentsOf(r, 0.001, false);
    const PairKeys keys(real, real);
    // Same shape, same offset (one segment up), different radius.
    EXPECT_EQ(keys.Key(0, 1).offset[2], keys.Key(4, 5).offset[2]);
    EXPECT_FALSE(keys.Key(0, 1) == keys.Key(4, 5));
    EXPECT_TRUE(keys.Key(0, 1) == keys.Key(1, 2));
    // 8 -> 9 share a point number; 9 -> 10 touch at the same offset without sharing one.
    EXPECT_TRUE(keys.Key(0, 1) == keys.Key(8, 9));
    EXPECT_FALSE(keys.Key(9, 10) == keys.Key(8, 9));
    // A run refuses unjoined coincident nodes, so in a matrix a shared point always comes
    // with its own offsets; the keys tell the two apart all the same.
    // Images: segment 0 meets its image at the ground, segment 1 (one up) does not; the pair
    // of 1 with the image of 0 and of 2 with the image of 1 differ by their offset's z.
    const PairKeys images(real, KeySegmentsOf(r, 0.001, true));
    EXPECT_NE(images.Key(0, 0).topology & 15u, 0u);
    EXPECT_EQ(images.Key(1, 1).topology & 15u, 0u);
    EXPECT_FALSE(images.Key(1, 0) == images.Key(2, 1));
    // Horizontal translation keeps the image pair's class.
    EXPECT_TRUE(images.Key(9, 8) == images.Key(1, 0));
}

TEST(BlockReuse, AStructureWithoutRepeatedShapesSkipsTheKeys) {
    // A helix of 4 segments a turn repeats its segment shapes every turn; a jittered spiral
    // has none in common.
    auto spiral = [](int segments, double jitter) {
        Dataset d;
        uint64_t state = 12345;
        for (int k = 0; k <= segments; ++k) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
            const double a = 1.5707963267948966 * k, rho = 0.1 * (1 + jitter * u);
            d.nodes.Append(MakeNode(rho * std::cos(a), rho * std::sin(a), 0.02 * k));
        }
        for (int k = 0; k < segments; ++k) d.wires.Append(MakeWire(k + 1, k + 2, 1));
        d.options.wireRadius = 0.001;
        return d;
    };
    const SimulationResults helix = Segmented(spiral(40, 0)), jittered = Segmented(spiral(40, 0.2));
    const PairKeys regular(KeySegmentsOf(helix, 0.001, false), KeySegmentsOf(helix, 0.001, false));
    const PairKeys irregular(KeySegmentsOf(jittered, 0.001, false),
                             KeySegmentsOf(jittered, 0.001, false));
    EXPECT_EQ(regular.SourceShapeCount(), 4);
    EXPECT_TRUE(regular.Worthwhile());
    EXPECT_EQ(irregular.SourceShapeCount(), 40);
    EXPECT_FALSE(irregular.Worthwhile());
    EXPECT_EQ(ClassCount(irregular, 40), 40 * 40);
}

TEST(BlockReuse, ClassTableFindsWhatItHolds) {
    BlockClasses classes(3000);
    PairKey k;
    std::vector<int32_t> index;
    for (int32_t c = 0; c < 3000; ++c) {
        k.offset[0] = c * 7919;
        k.offset[2] = -c;
        k.topology = static_cast<uint32_t>(c % 3);
        ASSERT_EQ(classes.Find(k, k.Hash()), -1);
        index.push_back(classes.Insert(k, k.Hash()));
        classes.Block(index.back())(1, 2) = mxComplex(c, -c);
    }
    EXPECT_TRUE(classes.Full());
    for (int32_t c = 0; c < 3000; ++c) {
        k.offset[0] = c * 7919;
        k.offset[2] = -c;
        k.topology = static_cast<uint32_t>(c % 3);
        const int32_t found = classes.Find(k, k.Hash());
        ASSERT_EQ(found, index[static_cast<size_t>(c)]);
        EXPECT_EQ(classes.Block(found)(1, 2), mxComplex(c, -c));
    }
}

namespace {

mxComplexArray Fill(const Dataset& d, const char* threads, const char* reuse) {
    ScopedEnvironment t("ORBELIX_THREADS", threads), b("ORBELIX_BLOCK_REUSE", reuse);
    SimulationResults r = d.results;
    r.impedanceMatrix.Fill(r.impedanceMatrix.size, mxComplex());
    SGANT(d.options, ComputeMedium(d.options), r);
    return r.impedanceMatrix;
}

}  // namespace

TEST(BlockReuse, MatrixEqualsTheMatrixOfEveryBlockComputed) {
    // The reused block of a class differs from a pair's own only by the rounding of the
    // absolute coordinates: the matrices agree to 1e-12 of their largest element. And the
    // reuse does not depend on the thread count: 1 and 6 threads give the same bits.
    struct Case {
        const char* name;
        Dataset d;
    };
    std::vector<Case> cases;
    {
        Dataset wire;
        AddWire(wire, 0.1, 0.2, -1.3, 1.37, 61);
        wire.generators.Append(MakeGenerator(1, 0.5));
        wire.options.wireRadius = 0.001;
        cases.push_back({"straight wire", wire});
        wire.options.integrationSteps = 4;
        wire.options.wireConductivity = 58;
        cases.push_back({"lossy wire, Simpson rule", wire});
    }
    cases.push_back({"row of dipoles", DipoleRow(6, 12, 0.31, 0)});
    {
        Dataset grid;
        for (int k = 0; k < 9; ++k) AddWire(grid, 0.4 * (k % 3), 0.4 * (k / 3), 0.6, 0.15, 9);
        grid.generators.Append(MakeGenerator(5, 0.5));
        grid.options.wireRadius = 0.002;
        cases.push_back(
            {"grid of dipoles over a perfect ground", OverGround(grid, GroundType::Perfect)});
        cases.push_back(
            {"grid of dipoles over a finite ground", OverGround(grid, GroundType::Finite)});
    }
    {
        // Monopoles on the ground: segments meeting their images there.
        Dataset mono;
        for (int k = 0; k < 4; ++k) AddWire(mono, 0.3 * k, 0.1, 0, 0.25, 12);
        mono.generators.Append(MakeGenerator(1, 0));
        mono.options.wireRadius = 0.001;
        mono.options.groundType = GroundType::Perfect;
        cases.push_back({"monopoles on a perfect ground", mono});
    }
    {
        // Dipoles whose halves have different radii: every block the mean of its two sides.
        Dataset stepped;
        for (int k = 0; k < 4; ++k) {
            AddWire(stepped, 0.35 * k, 0, -0.24, 0, 8, 0.001);
            stepped.nodes.Append(MakeNode(0.35 * k, 0, 0.24));
            Wire w = MakeWire(stepped.nodes.size - 1, stepped.nodes.size, 8);
            w.radius = 0.003;
            stepped.wires.Append(w);
        }
        stepped.generators.Append(MakeGenerator(2, 0));
        stepped.options.wireRadius = 0.001;
        cases.push_back({"stepped-radius dipoles", stepped});
        stepped.options.groundType = GroundType::Perfect;
        for (int32_t i = 0; i < stepped.nodes.size; ++i) stepped.nodes.At(i).z += 0.4;
        cases.push_back({"stepped-radius dipoles over a perfect ground", stepped});
    }
    {
        // Electrically small: the radiation parts by quadrature.
        Dataset small = DipoleRow(3, 12, 0.01, 0);
        for (int32_t i = 0; i < small.nodes.size; ++i) small.nodes.At(i).z *= 0.1;
        cases.push_back({"small dipoles, radiation by quadrature", small});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingObserver log;
        ASSERT_EQ(Simulate(c.d, &log), RunOutcome::Completed) << log.LastText();
        const SimulationResults& r = c.d.results;
        // The classes are in use: fewer than a quarter of the pairs.
        const PairKeys keys(KeySegmentsOf(r, c.d.options.wireRadius, false),
                            KeySegmentsOf(r, c.d.options.wireRadius, false));
        ASSERT_TRUE(keys.Worthwhile());
        EXPECT_LT(4 * ClassCount(keys, r.segmentCount), int64_t{r.segmentCount} * r.segmentCount);

        const mxComplexArray own = Fill(c.d, "1", "0"), reused = Fill(c.d, "1", "");
        const mxComplexArray parallel = Fill(c.d, "6", "");
        ASSERT_EQ(own.size, reused.size);
        double largest = 0, difference = 0;
        for (int32_t i = 0; i < own.size; ++i) {
            largest = std::max(largest, own.At(i).Abs());
            difference = std::max(difference, (own.At(i) - reused.At(i)).Abs());
        }
        ASSERT_GT(largest, 0.0);
        EXPECT_LE(difference / largest, 1e-12);
        for (int32_t i = 0; i < own.size; ++i)
            ASSERT_EQ(reused.At(i), parallel.At(i)) << "entry " << i;
        // A table that fills early: the pairs of the classes beyond it take their own blocks,
        // the same ones whatever the thread count.
        const mxComplexArray fewSerial = Fill(c.d, "1", "40");
        for (const char* threads : {"2", "6"}) {
            const mxComplexArray few = Fill(c.d, threads, "40");
            double fewDifference = 0;
            for (int32_t i = 0; i < own.size; ++i) {
                ASSERT_EQ(fewSerial.At(i), few.At(i)) << threads << " threads, entry " << i;
                fewDifference = std::max(fewDifference, (own.At(i) - few.At(i)).Abs());
            }
            EXPECT_LE(fewDifference / largest, 1e-12);
        }
    }
}
