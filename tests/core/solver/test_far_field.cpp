// The far field of the patterns stage against a plain evaluation of the same sum: for every
// direction, every segment and every mode on it, the closed-form end fields of the
// piecewise-sinusoidal current in long double, accumulated in the order of the modes, with the
// ground's image direction and reflection coefficients as the stage takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Ground.h"
#include "solver/Medium.h"
#include "solver/SEG.h"
#include "solver/Stages.h"

namespace {

using Complex = std::complex<long double>;

Complex Wide(const mxComplex& z) {
    return {z.re, z.im};
}

struct Field {
    Complex theta, phi;
};

// r E (without exp(-gamma r)) of the currents in direction (theta, phi), degrees.
Field DirectField(const SimulationResults& r, const MediumConstants& m, double thetaDeg,
                  double phiDeg) {
    const long double kPi = 3.141592653589793238462643383279L;
    const long double th = thetaDeg * kPi / 180, ph = phiDeg * kPi / 180;
    const long double st = std::sin(th), ct = std::cos(th), sp = std::sin(ph), cp = std::cos(ph);
    const long double rx = st * cp, ry = st * sp, rz = ct;
    const long double tx = ct * cp, ty = ct * sp, tz = -st;
    const long double px = -sp, py = cp;
    const Complex gamma = Wide(m.gamma), eta = Wide(m.eta);
    std::vector<Complex> cTheta(static_cast<size_t>(r.modeCount)), cPhi(cTheta.size());
    for (int32_t s = 0; s < r.segmentCount; ++s) {
        const int32_t p = r.segmentStart.At(s) - 1, q = r.segmentEnd.At(s) - 1;
        const long double len = r.segmentLength.At(s);
        const long double dx = (static_cast<long double>(r.pointX.At(q)) - r.pointX.At(p)) / len;
        const long double dy = (static_cast<long double>(r.pointY.At(q)) - r.pointY.At(p)) / len;
        const long double dz = (static_cast<long double>(r.pointZ.At(q)) - r.pointZ.At(p)) / len;
        const long double c = dx * rx + dy * ry + dz * rz;
        const long double w = 1 - c * c;
        if (w < 0.001L) continue;  // the stage's cut near the segment axis
        const Complex sa = Wide(r.segmentCosh.At(s)), sb = Wide(r.segmentSinh.At(s));
        const Complex e1 =
            std::exp(gamma * (r.pointX.At(p) * rx + r.pointY.At(p) * ry + r.pointZ.At(p) * rz));
        const Complex e2 =
            std::exp(gamma * (r.pointX.At(q) * rx + r.pointY.At(q) * ry + r.pointZ.At(q) * rz));
        const Complex e3 = std::exp(gamma * c * len);
        const Complex k = eta / (4 * kPi * w * sb);
        const Complex atStart = e1 * k * (e3 - c * sb - sa);
        const Complex atEnd = e2 * k * (1.0L / e3 + c * sb - sa);
        const long double dTheta = dx * tx + dy * ty + dz * tz, dPhi = dx * px + dy * py;
        for (int32_t slot = 0; slot < std::min(r.segmentModeCount.At(s), 4); ++slot) {
            const int32_t mode = r.segmentModes.At(4 * s + slot);
            if (mode == 0) continue;
            const ModeEnd e = ModeEndOnSegment(r, mode, s + 1);
            const Complex f = static_cast<long double>(e.sign) * (e.atEnd ? atEnd : atStart);
            cTheta[static_cast<size_t>(mode - 1)] += dTheta * f;
            cPhi[static_cast<size_t>(mode - 1)] += dPhi * f;
        }
    }
    Field out;
    for (int32_t i = 0; i < r.modeCount; ++i) {
        out.theta += Wide(r.modeCurrent.At(i)) * cTheta[static_cast<size_t>(i)];
        out.phi += Wide(r.modeCurrent.At(i)) * cPhi[static_cast<size_t>(i)];
    }
    return out;
}

// The same over the ground: the direct field and the image's (the structure's field towards
// 180 - theta with its phi part reversed), weighted by the reflection coefficients; nothing
// below the plane.
Field FieldAbove(const Dataset& d, const MediumConstants& m, double thetaDeg, double phiDeg) {
    const SimulationResults& r = d.results;
    if (d.options.groundType == GroundType::None) return DirectField(r, m, thetaDeg, phiDeg);
    if (thetaDeg > 90) return Field();
    const Field direct = DirectField(r, m, thetaDeg, phiDeg);
    const Field image = DirectField(r, m, 180 - thetaDeg, phiDeg);
    FresnelPair f{mxComplex(1.0, 0.0), mxComplex(1.0, 0.0)};
    if (d.options.groundType == GroundType::Finite)
        f = FresnelCoefficients(std::cos(thetaDeg * 3.141592653589793 / 180),
                                GroundPermittivityRatio(d.options, m));
    return {direct.theta + Wide(f.vertical) * image.theta,
            direct.phi - Wide(f.horizontal) * image.phi};
}

// Each direction's intensities |E_theta|^2, |E_phi|^2 and their sum (proportional to the
// gains) against the direct sum's, within 1e-12 of the largest gain of the pattern; the poles'
// theta and phi parts are maxima over a sweep of azimuths and are left out of those two.
void ExpectPatternMatches(const Dataset& d, const mxDoubleArray& thetas, const mxDoubleArray& phis,
                          const mxDoubleArray& e, const mxDoubleArray& eTheta,
                          const mxDoubleArray& ePhi, bool poles, const char* name) {
    SCOPED_TRACE(name);
    const MediumConstants m = ComputeMedium(d.options);
    const int32_t n = std::min(thetas.size, e.size);
    ASSERT_GT(n, 0);
    std::vector<long double> refTheta(static_cast<size_t>(n)), refPhi(refTheta.size());
    long double largest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Field f = FieldAbove(d, m, thetas.At(i), phis.At(i));
        refTheta[static_cast<size_t>(i)] = std::norm(f.theta);
        refPhi[static_cast<size_t>(i)] = std::norm(f.phi);
        largest =
            std::max(largest, refTheta[static_cast<size_t>(i)] + refPhi[static_cast<size_t>(i)]);
    }
    ASSERT_GT(largest, 0);
    const long double tolerance = 1e-12L * largest;
    for (int32_t i = 0; i < n; ++i) {
        const long double total = refTheta[static_cast<size_t>(i)] + refPhi[static_cast<size_t>(i)];
        const long double got = static_cast<long double>(e.At(i)) * e.At(i);
        ASSERT_LE(std::fabs(got - total), tolerance) << "direction " << i;
        if (poles && (thetas.At(i) == 0 || thetas.At(i) == 180)) continue;
        const long double gotTheta = static_cast<long double>(eTheta.At(i)) * eTheta.At(i);
        const long double gotPhi = static_cast<long double>(ePhi.At(i)) * ePhi.At(i);
        ASSERT_LE(std::fabs(gotTheta - refTheta[static_cast<size_t>(i)]), tolerance)
            << "direction " << i;
        ASSERT_LE(std::fabs(gotPhi - refPhi[static_cast<size_t>(i)]), tolerance)
            << "direction " << i;
    }
}

// A polyline of one-segment wires through jittered points (no two segments alike), with a
// branch back to an earlier node and a straight wire of 27 equal segments beside it: shapes of
// one segment and shapes of many, end points in runs and out of order.
Dataset IrregularModel() {
    std::vector<Node> nodes;
    uint64_t state = 12345;
    auto jitter = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    };
    for (int k = 0; k < 14; ++k) {
        const double a = 0.45 * k;
        nodes.push_back(MakeNode((0.2 + 0.02 * jitter()) * std::cos(a),
                                 (0.2 + 0.02 * jitter()) * std::sin(a),
                                 0.3 + 0.012 * k + 0.004 * jitter()));
    }
    std::vector<Wire> wires;
    for (int k = 1; k < 14; ++k) wires.push_back(MakeWire(k, k + 1, 1));
    wires.push_back(MakeWire(14, 5, 3));  // back across the turn
    nodes.push_back(MakeNode(0.5, -0.1, 0.12));
    nodes.push_back(MakeNode(0.62, 0.15, 0.71));
    wires.push_back(MakeWire(15, 16, 27));
    return MakeDataset(nodes, wires, {MakeGenerator(7, 0), MakeGenerator(15, 0.5, 0.5, 40)});
}

TEST(FarField, MatchesTheDirectSumOverModes) {
    struct Case {
        const char* name;
        GroundType ground;
        double mediumConductivity;
    };
    const std::vector<Case> cases = {
        {"free space", GroundType::None, 0},
        {"lossy medium", GroundType::None, 1e-3},
        {"perfect ground", GroundType::Perfect, 0},
        {"finite ground", GroundType::Finite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = IrregularModel();
        d.options.pattern3DStep = 10;
        d.options.pattern2DStep = 5;
        d.options.groundType = c.ground;
        d.options.groundPermittivity = 13;
        d.options.groundConductivity = 0.005;
        if (c.mediumConductivity > 0) {
            d.options.mediumConductivity = c.mediumConductivity;
            d.options.mediumPermittivity = 2;
        }
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        const SimulationResults& r = d.results;
        ExpectPatternMatches(d, r.pattern3DTheta, r.pattern3DPhi, r.pattern3DE, r.pattern3DETheta,
                             r.pattern3DEPhi, true, "3D grid");
        ExpectPatternMatches(d, r.pattern2DTheta, r.pattern2DPhi, r.pattern2DE, r.pattern2DETheta,
                             r.pattern2DEPhi, false, "plane cuts");
    }
}

class ThreadCount {
public:
    explicit ThreadCount(const char* n) { setenv("ORBELIX_THREADS", n, 1); }
    ~ThreadCount() { unsetenv("ORBELIX_THREADS"); }
};

TEST(FarField, OverGroundDoesNotDependOnTheThreadCount) {
    for (GroundType ground : {GroundType::Perfect, GroundType::Finite}) {
        SCOPED_TRACE(static_cast<int>(ground));
        Dataset d = IrregularModel();
        d.options.groundType = ground;
        d.options.groundPermittivity = 13;
        d.options.groundConductivity = 0.005;
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        std::vector<SimulationResults> runs;
        for (const char* threads : {"1", "6"}) {
            ThreadCount count(threads);
            runs.push_back(d.results);
            PATTERNS(d.options, ComputeMedium(d.options), runs.back());
        }
        const SimulationResults &a = runs[0], &b = runs[1];
        for (const auto& pair : {std::make_pair(&a.pattern3DE, &b.pattern3DE),
                                 std::make_pair(&a.pattern3DUTheta, &b.pattern3DUTheta),
                                 std::make_pair(&a.pattern3DEPhi, &b.pattern3DEPhi),
                                 std::make_pair(&a.pattern2DE, &b.pattern2DE)}) {
            ASSERT_EQ(pair.first->size, pair.second->size);
            for (int32_t i = 0; i < pair.first->size; ++i)
                ASSERT_EQ(pair.first->At(i), pair.second->At(i)) << "entry " << i;
        }
        EXPECT_EQ(a.powerGain, b.powerGain);
    }
}

}  // namespace
