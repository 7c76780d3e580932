// The field plane's geometry without a display: the colour map, the values a plane shows (|E|
// in dB or the exposure ratio in dB) with their scale, and the mesh of quads over the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/FieldRequests.h"
#include "solver/Exposure.h"
#include "view/FieldGeometry.h"

namespace {

// A grid of `count` points with E along x of the given rms magnitudes (V/m), H zero.
NearFieldResult FieldOf(const FieldGrid& grid, const std::vector<double>& e) {
    NearFieldResult r;
    r.request.grid = grid;
    for (double v : e) {
        PointField f{};
        f.e.x = mxComplex(v, 0);
        r.fields.push_back(f);
    }
    return r;
}

FieldGrid Grid(int nx, int ny, int nz) {
    FieldGrid g;
    g.origin[0] = 1;
    g.origin[1] = 2;
    g.origin[2] = 3;
    g.count[0] = nx;
    g.count[1] = ny;
    g.count[2] = nz;
    g.step[0] = 0.5;
    g.step[1] = 0.25;
    g.step[2] = 2;
    return g;
}

TEST(FieldColour, RunsThroughTheFiveColoursAndClamps) {
    struct Case {
        const char* name;
        double t;
        FieldColour expected;
    };
    // The map's definition: blue, cyan, green, yellow, red at quarters, linear between.
    const std::vector<Case> cases = {
        {"bottom", 0, {0, 0, 1}},
        {"first quarter", 0.25, {0, 1, 1}},
        {"middle", 0.5, {0, 1, 0}},
        {"third quarter", 0.75, {1, 1, 0}},
        {"top", 1, {1, 0, 0}},
        {"between blue and cyan", 0.125, {0, 0.5f, 1}},
        {"below the scale", -3, {0, 0, 1}},
        {"above the scale", 7, {1, 0, 0}},
        {"not a number", std::nan(""), {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldColour got = FieldColourOf(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-6);
        EXPECT_NEAR(got.g, c.expected.g, 1e-6);
        EXPECT_NEAR(got.b, c.expected.b, 1e-6);
    }
    // Continuous at the pieces' joints.
    for (double joint : {0.25, 0.5, 0.75}) {
        const FieldColour a = FieldColourOf(joint - 1e-9), b = FieldColourOf(joint + 1e-9);
        EXPECT_NEAR(a.r, b.r, 1e-6);
        EXPECT_NEAR(a.g, b.g, 1e-6);
        EXPECT_NEAR(a.b, b.b, 1e-6);
    }
}

TEST(FieldPlane, ValuesOfAPlaneInDecibelsWithAFortyDecibelScale) {
    // An x-z plane (y count 1): 3 x 2 points, |E| 1, 10, 100, 1, 10, 1000 V/m.
    const FieldGrid g = Grid(3, 1, 2);
    const FieldPlaneValues v =
        FieldPlaneValuesOf(FieldOf(g, {1, 10, 100, 1, 10, 1000}), std::nullopt, 14.2, 100);
    ASSERT_EQ(v.db.size(), 6u);
    EXPECT_FALSE(v.isRatio);
    EXPECT_EQ(v.axisA, 0);
    EXPECT_EQ(v.axisB, 2);
    // 20 log10 |E| (exact identities).
    const double expected[] = {0, 20, 40, 0, 20, 60};
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(v.db[k], expected[k], 1e-12);
    EXPECT_NEAR(v.hi, 60, 1e-12);
    EXPECT_NEAR(v.lo, 60 - kFieldScaleSpanDb, 1e-12);
}

TEST(FieldPlane, APointWithoutAFiniteFieldLeavesTheScaleAlone) {
    // A grid point on a wire's axis: an infinite field beside finite ones.
    const FieldGrid g = Grid(2, 2, 1);
    const FieldPlaneValues v =
        FieldPlaneValuesOf(FieldOf(g, {1, HUGE_VAL, 10, 100}), std::nullopt, 14.2, 1);
    ASSERT_EQ(v.db.size(), 4u);
    EXPECT_NEAR(v.hi, 40, 1e-12);  // 20 log10 100
    const FieldPlaneMesh m = FieldPlaneMeshOf(g, v);
    ASSERT_EQ(m.colours.size(), 4u);
    EXPECT_NEAR(m.colours[1].r, 1, 1e-6);  // drawn at the top of the scale
    EXPECT_NEAR(m.colours[1].g, 0, 1e-6);
}

TEST(FieldPlane, RatioToTheLimitWithExposureSettings) {
    const FieldGrid g = Grid(2, 2, 1);
    const NearFieldResult field = FieldOf(g, {1, 2, 4, 8});
    ExposureSettings s;
    s.transmitterPowerW = 100;
    s.mode = TransmitMode::Cw;
    s.limits = LimitSet::FccUncontrolled;
    const double runPower = 50;
    const FieldPlaneValues v = FieldPlaneValuesOf(field, s, 14.2, runPower);
    ASSERT_TRUE(v.isRatio);
    ASSERT_EQ(v.ratio.size(), 4u);
    const ExposureLimit limit = LimitAt(s.limits, 14.2);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // The core's ratio, and 10 log10 of it.
        const double r = ExposureRatio(field.fields[k], runPower, AveragePower(s), limit);
        EXPECT_NEAR(v.ratio[k] / r, 1.0, 1e-12);
        EXPECT_NEAR(v.db[k], 10 * std::log10(r), 1e-9);
    }
    // E up 8 times from the first point to the last: the ratio (a power ratio) 64 times.
    EXPECT_NEAR(v.ratio[3] / v.ratio[0], 64.0, 1e-9);
    // These fields are far below the limit: the scale still reaches 0 dB, the limit.
    ASSERT_LT(v.db[3], 0.0);
    EXPECT_EQ(v.hi, 0.0);
    // Without a run's input power there is no ratio to draw: |E| instead.
    EXPECT_FALSE(FieldPlaneValuesOf(field, s, 14.2, 0).isRatio);
}

TEST(FieldPlane, NothingForGridsThatAreNotPlanes) {
    struct Case {
        const char* name;
        FieldGrid grid;
        size_t fields;
    };
    FieldGrid spherical = Grid(2, 2, 1);
    spherical.kind = FieldGridKind::Spherical;
    const std::vector<Case> cases = {
        {"a point", Grid(1, 1, 1), 1},        {"a line", Grid(4, 1, 1), 4},
        {"a box", Grid(2, 2, 2), 8},          {"a spherical grid", spherical, 4},
        {"fields missing", Grid(2, 2, 1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldPlaneValues v = FieldPlaneValuesOf(
            FieldOf(c.grid, std::vector<double>(c.fields, 1.0)), std::nullopt, 14.2, 1);
        EXPECT_TRUE(v.db.empty());
        EXPECT_TRUE(FieldPlaneMeshOf(c.grid, v).quads.empty());
    }
}

TEST(FieldPlane, MeshQuadsJoinNeighbouringPointsOfThePlane) {
    struct Case {
        const char* name;
        FieldGrid grid;
        int quads;
    };
    const std::vector<Case> cases = {
        {"horizontal plane", Grid(4, 3, 1), 3 * 2},
        {"x-z plane", Grid(3, 1, 4), 2 * 3},
        {"y-z plane", Grid(1, 2, 5), 1 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t n = c.grid.PointCount();
        std::vector<double> e;
        for (int64_t k = 0; k < n; ++k) e.push_back(1.0 + static_cast<double>(k));
        const FieldPlaneValues v = FieldPlaneValuesOf(FieldOf(c.grid, e), std::nullopt, 14.2, 1);
        const FieldPlaneMesh m = FieldPlaneMeshOf(c.grid, v);
        ASSERT_EQ(m.xyz.size(), static_cast<size_t>(3 * n));
        ASSERT_EQ(m.colours.size(), static_cast<size_t>(n));
        ASSERT_EQ(m.quads.size(), static_cast<size_t>(4 * c.quads));
        // Every vertex at its grid point; the largest field at the top of the map.
        for (int64_t k = 0; k < n; ++k) {
            double q[3];
            c.grid.Point(k, q);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.xyz[3 * k + i], q[i], 1e-6);
        }
        EXPECT_NEAR(m.colours.back().r, 1, 1e-6);
        EXPECT_NEAR(m.colours.back().g, 0, 1e-6);
        // Each quad: four distinct points, its sides one step long along one of the plane's
        // axes, so consecutive corners differ along exactly one axis.
        for (size_t k = 0; k < m.quads.size(); k += 4) {
            for (int corner = 0; corner < 4; ++corner) {
                const int a = m.quads[k + corner], b = m.quads[k + (corner + 1) % 4];
                int along = 0;
                for (int i = 0; i < 3; ++i) {
                    const double d = std::fabs(m.xyz[3 * a + i] - m.xyz[3 * b + i]);
                    if (d > 1e-9) {
                        ++along;
                        EXPECT_NEAR(d, c.grid.step[i], 1e-6);
                    }
                }
                EXPECT_EQ(along, 1);
            }
        }
    }
}

TEST(FieldScale, BandsCoverTheBarBottomToTopInTheMapsColours) {
    const std::vector<ScaleBand> bands = FieldScaleBands(8);
    ASSERT_EQ(bands.size(), 8u);
    EXPECT_EQ(bands.front().bottom, 0.0);
    EXPECT_EQ(bands.back().top, 1.0);
    for (size_t k = 1; k < bands.size(); ++k) EXPECT_EQ(bands[k].bottom, bands[k - 1].top);
    EXPECT_NEAR(bands.front().colour.b, 1, 1e-6);  // blue at the bottom
    EXPECT_NEAR(bands.back().colour.r, 1, 1e-6);   // red at the top
}

}  // namespace
