// The geometry of the sweep charts and of the Smith chart, without a display: tick choice on
// linear and logarithmic axes, axis ranges and clamping, the data-to-pixel mapping, the Smith
// mapping of known loads and its grid lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "view/ChartGeometry.h"
#include "view/SmithGeometry.h"
#include "view/SweepCharts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(ChartGeometryTest, LinearTicksTakeTheSmallestOneTwoFiveSpacing) {
    struct Case {
        const char* name;
        double lo, hi;
        int maxTicks;
        std::vector<double> values;
        std::vector<std::string> labels;
    };
    // Expected by hand: the spacing is the smallest of 1, 2, 5 x 10^k leaving at most maxTicks
    // multiples of it inside [lo, hi].
    const std::vector<Case> cases = {
        {"unit decade", 0, 10, 6, {0, 2, 4, 6, 8, 10}, {"0", "2", "4", "6", "8", "10"}},
        {"band around 300 MHz", 250, 350, 6, {260, 280, 300, 320, 340}, {}},
        {"negative to positive",
         -0.3,
         0.7,
         6,
         {-0.2, 0, 0.2, 0.4, 0.6},
         {"-0.2", "0", "0.2", "0.4", "0.6"}},
        {"fine spacing", 1.0, 1.001, 3, {1.0, 1.0005, 1.001}, {"1.0000", "1.0005", "1.0010"}},
        {"reactance", -412, 95, 8, {-400, -300, -200, -100, 0}, {}},
        {"no width", 5, 5, 6, {5}, {"5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisTicks t = LinearTicks(c.lo, c.hi, c.maxTicks);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(t.values[i], c.values[i], 1e-9 * (1 + std::fabs(c.values[i])));
        if (!c.labels.empty()) {
            EXPECT_EQ(t.labels, c.labels);
        }
        EXPECT_LE(static_cast<int>(t.values.size()), c.maxTicks);
    }
}

TEST(ChartGeometryTest, LogTicksUseOneTwoFiveOrWholeDecades) {
    struct Case {
        const char* name;
        double lo, hi;
        int maxTicks;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"VSWR 1 to 10", 1, 10, 8, {1, 2, 5, 10}},
        {"VSWR 1 to 100, room for all", 1, 100, 8, {1, 2, 5, 10, 20, 50, 100}},
        {"many decades", 1, 1e6, 4, {1, 100, 1e4, 1e6}},
        {"inside one decade", 1.5, 4, 8, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisTicks t = LogTicks(c.lo, c.hi, c.maxTicks);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(t.values[i], c.values[i], 1e-9 * c.values[i]);
    }
    EXPECT_EQ(LogTicks(1, 10, 8).labels, (std::vector<std::string>{"1", "2", "5", "10"}));
    EXPECT_TRUE(LogTicks(0, 10, 8).values.empty());
}

TEST(ChartGeometryTest, RangesWidenToTicksAndClamp) {
    AxisRange r = NiceRange(1.2, 9.3, false, 6);
    EXPECT_DOUBLE_EQ(r.lo, 0);
    EXPECT_DOUBLE_EQ(r.hi, 10);
    r = NiceRange(1.3, 7.0, true, 8);
    EXPECT_DOUBLE_EQ(r.lo, 1);
    EXPECT_DOUBLE_EQ(r.hi, 10);
    r = NiceRange(1.04, 31.0, true, 8);
    EXPECT_DOUBLE_EQ(r.lo, 1);
    EXPECT_DOUBLE_EQ(r.hi, 50);
    r = NiceRange(3, 3, false, 6);  // one value: a range around it
    EXPECT_LT(r.lo, 3);
    EXPECT_GT(r.hi, 3);
    // Values that differ only by rounding count as one value, and their ticks are few.
    r = NiceRange(100 - 1e-12, 100 + 1e-12, false, 8);
    EXPECT_LE(r.lo, 90);
    EXPECT_GE(r.hi, 110);
    EXPECT_LE(LinearTicks(r.lo, r.hi, 8).values.size(), 8u);
    EXPECT_LE(LinearTicks(1e17, 1e17 + 64, 5).values.size(), 5u);

    // A VSWR curve reaching 300 shown clamped to 1..10.
    r = ClampRange(NiceRange(1.05, 300, true, 8), 1, 10);
    EXPECT_DOUBLE_EQ(r.lo, 1);
    EXPECT_DOUBLE_EQ(r.hi, 10);
    r = ClampRange({2, 5}, 1, 10);  // inside the clamp: unchanged
    EXPECT_DOUBLE_EQ(r.lo, 2);
    EXPECT_DOUBLE_EQ(r.hi, 5);
    r = ClampRange({20, 50}, 1, 10);  // wholly outside: the clamp
    EXPECT_DOUBLE_EQ(r.lo, 1);
    EXPECT_DOUBLE_EQ(r.hi, 10);
    r = ClampRange({0, 50}, -kInf, 10);  // one bound only
    EXPECT_DOUBLE_EQ(r.lo, 0);
    EXPECT_DOUBLE_EQ(r.hi, 10);
}

TEST(ChartGeometryTest, AxesMapBothWays) {
    const ChartAxis linear{250, 350, false, 60, 860};
    EXPECT_DOUBLE_EQ(linear.ToPixel(250), 60);
    EXPECT_DOUBLE_EQ(linear.ToPixel(300), 460);
    EXPECT_DOUBLE_EQ(linear.ToPixel(350), 860);
    EXPECT_NEAR(linear.FromPixel(linear.ToPixel(287.5)), 287.5, 1e-9);
    // y up: the larger value at the smaller pixel.
    const ChartAxis up{-100, 100, false, 400, 0};
    EXPECT_DOUBLE_EQ(up.ToPixel(0), 200);
    EXPECT_DOUBLE_EQ(up.ToPixel(100), 0);
    // On a log axis the geometric mean is half-way: sqrt(1 * 100) = 10.
    const ChartAxis log{1, 100, true, 300, 100};
    EXPECT_NEAR(log.ToPixel(10), 200, 1e-9);
    EXPECT_NEAR(log.ToPixel(2), 300 - 200 * std::log10(2.0) / 2, 1e-9);
    EXPECT_NEAR(log.FromPixel(200), 10, 1e-9);
}

TEST(ChartGeometryTest, NearestPointAndZeroCrossing) {
    const std::vector<double> f{250, 275, 300, 325, 350};
    EXPECT_EQ(NearestIndex(f, 249), 0);
    EXPECT_EQ(NearestIndex(f, 290), 2);
    EXPECT_EQ(NearestIndex(f, 287.5), 1);  // a tie takes the lower index
    EXPECT_EQ(NearestIndex(f, 1e9), 4);
    EXPECT_EQ(NearestIndex({}, 1), -1);

    double at = 0;
    ASSERT_TRUE(FirstZeroCrossing(f, {-40, -20, -10, 30, 60}, at));
    EXPECT_NEAR(at, 300 + 25 * 10.0 / 40.0, 1e-9);  // linear between (300, -10) and (325, 30)
    EXPECT_FALSE(FirstZeroCrossing(f, {1, 2, 3, 4, 5}, at));
}

TEST(SmithGeometryTest, KnownLoadsLandWhereTheChartPutsThem) {
    const SmithFrame frame{400, 300, 250};
    const double z0 = 50;
    struct Case {
        const char* name;
        mxComplex z;
        double x, y;  // expected pixel
    };
    // Gamma = (Z - Z0)/(Z + Z0): 0 for Z0, -1 for a short, +1 for an open; j Z0 gives +j.
    const std::vector<Case> cases = {
        {"matched load at the centre", {50, 0}, 400, 300},
        {"short at the left", {0, 0}, 150, 300},
        {"open at the right", {kInf, 0}, 650, 300},
        {"j Z0 at the top", {0, 50}, 400, 50},
        {"-j Z0 at the bottom", {0, -50}, 400, 550},
        {"2 Z0 on the VSWR-2 circle, right", {100, 0}, 400 + 250.0 / 3, 300},
        {"Z0/2 on the VSWR-2 circle, left", {25, 0}, 400 - 250.0 / 3, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartPoint p = frame.ToPixel(ReflectionOf(c.z, z0));
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
    // Any impedance with |Gamma| = 1/3 lies on the VSWR-2 circle: Z = Z0 (1+G)/(1-G).
    for (double angle : {0.3, 1.7, 2.9, -2.2}) {
        SCOPED_TRACE(angle);
        const mxComplex g{std::cos(angle) / 3, std::sin(angle) / 3};
        const mxComplex z = ImpedanceOf(g, z0);
        const mxComplex back = ReflectionOf(z, z0);
        EXPECT_NEAR(back.re, g.re, 1e-12);
        EXPECT_NEAR(back.im, g.im, 1e-12);
        EXPECT_NEAR(VswrOfReflection(back.Abs()), 2.0, 1e-12);
        const ChartPoint p = frame.ToPixel(back);
        EXPECT_NEAR(std::hypot(p.x - 400, p.y - 300), 250.0 / 3, 1e-9);
    }
    EXPECT_NEAR(ReturnLossDbOfReflection(1.0 / 3), 20 * std::log10(3.0), 1e-12);
    const mxComplex back = frame.FromPixel(150, 300);
    EXPECT_NEAR(back.re, -1, 1e-12);
    EXPECT_NEAR(back.im, 0, 1e-12);
}

TEST(SmithGeometryTest, GridLinesHoldTheirResistanceOrReactance) {
    const double z0 = 50;
    for (bool admittance : {false, true}) {
        SCOPED_TRACE(admittance ? "admittance" : "impedance");
        const std::vector<SmithGridLine> grid = SmithGrid(admittance, 64);
        int resistance = 0, reactance = 0;
        for (const SmithGridLine& line : grid) {
            ASSERT_FALSE(line.points.empty());
            for (const mxComplex& g : line.points) {
                ASSERT_LE(g.Abs(), 1.0 + 1e-9);
                if (g.Abs() > 1 - 1e-6 && std::fabs(g.re - (line.admittance ? -1 : 1)) < 1e-6)
                    continue;  // the open end
                // On the admittance lines the same holds for Y/Y0 = Z0/Z, i.e. Gamma -> -Gamma.
                const mxComplex gz = line.admittance ? mxComplex{-g.re, -g.im} : g;
                const mxComplex z = ImpedanceOf(gz, z0);
                if (line.kind == SmithGridLine::Kind::Resistance) {
                    EXPECT_NEAR(z.re / z0, line.value, 1e-6 * (1 + z.Abs() / z0));
                }
                if (line.kind == SmithGridLine::Kind::Reactance) {
                    EXPECT_NEAR(z.im / z0, line.value, 1e-6 * (1 + z.Abs() / z0));
                    EXPECT_GE(z.re, -1e-6 * z0);
                }
            }
            if (line.kind == SmithGridLine::Kind::Resistance) ++resistance;
            if (line.kind == SmithGridLine::Kind::Reactance) {
                ++reactance;
                // A reactance arc runs from the rim (r = 0) to the open end.
                EXPECT_NEAR(line.points.front().Abs(), 1.0, 1e-9);
                EXPECT_NEAR(line.points.back().Abs(), 1.0, 1e-9);
            }
        }
        const int n = static_cast<int>(SmithGridValues().size()) * (admittance ? 2 : 1);
        EXPECT_EQ(resistance, n);
        EXPECT_EQ(reactance, 2 * n);
    }
    // A circle wholly outside the unit circle has no arc inside.
    EXPECT_TRUE(ArcInsideUnitCircle({{3, 0}, 1}, 16).empty());
}

TEST(SweepChartsTest, CurvesFollowTheFiguresAndSkipWhatIsNotFinite) {
    SweepData data;
    data.ports = 1;
    for (double f : {290.0, 300.0, 310.0}) {
        SweepPoint p;
        p.frequencyMHz = f;
        p.inputImpedance = {{70 + (f - 300) * 0.5, (f - 300) * 4}};
        p.vswr = {f == 310 ? std::numeric_limits<double>::infinity() : 1.5};
        p.returnLossDb = {14};
        p.gain = 1.64;
        p.directivity = 1.64;
        data.points.push_back(p);
    }
    const std::vector<ChartCurve> rx = CurvesOf(SweepChart::ResistanceReactance, data, "D", 3);
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0].name, "D: R");
    EXPECT_EQ(rx[1].name, "D: X");
    EXPECT_TRUE(rx[1].dashed);
    EXPECT_EQ(rx[1].datasetSlot, 3);
    EXPECT_EQ(rx[1].value, (std::vector<double>{-40, 0, 40}));
    const std::vector<ChartCurve> vswr = CurvesOf(SweepChart::Vswr, data, "D", 0);
    ASSERT_EQ(vswr.size(), 1u);
    EXPECT_EQ(vswr[0].pointIndex, (std::vector<int>{0, 1}));  // the infinite VSWR left out
    const std::vector<ChartCurve> gain = CurvesOf(SweepChart::GainDirectivity, data, "D", 0);
    ASSERT_EQ(gain.size(), 2u);
    EXPECT_NEAR(gain[0].value[0], 10 * std::log10(1.64), 1e-12);
    EXPECT_NE(PointReadout(data.points[1], 0).find("f = 300 MHz"), std::string::npos);
}

// The readouts print each figure to its shown precision: what lies below it is the solve's
// rounding noise and reads as zero, without a sign; figures above it are shown as they are.
TEST(SweepChartsTest, ReadoutsRoundToThePrecisionTheyShow) {
    struct Case {
        const char* name;
        std::function<void(SweepPoint&)> change;
        std::string expected;  // a part of the readout
    };
    const std::vector<Case> cases = {
        {"a symmetric pattern's front-to-back ratio",
         [](SweepPoint& p) { p.frontToBackDb = -9.64e-16; }, "F/B = 0.00 dB"},
        {"a real front-to-back ratio", [](SweepPoint& p) { p.frontToBackDb = 12.3456; },
         "F/B = 12.35 dB"},
        {"a resonant input's reactance",
         [](SweepPoint& p) {
             p.inputImpedance = {{73.13, 3e-14}};
         },
         "Z = 73.13 + j0 ohm"},
        {"a negative reactance below the shown digits",
         [](SweepPoint& p) {
             p.inputImpedance = {{73.13, -4e-3}};
         },
         "Z = 73.13 + j0 ohm"},
        {"a small reactance within them",
         [](SweepPoint& p) {
             p.inputImpedance = {{73.13, -0.02}};
         },
         "Z = 73.13 - j0.02 ohm"},
        {"a reflection's angle of minus zero",
         [](SweepPoint& p) {
             p.reflection = {{0.5, -1e-17}};
         },
         "Gamma = 0.5000 at 0.0 deg"},
        {"a full reflection's return loss", [](SweepPoint& p) { p.returnLossDb = {-1e-16}; },
         "RL = 0.00 dB"},
        // 10 log10(1.64) = 2.148 dBi, the half-wave dipole's gain.
        {"the gain in dBi", [](SweepPoint& p) { p.gain = 1.64; }, "gain = 2.15 dBi"},
        {"the directivity in dBi", [](SweepPoint& p) { p.directivity = 1.64; }, "D = 2.15 dBi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepPoint p;
        p.frequencyMHz = 300;
        p.inputImpedance = {{73.13, 42.5}};
        p.reflection = {{0.3, 0.2}};
        p.vswr = {1.9};
        p.returnLossDb = {10.5};
        p.gain = p.directivity = 1.0;
        p.efficiency = 100;
        c.change(p);
        const std::string text = PointReadout(p, 0);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(text.find("e-"), std::string::npos) << text;
    }
}

TEST(SweepChartsTest, SummaryFindsResonanceAndTheTwoToOneBand) {
    struct Case {
        const char* name;
        std::vector<double> vswr, reactance;
        bool hasBand, openLo, openHi;
        double lo, hi, resonance;
    };
    // Frequencies 100..105 MHz; the crossings interpolated by hand: VSWR 2.5 -> 1.5 between
    // 101 and 102 gives 101.5; 1.8 -> 2.6 between 104 and 105 gives 104.25; X -30 -> 10
    // between 101 and 102 gives 101.75.
    const std::vector<Case> cases = {
        {"band inside",
         {3, 2.5, 1.5, 1.2, 1.8, 2.6},
         {-50, -30, 10, 20, 30, 40},
         true,
         false,
         false,
         101.5,
         104.25,
         101.75},
        {"band open below",
         {1.5, 1.6, 1.9, 2.2, 3, 4},
         {-50, -30, 10, 20, 30, 40},
         true,
         true,
         false,
         100,
         102 + 0.1 / 0.3,
         101.75},
        {"never matched",
         {3, 2.5, 2.2, 2.1, 2.4, 2.6},
         {5, 6, 7, 8, 9, 10},
         false,
         false,
         false,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepData data;
        data.ports = 1;
        for (size_t i = 0; i < c.vswr.size(); ++i) {
            SweepPoint p;
            p.frequencyMHz = 100.0 + static_cast<double>(i);
            p.inputImpedance = {{50, c.reactance[i]}};
            p.vswr = {c.vswr[i]};
            data.points.push_back(p);
        }
        const SweepSummary s = SummaryOf(data, 0, 2.0);
        EXPECT_EQ(s.hasBand, c.hasBand);
        EXPECT_EQ(s.openLo, c.openLo);
        EXPECT_EQ(s.openHi, c.openHi);
        if (c.hasBand) {
            EXPECT_NEAR(s.bandLoMHz, c.lo, 1e-9);
            EXPECT_NEAR(s.bandHiMHz, c.hi, 1e-9);
        }
        EXPECT_EQ(s.hasResonance, c.resonance > 0);
        if (c.resonance > 0) {
            EXPECT_NEAR(s.resonanceMHz, c.resonance, 1e-9);
        }
        EXPECT_TRUE(s.hasMinimum);
    }
}

TEST(SweepChartsTest, LayoutKeepsAMeaningfulValueSpan) {
    // A symmetric dipole's front-to-back is 0 dB up to rounding (1e-15 dB): the axis spans at
    // least 1 dB around it instead of magnifying the rounding.
    ChartScene scene;
    scene.chart = SweepChart::FrontToBack;
    ChartCurve c;
    c.frequencyMHz = {100, 200, 300};
    c.value = {-3e-15, 4e-15, 1e-15};
    scene.curves.push_back(c);
    const ChartLayout l = LayoutChart(scene, 700, 420);
    EXPECT_FALSE(l.empty);
    EXPECT_GE(l.y.hi - l.y.lo, 1.0);
    EXPECT_LE(l.y.lo, -0.5);
    EXPECT_GE(l.y.hi, 0.5);
    EXPECT_DOUBLE_EQ(l.x.lo, 100);  // the frequency axis spans the sweep exactly
    EXPECT_DOUBLE_EQ(l.x.hi, 300);
    EXPECT_DOUBLE_EQ(l.x.ToPixel(100), l.left);
    EXPECT_DOUBLE_EQ(l.y.ToPixel(l.y.lo), l.bottom);
}

TEST(SweepChartsTest, HoverFindsTheNearestLocusPointWithinReach) {
    SmithScene scene;
    SmithLocus a, b;
    a.reflection = {{0, 0}, {0.5, 0}};
    b.reflection = {{0, 0.5}, {-0.5, 0}};
    scene.loci = {a, b};
    const SmithFrame frame{100, 100, 100};  // Gamma (0.5, 0) at pixel (150, 100)
    int locus = -1, point = -1;
    ASSERT_TRUE(NearestLocusPoint(scene, frame, 148, 103, 12, locus, point));
    EXPECT_EQ(locus, 0);
    EXPECT_EQ(point, 1);
    ASSERT_TRUE(
        NearestLocusPoint(scene, frame, 101, 52, 12, locus, point));  // (0, 0.5) at (100, 50)
    EXPECT_EQ(locus, 1);
    EXPECT_EQ(point, 0);
    EXPECT_FALSE(NearestLocusPoint(scene, frame, 125, 75, 12, locus, point));  // 35 px from any
}
