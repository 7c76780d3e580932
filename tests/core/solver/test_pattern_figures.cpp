// Pattern figures: maximum gain and direction, front-to-back ratio, half-power beamwidths and
// the interpolated gain of a cut, on synthetic patterns with closed-form answers and on the
// solved half-wave dipole against textbook values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SolverFixtures.h"
#include "solver/Medium.h"
#include "solver/PatternFigures.h"
#include "solver/Sweep.h"

namespace {

constexpr double kDeg = kPi / 180.0;

using GainFn = std::function<double(double theta, double phi)>;

// A dataset whose results hold the given power gain pattern (total field all in theta) on the
// 3D grid and the plane cuts of the given steps; input power 1 W in vacuum.
Dataset SyntheticPattern(const GainFn& gain, int step3D = 5, int step2D = 1) {
    Dataset d;
    SimulationOptions o = d.options;
    o.pattern3DStep = step3D;
    o.pattern2DStep = step2D;
    d.ApplyOptions(o);
    SimulationResults& r = d.results;
    r.realInputPower = 1.0;
    r.powerEfficiency = 100.0;
    const double rInv = (1.0 / ComputeMedium(d.options).eta).re;
    // |rE| giving power gain g: 4 pi E^2 rInv / P = g.
    const auto field = [&](double g) { return std::sqrt(g / (4 * kPi * rInv)); };
    const auto fill = [&](const mxDoubleArray& th, const mxDoubleArray& ph, mxDoubleArray& e,
                          mxDoubleArray& et, mxDoubleArray& ep) {
        e.SetSize(0), et.SetSize(0), ep.SetSize(0);
        for (int32_t i = 0; i < th.size; ++i) {
            const double f = field(gain(th.At(i), ph.At(i)));
            e.Append(f);
            et.Append(f);
            ep.Append(0.0);
        }
    };
    fill(r.pattern3DTheta, r.pattern3DPhi, r.pattern3DE, r.pattern3DETheta, r.pattern3DEPhi);
    fill(r.pattern2DTheta, r.pattern2DPhi, r.pattern2DE, r.pattern2DETheta, r.pattern2DEPhi);
    d.notSimulated = false;
    return d;
}

double Cos(double deg) {
    return std::cos(deg * kDeg);
}
double Sin(double deg) {
    return std::sin(deg * kDeg);
}

// Cosine of the angle between two directions given in degrees.
double CosBetween(double t1, double p1, double t2, double p2) {
    return Sin(t1) * Sin(t2) * Cos(p1 - p2) + Cos(t1) * Cos(t2);
}

// The half-wave dipole's field factor cos(pi/2 cos theta) / sin theta, squared.
double HalfWaveFactor(double theta) {
    const double s = Sin(theta);
    if (std::fabs(s) < 1e-12) return 0.0;
    const double f = std::cos(0.5 * kPi * Cos(theta)) / s;
    return f * f;
}

TEST(PatternFigures, CutInterpolationIsExactAtSamplesAndLinearInPowerBetween) {
    PatternCut cut;
    cut.angle = {0, 90, 180, 270};
    cut.gain = {1.0, 2.0, 4.0, 0.0};
    cut.gainTheta = {0.5, 1.0, 2.0, 0.0};
    cut.gainPhi = {0.5, 1.0, 2.0, 0.0};
    struct Case {
        const char* name;
        bool closed;
        GainPart part;
        double angle, expected;  // expected: exact sample values and straight-line values
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"first sample", true, GainPart::Total, 0, 1.0},
        {"middle sample", true, GainPart::Total, 180, 4.0},
        {"last sample", true, GainPart::Total, 270, 0.0},
        {"a full turn later", true, GainPart::Total, 450, 2.0},
        {"negative angle", true, GainPart::Total, -90, 0.0},
        {"between samples", true, GainPart::Total, 45, 1.5},
        {"three quarters", true, GainPart::Total, 157.5, 3.5},
        {"across the seam", true, GainPart::Total, 315, 0.5},
        {"theta part", true, GainPart::Theta, 135, 1.5},
        {"phi part", true, GainPart::Phi, 90, 1.0},
        {"open cut inside", false, GainPart::Total, 225, 2.0},
        {"open cut end", false, GainPart::Total, 270, 0.0},
        {"open cut beyond its end", false, GainPart::Total, 300, nan},
        {"open cut before its start", false, GainPart::Total, -10, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cut.closed = c.closed;
        const double g = CutGainAt(cut, c.part, c.angle);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(g)) << g;
        } else {
            EXPECT_NEAR(g, c.expected, 1e-12);
        }
    }
    EXPECT_TRUE(std::isnan(CutGainAt(PatternCut(), GainPart::Total, 0.0)));
}

TEST(PatternFigures, HalfPowerBeamOfSyntheticCuts) {
    // Each cut samples a gain function every 10 degrees; the edges are where the power,
    // interpolated linearly between samples, crosses half the peak sample.
    struct Case {
        const char* name;
        std::vector<double> gains;  // at 0, 10, 20, ... degrees
        bool closed;
        size_t peak;
        bool found;
        double lower, upper;
    };
    const std::vector<Case> cases = {
        // 1 at 0 deg, 0.75 at +-10, 0.25 at +-20: half is crossed at +-15 deg.
        {"symmetric beam across the seam",
         {1, 0.75, 0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
          0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.75},
         true,
         0,
         true,
         -15,
         15},
        // Peak at 20; falls to 0.4 at 30 (edge 20 + 10 * 0.5 / 0.6) and is exactly half at 10,
        // below at 0 (edge at the sample 10).
        {"uneven beam", {0.1, 0.5, 1.0, 0.4, 0.1, 0.1}, true, 2, true, 10, 20 + 10 * 0.5 / 0.6},
        {"omnidirectional", std::vector<double>(36, 2.0), true, 0, false, 0, 0},
        {"never below half in a closed cut", std::vector<double>(36, 0.8), true, 3, false, 0, 0},
        // An open cut from 0 to 50 whose gain has not fallen to half at its start.
        {"wider than an open cut", {0.9, 1.0, 0.8, 0.3, 0.1, 0.0}, false, 1, false, 0, 0},
        {"inside an open cut",
         {0.1, 1.0, 0.8, 0.3, 0.1, 0.0},
         false,
         1,
         true,
         10 - 10 * 0.5 / 0.9,
         20 + 10 * 0.3 / 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternCut cut;
        cut.closed = c.closed;
        for (size_t i = 0; i < c.gains.size(); ++i) {
            cut.angle.push_back(10.0 * static_cast<double>(i));
            cut.gain.push_back(c.gains[i]);
        }
        cut.gainTheta = cut.gain;
        cut.gainPhi.assign(cut.gain.size(), 0.0);
        const Beam b = HalfPowerBeam(cut, c.peak);
        EXPECT_EQ(b.found, c.found);
        if (!c.found || !b.found) continue;
        EXPECT_NEAR(b.lower, c.lower, 1e-9);
        EXPECT_NEAR(b.upper, c.upper, 1e-9);
        EXPECT_NEAR(b.width, c.upper - c.lower, 1e-9);
    }
}

TEST(PatternFigures, SyntheticAntennasWithClosedFormFigures) {
    // Pencil beam cos^n of the angle from its axis in the front hemisphere, a constant floor b
    // behind: beamwidth 2 acos(0.5^(1/n)) in any great circle through the axis.
    const double n = 8.0, back = 0.01;
    const double psi = std::acos(std::pow(0.5, 1.0 / n)) / kDeg;
    const auto pencil = [&](double t0, double p0) {
        return [=](double t, double p) {
            const double c = CosBetween(t, p, t0, p0);
            return std::max(10.0 * std::pow(std::max(c, 0.0), n), back);
        };
    };
    // On the cone theta = t0 the angle to the axis at azimuth offset d has
    // cos = sin^2 t0 cos d + cos^2 t0.
    const auto coneWidth = [&](double t0) {
        const double c = (std::pow(0.5, 1.0 / n) - Cos(t0) * Cos(t0)) / (Sin(t0) * Sin(t0));
        return 2.0 * std::acos(c) / kDeg;
    };
    const GainFn elliptical = [](double t, double p) {
        const double x = t * Cos(p) / 20, y = t * Sin(p) / 35;
        return 10.0 * std::exp(-x * x - y * y);
    };
    struct Case {
        const char* name;
        GainFn gain;
        double gainDbi, thetaMax, phiMax, frontToBackDb;
        bool azimuthFound;
        double azimuthWidth;
        bool elevationFound;
        double elevationWidth;
        double tolerance;  // degrees, for the beamwidths
    };
    const std::vector<Case> cases = {
        // Short dipole along z: 1.5 sin^2 theta, half power at theta 45 and 135 (exact
        // samples of a 5 degree grid): 90 degrees in the E plane, none in the H plane.
        {"short dipole", [](double t, double) { return 1.5 * Sin(t) * Sin(t); },
         10 * std::log10(1.5), 90, 0, 0.0, false, 0, true, 90.0, 1e-9},
        // Half-wave dipole along z, 1.64 times its squared field factor: the half-power points
        // lie 39.04 degrees either side of broadside (78.08 degrees, solved to 1e-10 from the
        // closed form); the 5 degree grid reads it to 0.05 degrees.
        {"half-wave dipole", [](double t, double) { return 1.64 * HalfWaveFactor(t); },
         10 * std::log10(1.64), 90, 0, 0.0, false, 0, true, 78.0777, 0.05},
        {"pencil beam at theta 60, phi 30", pencil(60, 30), 10.0, 60, 30,
         10 * std::log10(10.0 / back), true, coneWidth(60), true, 2 * psi, 0.5},
        {"pencil beam on the horizon", pencil(90, 0), 10.0, 90, 0, 10 * std::log10(10.0 / back),
         true, 2 * psi, true, 2 * psi, 0.5},
        // Straight up the azimuth ring is a point: the second plane is the meridian phi 90.
        {"pencil beam at the zenith", pencil(0, 0), 10.0, 0, 0, 10 * std::log10(10.0 / back), true,
         2 * psi, true, 2 * psi, 0.5},
        // A Gaussian beam up the z axis, theta in degrees: 10 exp(-(theta cos phi / 20)^2 -
        // (theta sin phi / 35)^2). Half power at theta = w sqrt(ln 2) in the meridian of width
        // w. At the nadir 10 exp(-81): a front-to-back ratio of 810 / ln 10 = 351.8 dB.
        {"elliptical beam at the zenith", elliptical, 10.0, 0, 0, 810.0 / std::log(10.0), true,
         2 * 35 * std::sqrt(std::log(2.0)), true, 2 * 20 * std::sqrt(std::log(2.0)), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = SyntheticPattern(c.gain);
        const PatternFigures f = ComputePatternFigures(d);
        ASSERT_TRUE(f.valid);
        EXPECT_NEAR(GainDbi(f.gain), c.gainDbi, 1e-9);
        EXPECT_NEAR(f.directivity, f.gain, 1e-12);  // lossless
        EXPECT_NEAR(f.thetaMax, c.thetaMax, 1e-12);
        EXPECT_NEAR(f.phiMax, c.phiMax, 1e-12);
        EXPECT_NEAR(f.frontToBackDb, c.frontToBackDb, 1e-9);
        EXPECT_NEAR(CosBetween(f.thetaMax, f.phiMax, f.thetaBack, f.phiBack), -1.0, 1e-12);
        EXPECT_EQ(f.azimuthCut, c.thetaMax != 0);
        EXPECT_EQ(f.azimuth.found, c.azimuthFound);
        if (c.azimuthFound && f.azimuth.found) {
            EXPECT_NEAR(f.azimuth.width, c.azimuthWidth, c.tolerance);
        }
        EXPECT_EQ(f.elevation.found, c.elevationFound);
        if (c.elevationFound && f.elevation.found) {
            EXPECT_NEAR(f.elevation.width, c.elevationWidth, c.tolerance);
        }
        // At a pole the page names both meridians instead of an azimuth ring.
        const std::string page = PatternFiguresText(d);
        EXPECT_EQ(page.find("Azimuth") == std::string::npos, c.thetaMax == 0) << page;
        EXPECT_EQ(page.find("Elevation (phi = 90 deg)  : ") != std::string::npos, c.thetaMax == 0)
            << page;
    }
}

TEST(PatternFigures, StepsThatDoNotDivide180) {
    // With a 7 degree grid phi 180 is no meridian of the grid: the elevation cut is the open
    // half circle at phi 0 (theta 0 to 180), and a beam wider than it has no width. The plane
    // cuts of a 7 degree step hold 51 (xOy) and 50 (vertical planes) directions.
    struct Case {
        const char* name;
        GainFn gain;
        bool elevationFound;
        double elevationWidth;  // within a step's interpolation error of the closed form
    };
    const std::vector<Case> cases = {
        {"short dipole", [](double t, double) { return 1.5 * Sin(t) * Sin(t); }, true, 90.0},
        // 2 - 0.8 cos^2 theta falls to 1.2 at the poles, never to half of 2.
        {"broad beam", [](double t, double) { return 2.0 - 0.8 * Cos(t) * Cos(t); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = SyntheticPattern(c.gain, 7, 7);
        const PatternFigures f = ComputePatternFigures(d);
        ASSERT_TRUE(f.valid);
        EXPECT_EQ(f.thetaMax, 91.0);
        EXPECT_FALSE(ElevationCutOf(d.results, 1.0, f.phiMax).closed);
        EXPECT_FALSE(f.azimuth.found);
        EXPECT_EQ(f.elevation.found, c.elevationFound);
        if (c.elevationFound && f.elevation.found) {
            EXPECT_NEAR(f.elevation.width, c.elevationWidth, 1.0);
        }
        EXPECT_EQ(PlaneCutOf(d.results, d.options, 0).Size(), 51u);
        EXPECT_EQ(PlaneCutOf(d.results, d.options, 1).Size(), 50u);
        EXPECT_EQ(f.planes[1].beam.found, c.elevationFound);
        if (c.elevationFound && f.planes[1].beam.found) {
            EXPECT_NEAR(f.planes[1].beam.width, c.elevationWidth, 1.0);
        }
    }
}

TEST(PatternFigures, PlaneCutsOfADipoleAlongZ) {
    // The H plane (xOy) of a z dipole is a circle; both vertical planes are E planes with the
    // half-power points of sin^2 theta at theta 45 and 135.
    const Dataset d = SyntheticPattern([](double t, double) { return 1.5 * Sin(t) * Sin(t); });
    const PatternFigures f = ComputePatternFigures(d);
    ASSERT_TRUE(f.planes[0].valid);
    EXPECT_FALSE(f.planes[0].beam.found);
    for (int p : {1, 2}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(f.planes[p].valid);
        EXPECT_NEAR(GainDbi(f.planes[p].gain), 10 * std::log10(1.5), 1e-9);
        ASSERT_TRUE(f.planes[p].beam.found);
        EXPECT_NEAR(f.planes[p].beam.width, 90.0, 1e-9);
        // The 1 degree cut holds every whole angle: the gain there is the sample's, and
        // halfway between two samples the mean of their powers.
        const PatternCut cut = PlaneCutOf(d.results, d.options, p);
        ASSERT_EQ(cut.Size(), 360u);
        EXPECT_NEAR(CutGainAt(cut, GainPart::Total, 30.0), 1.5 * 0.25, 1e-12);
        EXPECT_NEAR(CutGainAt(cut, GainPart::Total, 330.0), 1.5 * 0.25, 1e-12);
        EXPECT_NEAR(CutGainAt(cut, GainPart::Total, 30.5),
                    0.75 * (Sin(30) * Sin(30) + Sin(31) * Sin(31)), 1e-12);
        EXPECT_NEAR(CutGainAt(cut, GainPart::Phi, 30.0), 0.0, 1e-15);
    }
}

TEST(PatternFigures, CutAnglesAndDirectionsAgree) {
    struct Case {
        int plane;
        double angle, theta, phi;
    };
    const std::vector<Case> cases = {
        {0, 0, 90, 0},     {0, 135, 90, 135}, {1, 0, 0, 90},  {1, 60, 60, 90},
        {1, 180, 180, 90}, {1, 300, 60, 270}, {2, 45, 45, 0}, {2, 200, 160, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane << " angle " << c.angle);
        double t = -1, p = -1;
        CutDirection(c.plane, c.angle, t, p);
        EXPECT_DOUBLE_EQ(t, c.theta);
        EXPECT_DOUBLE_EQ(p, c.phi);
        EXPECT_DOUBLE_EQ(CutAngleOf(c.plane, t, p), c.angle);
    }
}

TEST(PatternFigures, SolvedHalfWaveDipoleMatchesTheTextbookAndTheSweep) {
    const Dataset d = SimulatedDefaultDipole();
    ASSERT_FALSE(d.notSimulated);
    const PatternFigures f = ComputePatternFigures(d);
    ASSERT_TRUE(f.valid);
    // Textbook half-wave dipole: directivity 1.64 (2.15 dBi), E-plane half-power beamwidth
    // 78 degrees, no beam in the H plane, a symmetric pattern (0 dB front-to-back). The
    // default dipole is a little longer than half a wave (gain 1.6498, this code's own
    // reference in the physics tests).
    EXPECT_NEAR(f.directivity, 1.64, 0.015);
    EXPECT_NEAR(GainDbi(f.gain), 2.15, 0.04);
    EXPECT_NEAR(f.gain, d.results.powerGain, 1e-9);
    EXPECT_EQ(f.thetaMax, 90.0);
    EXPECT_NEAR(f.frontToBackDb, 0.0, 1e-6);
    EXPECT_FALSE(f.azimuth.found);
    ASSERT_TRUE(f.elevation.found);
    EXPECT_NEAR(f.elevation.width, 78.0, 1.0);
    EXPECT_NEAR(f.elevation.lower + f.elevation.upper, 180.0, 1e-6);
    EXPECT_FALSE(f.planes[0].beam.found);
    for (int plane : {1, 2}) {
        ASSERT_TRUE(f.planes[plane].beam.found);
        EXPECT_NEAR(f.planes[plane].beam.width, f.elevation.width, 0.2);
    }
    // The sweep reads the same maximum and front-to-back ratio from its point's results.
    const SweepPoint sp = SweepPointOf(d.results, d.options, 50.0);
    EXPECT_EQ(sp.gain, f.gain);
    EXPECT_EQ(sp.thetaMax, f.thetaMax);
    EXPECT_EQ(sp.phiMax, f.phiMax);
    EXPECT_EQ(sp.frontToBackDb, f.frontToBackDb);
}

TEST(PatternFigures, PageTextOfTheDipoleAndOfNoResults) {
    Dataset none;
    EXPECT_EQ(PatternFiguresText(none), "");
    const Dataset d = SyntheticPattern([](double t, double) { return 1.5 * Sin(t) * Sin(t); });
    const std::string t = PatternFiguresText(d);
    EXPECT_NE(t.find("Maximum Gain (3D grid)   : 1.76 [dBi]"), std::string::npos) << t;
    EXPECT_NE(t.find("theta 90 [deg], phi 0 [deg]"), std::string::npos) << t;
    EXPECT_NE(t.find("Front-to-Back Ratio      : 0.00 [dB]"), std::string::npos) << t;
    EXPECT_NE(t.find("Azimuth   (theta = 90 deg) : none"), std::string::npos) << t;
    EXPECT_NE(t.find("Elevation (phi = 0 deg)   : 90.0 [deg]  (theta 45.0 to 135.0 [deg])"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("yOz : maximum 1.76 [dBi] at theta 90 [deg], phi 90 [deg]; beamwidth 90.0"),
              std::string::npos)
        << t;
    // No field at all: no figures, a plain statement.
    Dataset silent = SyntheticPattern([](double, double) { return 0.0; });
    EXPECT_FALSE(ComputePatternFigures(silent).valid);
    EXPECT_NE(PatternFiguresText(silent).find("No far field"), std::string::npos);
}

TEST(PatternFigures, DecibelTextsAndFloor) {
    EXPECT_EQ(GainDbi(0.0), kGainFloorDbi);
    EXPECT_EQ(GainDbi(std::nan("")), kGainFloorDbi);
    EXPECT_EQ(GainDbi(1e-200), kGainFloorDbi);
    EXPECT_NEAR(GainDbi(2.0), 3.0103, 1e-4);
    EXPECT_EQ(DbText(FrontToBackDb(1.0, 0.0)), "inf");
    EXPECT_EQ(DbText(-0.0), "0.00");
    EXPECT_EQ(DbText(-1e-15), "0.00");  // a symmetric pattern's ratio, zero up to rounding
    EXPECT_EQ(DbText(-0.004), "0.00");
    EXPECT_EQ(DbText(-0.005), "-0.01");
    EXPECT_EQ(DbText(std::nan("")), "n/a");
    EXPECT_EQ(DbText(2.174), "2.17");
}

}  // namespace
