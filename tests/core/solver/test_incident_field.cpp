// Incident-field excitations: a plane wave's induced currents and radar cross section, the
// received voltage by reciprocity with the transmitting pattern, an elementary current's
// excitation by reciprocity with a wire's transmitting field, and nec2c on the same models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "solver/Ground.h"
#include "solver/IncidentField.h"
#include "solver/Medium.h"
#include "SolverFixtures.h"

namespace {

IncidentField PlaneWave(double theta, double phi, double eta = 0,
                        IncidentKind kind = IncidentKind::LinearPlaneWave, double ratio = 0) {
    IncidentField f;
    f.kind = kind;
    f.theta = theta;
    f.phi = phi;
    f.polarisation = eta;
    f.axialRatio = ratio;
    return f;
}

// A wire along z from -h to h without a generator.
Dataset Wire(double length, double segments) {
    return AtOneMetreWavelength(MakeDataset({MakeNode(0, 0, -length / 2), MakeNode(0, 0, length / 2)},
                                            {MakeWire(1, 2, segments)}, {}));
}

// The textbook figure of a half-wave wire (Ruck, Radar Cross Section Handbook; Balanis,
// Antenna Theory): at resonance, broadside, polarised along the wire, the short-circuited thin
// dipole re-radiates its received power with gain 1.64, sigma = G^2 lambda^2 / pi = 0.856
// lambda^2. The largest monostatic cross section over lengths about resonance of a thin wire
// (radius 1e-4 lambda, 41 segments) reaches it within 2 %; a grid stepped over phi sees the same
// value in every direction of the broadside plane (the wire's symmetry, to rounding).
TEST(IncidentField, HalfWaveWireBroadsideCrossSection) {
    double largest = 0;
    for (double length = 0.460; length <= 0.4901; length += 0.005) {
        Dataset d = Wire(length, 41);
        d.options.wireRadius = 1e-4;
        IncidentField f = PlaneWave(90, 0);
        f.phiCount = 3;
        f.phiStep = 50;
        d.incidentFields.push_back(f);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        const std::vector<IncidenceResult>& dirs = d.results.scattering.directions;
        ASSERT_EQ(dirs.size(), 3u);
        for (const IncidenceResult& dir : dirs) {
            EXPECT_NEAR(dir.theta, 90.0, 1e-12);
            EXPECT_NEAR(dir.monostaticRcs / dirs[0].monostaticRcs, 1.0, 1e-9);
        }
        EXPECT_NEAR(dirs[1].phi, 50.0, 1e-12);
        largest = std::max(largest, dirs[0].monostaticRcs);
    }
    EXPECT_NEAR(largest, 0.856, 0.02 * 0.856);
}

// The far-field integral of the currents of a run, written out here on its own: sum over the
// segments of u_s times the integral of I(l) e^(j k rhat . r(l)) dl, the current sinusoidal
// between the segment's end currents, by Simpson's rule on 200 intervals a segment. Over ground
// the image's part towards (180 - theta, phi), phi reversed, weighted by the Fresnel
// coefficients as the transmitting pattern takes it. Returns the (theta, phi) components.
void FarFieldIntegral(const Dataset& d, double thetaDeg, double phiDeg, mxComplex& fTheta,
                      mxComplex& fPhi) {
    const SimulationResults& r = d.results;
    const double k = 2 * kPi / d.options.wavelength;
    auto direct = [&](double th, double ph, mxComplex& ft, mxComplex& fp) {
        const double t = th * kPi / 180, p = ph * kPi / 180;
        const double rh[3] = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
        const double uth[3] = {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)};
        const double uph[3] = {-std::sin(p), std::cos(p), 0};
        mxComplex sum[3];
        const int32_t ns = r.segmentCount;
        for (int32_t s = 0; s < ns; ++s) {
            const int32_t a = r.segmentStart.At(s) - 1, b = r.segmentEnd.At(s) - 1;
            const double pa[3] = {r.pointX.At(a), r.pointY.At(a), r.pointZ.At(a)};
            const double pb[3] = {r.pointX.At(b), r.pointY.At(b), r.pointZ.At(b)};
            const double len = r.segmentLength.At(s);
            const mxComplex is = r.segmentEndCurrent.At(s), ie = r.segmentEndCurrent.At(ns + s);
            const int m = 200;
            mxComplex integral;
            for (int i = 0; i <= m; ++i) {
                const double f = static_cast<double>(i) / m, l = f * len;
                const double w = (i == 0 || i == m) ? 1 : (i % 2 ? 4 : 2);
                const mxComplex cur = (is * std::sin(k * (len - l)) + ie * std::sin(k * l)) / std::sin(k * len);
                double phase = 0;
                for (int c = 0; c < 3; ++c) phase += rh[c] * (pa[c] + f * (pb[c] - pa[c]));
                integral += cur * mxComplex(std::cos(k * phase), std::sin(k * phase)) * (w * len / (3 * m));
            }
            for (int c = 0; c < 3; ++c) sum[c] += integral * ((pb[c] - pa[c]) / len);
        }
        ft = sum[0] * uth[0] + sum[1] * uth[1] + sum[2] * uth[2];
        fp = sum[0] * uph[0] + sum[1] * uph[1];
    };
    direct(thetaDeg, phiDeg, fTheta, fPhi);
    if (d.options.groundType == GroundType::None) return;
    mxComplex it, ip;
    direct(180 - thetaDeg, phiDeg, it, ip);
    FresnelPair c{mxComplex(1.0), mxComplex(1.0)};
    if (d.options.groundType == GroundType::Finite)
        c = FresnelCoefficients(std::cos(thetaDeg * kPi / 180),
                                GroundPermittivityRatio(d.options, ComputeMedium(d.options)));
    fTheta += c.vertical * it;
    fPhi -= c.horizontal * ip;
}

// The field vector of a plane wave in (theta, phi) components: the major axis at eta from
// theta-hat towards phi-hat, and for an elliptic wave the minor one, perpendicular to it and
// to the direction of travel, a quarter period behind (right-handed) or ahead (left-handed).
void PolarisationOf(const IncidentField& f, mxComplex& eTheta, mxComplex& ePhi) {
    const double ce = std::cos(f.polarisation * kPi / 180), se = std::sin(f.polarisation * kPi / 180);
    // q = w x p with w = -rhat: in (theta, phi) components p = (ce, se), q = (se, -ce).
    mxComplex minor;
    if (f.kind == IncidentKind::RightEllipticPlaneWave) minor = mxComplex(0, -f.axialRatio);
    if (f.kind == IncidentKind::LeftEllipticPlaneWave) minor = mxComplex(0, f.axialRatio);
    eTheta = (mxComplex(ce) + minor * se) * f.amplitude;
    ePhi = (mxComplex(se) - minor * ce) * f.amplitude;
}

// Reciprocity (Lorentz): the open-circuit voltage of a receiving antenna in a plane wave is
// V = Z_in A (e . F), F the far-field integral of its transmitting currents at 1 V towards the
// wave's origin, e the wave's polarisation. The receiving run closes the port with 1e12 Ohm,
// whose voltage is V Z_L / (Z_in + Z_L), V to 1e-10. A tilted dipole in free space and above a
// perfect and a finite ground, in linear and elliptic waves: equal to 1e-6. The program's own
// transmitting pattern |E| = |gamma eta / 4 pi| |F| at a grid direction ties F to it.
TEST(IncidentField, OpenCircuitVoltageIsTheTransmittingPatternsPrediction) {
    struct Case {
        const char* name;
        GroundType ground;
        IncidentField wave;
    };
    const std::vector<Case> cases = {
        {"free space, linear", GroundType::None, PlaneWave(70, 30, 25)},
        {"free space, right elliptic", GroundType::None,
         PlaneWave(120, -40, 10, IncidentKind::RightEllipticPlaneWave, 0.6)},
        {"perfect ground, left elliptic", GroundType::Perfect,
         PlaneWave(50, 80, -30, IncidentKind::LeftEllipticPlaneWave, 0.3)},
        {"finite ground, linear", GroundType::Finite, PlaneWave(65, 200, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset tx = OverGround(
            AtOneMetreWavelength(MakeDataset({MakeNode(-0.1, -0.05, 0.1), MakeNode(0.1, 0.05, 0.55)},
                                             {MakeWire(1, 2, 21)}, {MakeGenerator(1, 0.5)})),
            c.ground);
        tx.options.pattern3DStep = 10;
        tx.RecomputeDerived();
        Dataset rx = tx;
        RecordingObserver log;
        ASSERT_EQ(Simulate(tx, &log), RunOutcome::Completed) << log.LastText();
        rx.loads.Append(MakeLoad(1, 0.5, 1e12));
        rx.incidentFields.push_back(c.wave);
        ASSERT_EQ(Simulate(rx, &log), RunOutcome::Completed) << log.LastText();
        ASSERT_EQ(rx.results.loadSegment.At(0), rx.results.generatorSegment.At(0));

        mxComplex ft, fp, et, ep;
        FarFieldIntegral(tx, c.wave.theta, c.wave.phi, ft, fp);
        PolarisationOf(c.wave, et, ep);
        const mxComplex predicted = tx.results.inputImpedance.At(0) * (et * ft + ep * fp);
        const mxComplex got = rx.results.scattering.directions.at(0).loadVoltage.at(0);
        EXPECT_NEAR((got - predicted).Abs() / predicted.Abs(), 0.0, 1e-6)
            << got.re << " " << got.im << " vs " << predicted.re << " " << predicted.im;

        // The grid's direction 1 + 3 * 36 + 5: theta 40, phi 50 (below any ground's horizon).
        const int32_t at = 1 + 3 * 36 + 5;
        ASSERT_NEAR(tx.results.pattern3DTheta.At(at), 40.0, 1e-12);
        ASSERT_NEAR(tx.results.pattern3DPhi.At(at), 50.0, 1e-12);
        FarFieldIntegral(tx, 40, 50, ft, fp);
        const double k = 2 * kPi, eta = ComputeMedium(tx.options).eta.re;
        const double e = k * eta / (4 * kPi) * std::sqrt(ft.AbsSquared() + fp.AbsSquared());
        EXPECT_NEAR(tx.results.pattern3DE.At(at) / e, 1.0, 1e-4);
    }
}

// The current at the point of the structure nearest to (x, y, z), positive along the wire.
mxComplex CurrentNear(const SimulationResults& r, double x, double y, double z) {
    int32_t best = 0;
    double bestD = 1e300;
    for (int32_t p = 0; p < r.pointCount; ++p) {
        const double d = std::hypot(r.pointX.At(p) - x, std::hypot(r.pointY.At(p) - y, r.pointZ.At(p) - z));
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return r.pointCurrent.At(best);
}

IncidentField Elementary(double x, double y, double z, double elevation, double azimuth,
                         double moment) {
    IncidentField f;
    f.kind = IncidentKind::ElementaryCurrent;
    f.x = x;
    f.y = y;
    f.z = z;
    f.elevation = elevation;
    f.azimuth = azimuth;
    f.moment = moment;
    return f;
}

// nec2c 1.3 on the same structure (a 0.48 m wire along z and one along y through x = 0.2 m,
// 22 segments each, radius 1 mm, 299.8 MHz): each wire's current at its middle as the mean of
// its two middle segments' (EX 1, 2 and 3: symmetric, the mean is either; EX 4: their mean),
// and the cross section of the RP card in the backscatter direction (its gain column, sigma /
// lambda^2 in dB). Peers within 2 % in magnitude and 3 degrees in phase: nec2c's current
// expansion is not ours, and its centre current differs from ours by about 1 % at 22 segments.
TEST(IncidentField, AgreesWithNec2cOnTheSameDecks) {
    struct Case {
        const char* name;
        IncidentField field;
        mxComplex wire1, wire2;
        double rcsDb;  // -999: not compared
    };
    const std::vector<Case> cases = {
        {"EX 1 broadside", PlaneWave(90, 0), {-4.1766e-3, 8.5123e-4}, {0, 0}, -0.86},
        {"EX 2 right elliptic", PlaneWave(90, 0, 30, IncidentKind::RightEllipticPlaneWave, 0.5),
         {-3.4043e-3, 1.7814e-3}, {-5.5601e-4, 2.7640e-3}, -999},
        {"EX 3 left elliptic", PlaneWave(90, 0, 30, IncidentKind::LeftEllipticPlaneWave, 0.5),
         {-3.8299e-3, -3.0697e-4}, {2.6562e-3, 9.4517e-4}, -999},
        {"EX 1 oblique", PlaneWave(60, 10, 20), {-0.5 * (3.2166e-3 + 3.1993e-3), 6.4754e-4},
         {0.5 * (1.1437e-3 + 1.1421e-3), 0.5 * (1.3582e-3 + 1.3559e-3)}, -3.55},
        {"EX 4", Elementary(0.3, 0.05, 0.1, 60, 30, 0.01),
         {-0.5 * (9.4248e-3 + 9.5126e-3), 1.1764e-2},
         {-0.5 * (8.3605e-3 + 9.1076e-3), -0.5 * (9.2216e-3 + 9.1979e-3)}, -999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = AtOneMetreWavelength(MakeDataset(
            {MakeNode(0, 0, -0.24), MakeNode(0, 0, 0.24), MakeNode(0.2, -0.24, 0), MakeNode(0.2, 0.24, 0)},
            {MakeWire(1, 2, 22), MakeWire(3, 4, 22)}, {}));
        d.incidentFields.push_back(c.field);
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        const SimulationResults& r = d.results;
        const mxComplex got[2] = {CurrentNear(r, 0, 0, 0), CurrentNear(r, 0.2, 0, 0)};
        const mxComplex want[2] = {c.wire1, c.wire2};
        for (int w = 0; w < 2; ++w) {
            SCOPED_TRACE(w + 1);
            if (want[w].Abs() < 1e-9) {
                EXPECT_LT(got[w].Abs(), 1e-9 * got[0].Abs() + 1e-15);
                continue;
            }
            EXPECT_NEAR(got[w].Abs() / want[w].Abs(), 1.0, 0.02);
            EXPECT_NEAR(std::remainder(std::atan2(got[w].im, got[w].re) - std::atan2(want[w].im, want[w].re), 2 * kPi) * 180 / kPi, 0.0, 3.0);
        }
        if (c.rcsDb > -999) {
            const double sigma = r.scattering.directions.at(0).monostaticRcs;
            EXPECT_NEAR(sigma / std::pow(10.0, c.rcsDb / 10), 1.0, 0.02);
        }
    }
}

}  // namespace
