// Electrically small antennas against their textbook figures: short dipoles and small loops
// down to a thousandth of a wavelength, where the resistance is a part in 1e10 of the
// reactance, and a lossy copper loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Medium.h"

namespace {

// A wavelength of exactly 100 m.
constexpr double kLightSpeed = 2.998e8, kFrequencyMHz = 2.998, kWavelength = 100.0;

void SetFrequency(Dataset& d, double frequencyMHz, double radius) {
    d.options.frequencyMHz = frequencyMHz;
    d.options.speedOfLight = kLightSpeed;
    d.options.wireRadius = radius;
    d.options.maxSegmentLength = 1;
    d.RecomputeDerived();
}

// The directivity of a centre-fed dipole of length L carrying the sinusoidal current
// sin(k (L/2 - |z|)): pattern (cos(kh cos t) - cos kh) / sin t, integrated over the sphere by
// 2000-point Simpson in theta.
double SinusoidalDipoleDirectivity(double lengthInWavelengths) {
    const double kh = kPi * lengthInWavelengths;
    auto f2 = [&](double t) {
        const double s = std::sin(t);
        if (s < 1e-12) return 0.0;
        const double f = (std::cos(kh * std::cos(t)) - std::cos(kh)) / s;
        return f * f;
    };
    const int n = 2000;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = kPi * i / n;
        sum += (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) * f2(t) * std::sin(t);
    }
    sum *= kPi / n / 3;
    return 2 * f2(kPi / 2) / sum;
}

// |integral of I dz| over the feed current: L / 2 for a triangular current. Each segment
// carries (Is sinh(g(L - s)) + Ie sinh(g s)) / sinh(gL), whose integral is
// (Is + Ie) (cosh gL - 1) / (g sinh gL).
double CurrentMomentPerFeedCurrent(const Dataset& d) {
    const SimulationResults& r = d.results;
    const mxComplex gamma = ComputeMedium(d.options).gamma;
    const int32_t ns = r.segmentCount;
    mxComplex moment;
    for (int32_t s = 0; s < ns; ++s) {
        const int32_t p = r.segmentStart.At(s) - 1, q = r.segmentEnd.At(s) - 1;
        const double uz = (r.pointZ.At(q) - r.pointZ.At(p)) / r.segmentLength.At(s);
        const mxComplex sum = r.segmentEndCurrent.At(s) + r.segmentEndCurrent.At(ns + s);
        moment += uz * sum * (r.segmentCosh.At(s) - 1.0) / (gamma * r.segmentSinh.At(s));
    }
    return moment.Abs() * r.inputImpedance.At(0).Abs();
}

Dataset Polygon(int sides, double circumradius, int segmentsPerSide) {
    std::vector<Node> nodes;
    std::vector<Wire> wires;
    for (int k = 0; k < sides; ++k) {
        const double phi = 2 * kPi * k / sides;
        nodes.push_back(MakeNode(circumradius * std::cos(phi), circumradius * std::sin(phi), 0));
        wires.push_back(MakeWire(k + 1, (k + 1) % sides + 1, segmentsPerSide));
    }
    return MakeDataset(nodes, wires, {MakeGenerator(1, 0.5)});
}

double PolygonArea(int sides, double circumradius) {
    return sides / 2.0 * circumradius * circumradius * std::sin(2 * kPi / sides);
}

}  // namespace

TEST(SmallAntennas, ShortDipoles) {
    // Dipoles of L / a = 200. The reference resistance is the radiation resistance of the
    // computed current's moment, 20 pi^2 (L / lambda)^2 (2 M / (I0 L))^2, the triangular
    // current's value corrected for the current's shape; the directivity that of the
    // sinusoidal current. The shape factor 2 M / (I0 L) is below 1 by the capacitive current of
    // the feed gap, which flows only next to the gap and grows as the segments shrink; nec2c on
    // the same dipoles shows the same fall of the resistance under refinement (0.5 m at 30 MHz,
    // radius 1 mm: 0.519, 0.485, 0.446, 0.431 Ohm with 11, 21, 81, 161 segments, against 0.4935
    // for the triangle), while its conductance agrees with ours within 1 %.
    struct Resistance {
        double lengthInWavelengths;
        int segments;
        double resistance;
    };
    std::vector<Resistance> computed;
    for (double l : {0.1, 0.05, 0.02, 0.01, 0.005, 0.001}) {
        for (int n : {4, 10, 40}) {
            SCOPED_TRACE("L = " + std::to_string(l) + " lambda, " + std::to_string(n) +
                         " segments");
            const double length = l * kWavelength;
            Dataset d = MakeDipole(length, n);
            SetFrequency(d, kFrequencyMHz, length / 200);
            RecordingObserver log;
            ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
            const SimulationResults& r = d.results;
            const double shape = 2 * CurrentMomentPerFeedCurrent(d) / length;
            EXPECT_GT(shape, 0.85);
            EXPECT_LT(shape, 1.0);
            const double reference = 20 * kPi * kPi * l * l * shape * shape;
            EXPECT_NEAR(r.inputImpedance.At(0).re / reference, 1.0, 0.05);
            EXPECT_NEAR(r.directivity, SinusoidalDipoleDirectivity(l), 0.003);
            computed.push_back({l, n, r.inputImpedance.At(0).re});
        }
    }
    // With the segment count and L / a fixed the current's shape hardly changes below
    // L = lambda / 50: the resistance follows (L / lambda)^2 (measured within 0.03 %).
    for (const Resistance& c : computed)
        for (const Resistance& e : computed)
            if (c.segments == e.segments && c.lengthInWavelengths == 0.02 &&
                e.lengthInWavelengths < 0.02) {
                SCOPED_TRACE(std::to_string(e.lengthInWavelengths) + ", " +
                             std::to_string(e.segments));
                const double scale = std::pow(e.lengthInWavelengths / c.lengthInWavelengths, 2);
                EXPECT_NEAR(e.resistance / (c.resistance * scale), 1.0, 0.005);
            }
}

TEST(SmallAntennas, SmallLoops) {
    // Square and polygonal loops of perimeter P and wire radius P / 1000. Up to P = lambda / 30
    // the reference is the small loop's 31171 (A / lambda^2)^2 Ohm (A the enclosed area) and
    // directivity 1.5. At P = lambda / 10 the current is no longer uniform (about 4 % more
    // opposite the feed) and the loop's own formula is 11 % low: there the references are
    // nec2c's resistance on the same loop (square: 41 segments a side; 12-gon: 9 a side;
    // 36-gon: 5 a side) and its directivity, 1.4928 for all three, printed to 0.01 dB (0.0017),
    // so the directivity is held to 0.005 there.
    struct Case {
        std::string name;
        double perimeterInWavelengths;
        int sides, segmentsPerSide;
        double peerResistance;  // nec2c, Ohm; 0: the small-loop formula applies
    };
    std::vector<Case> cases;
    for (double p : {0.1, 0.03, 0.01, 0.003, 0.001}) {
        const bool tenth = p == 0.1;
        cases.push_back({"square, 3 a side", p, 4, 3, tenth ? 0.01361 : 0});
        cases.push_back({"square, 10 a side", p, 4, 10, tenth ? 0.01361 : 0});
        cases.push_back({"12-gon", p, 12, 1, tenth ? 0.021082 : 0});
        cases.push_back({"36-gon", p, 36, 1, tenth ? 0.022051 : 0});
        // 108 modes: the blocked factorisation and its refinement.
        if (!tenth) cases.push_back({"36-gon, 3 a side", p, 36, 3, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", P = " + std::to_string(c.perimeterInWavelengths) + " lambda");
        const double perimeter = c.perimeterInWavelengths * kWavelength;
        const double circumradius = perimeter / (2 * c.sides * std::sin(kPi / c.sides));
        Dataset d = Polygon(c.sides, circumradius, c.segmentsPerSide);
        SetFrequency(d, kFrequencyMHz, perimeter / 1000);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        const SimulationResults& r = d.results;
        const double area = PolygonArea(c.sides, circumradius) / (kWavelength * kWavelength);
        const double reference = c.peerResistance > 0 ? c.peerResistance : 31171 * area * area;
        EXPECT_NEAR(r.inputImpedance.At(0).re / reference, 1.0, 0.05);
        EXPECT_GT(r.inputImpedance.At(0).im, 0);  // inductive
        if (c.peerResistance > 0)
            EXPECT_NEAR(r.directivity, 1.4928, 0.005);
        else
            EXPECT_NEAR(r.directivity, 1.5, 0.003);
    }
}

TEST(SmallAntennas, CopperLoopEfficiency) {
    // A 1 m diameter loop (36-gon) of copper tube, radius 1 cm, at 5 MHz: radiation resistance
    // 31171 (A / lambda^2)^2 against the skin-effect loss resistance Rs P / (2 pi a),
    // Rs = sqrt(omega mu0 / (2 sigma)), gives an efficiency of 4.81 %.
    Dataset d = Polygon(36, 0.5, 1);
    SetFrequency(d, 5.0, 0.01);
    d.options.wireConductivity = 58;
    RecordingObserver log;
    ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    const SimulationResults& r = d.results;
    const double lambda = kLightSpeed / 5e6;
    const double area = PolygonArea(36, 0.5) / (lambda * lambda);
    const double perimeter = 36 * 2 * 0.5 * std::sin(kPi / 36);
    const double radiation = 31171 * area * area;
    const double rs = std::sqrt(2 * kPi * 5e6 * kMu0 / (2 * 58e6));
    const double loss = rs * perimeter / (2 * kPi * 0.01);
    const double expected = 100 * radiation / (radiation + loss);
    EXPECT_NEAR(r.powerEfficiency / expected, 1.0, 0.1);
    // The gain implies the same efficiency through the small loop's directivity of 1.5.
    EXPECT_NEAR(r.powerEfficiency / (100 * r.powerGain / 1.5), 1.0, 0.01);
    EXPECT_NEAR(r.realInputPower, r.totalRadiatedPower + r.totalDissipatedPower, 1e-15);
}
