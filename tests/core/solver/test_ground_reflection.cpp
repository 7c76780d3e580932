// The reflection coefficients of a finite ground up to grazing incidence: their limits (-1 for
// both polarisations over a ground that differs from the upper medium, nothing at all from one
// that is the upper medium, lossless or lossy), the far field of dipoles over every kind of
// ground continuous at the horizon, and a transparent ground giving the free-space pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "model/GroundPresets.h"
#include "solver/Ground.h"
#include "solver/Medium.h"
#include "solver/PatternFigures.h"
#include "solver/Stages.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180;

struct GroundCase {
    const char* name;
    GroundType type;
    double permittivity, conductivity;
    double mediumConductivity;  // S/m of the upper medium
};

// Every kind of ground: the perfect one, the presets, a transparent one in a lossless and in a
// lossy medium, one differing from the medium by 1e-4, and a lossless dielectric.
std::vector<GroundCase> Grounds() {
    std::vector<GroundCase> g = {
        {"perfect", GroundType::Perfect, 1, 0, 0},
        {"transparent (1, 0 S/m)", GroundType::Finite, 1, 0, 0},
        {"transparent in a lossy medium (1, 0.001 S/m)", GroundType::Finite, 1, 0.001, 0.001},
        {"almost transparent (1.0001, 0 S/m)", GroundType::Finite, 1.0001, 0, 0},
        {"lossless dielectric (4, 0 S/m)", GroundType::Finite, 4, 0, 0},
    };
    for (const GroundPreset& p : kGroundPresets)
        g.push_back({p.key, GroundType::Finite, p.permittivity, p.conductivity, 0});
    return g;
}

bool Transparent(const GroundCase& g) {
    return g.type == GroundType::Finite && g.permittivity == 1 &&
           g.conductivity == g.mediumConductivity;
}

Dataset Over(Dataset d, const GroundCase& g) {
    d.options.groundType = g.type;
    d.options.groundPermittivity = g.permittivity;
    d.options.groundConductivity = g.conductivity;
    d.options.mediumConductivity = g.mediumConductivity;
    return d;
}

// Half-wave dipoles at 300 MHz (lambda = 1 m) a wavelength above the ground: a vertical one
// from z = 1.0 to 1.5 m, whose field at the horizon is theta-polarised (the vertical
// coefficient), and a horizontal one along x at z = 1.25 m, whose broadside field at phi = 90
// degrees is phi-polarised (the horizontal coefficient).
struct Antenna {
    const char* name;
    Dataset dataset;
    double phi;  // the azimuth of the horizon directions looked at
};

std::vector<Antenna> Antennas() {
    return {
        {"vertical dipole",
         MakeDataset({MakeNode(0, 0, 1.0), MakeNode(0, 0, 1.5)}, {MakeWire(1, 2, 11)},
                     {MakeGenerator(1, 0.5)}),
         0},
        {"horizontal dipole",
         MakeDataset({MakeNode(-0.25, 0, 1.25), MakeNode(0.25, 0, 1.25)}, {MakeWire(1, 2, 11)},
                     {MakeGenerator(1, 0.5)}),
         90},
    };
}

Dataset Simulated(Dataset d) {
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    return d;
}

// The power gains of a simulated dataset towards the given directions (degrees), by the
// patterns stage itself over a direction list of these directions.
std::vector<double> GainsTowards(const Dataset& d, const std::vector<double>& thetas,
                                 const std::vector<double>& phis) {
    SimulationResults r = d.results;
    r.pattern2DTheta.SetSize(0);
    r.pattern2DPhi.SetSize(0);
    for (size_t i = 0; i < thetas.size(); ++i) {
        r.pattern2DTheta.Append(thetas[i]);
        r.pattern2DPhi.Append(phis[i]);
    }
    const MediumConstants medium = ComputeMedium(d.options);
    PATTERNS(d.options, medium, r);
    std::vector<double> gains;
    for (size_t i = 0; i < thetas.size(); ++i)
        gains.push_back(PowerGainOfField(r.pattern2DE.At(static_cast<int32_t>(i)),
                                         (1.0 / medium.eta).re, r.realInputPower));
    return gains;
}

TEST(GroundReflection, CoefficientsUpToGrazingIncidence) {
    for (const GroundCase& g : Grounds()) {
        if (g.type != GroundType::Finite) continue;
        SCOPED_TRACE(g.name);
        SimulationOptions o;
        o.groundType = g.type;
        o.groundPermittivity = g.permittivity;
        o.groundConductivity = g.conductivity;
        o.mediumConductivity = g.mediumConductivity;
        const mxComplex ratio = GroundPermittivityRatio(o, ComputeMedium(o));
        for (double thetaDeg : {0.0, 45.0, 89.0, 89.999, 90.0}) {
            SCOPED_TRACE(thetaDeg);
            const double c = thetaDeg == 90.0 ? 0.0 : std::cos(thetaDeg * kDegree);
            // Also at the cosine of 90 degrees in double, 6.1e-17 rather than 0.
            for (double cosTheta : {c, std::cos(thetaDeg * kDegree)}) {
                const FresnelPair f = FresnelCoefficients(cosTheta, ratio);
                ASSERT_TRUE(std::isfinite(f.vertical.Abs()) && std::isfinite(f.horizontal.Abs()));
                // A passive ground reflects no more than it receives.
                EXPECT_LE(f.vertical.Abs(), 1.0 + 1e-15);
                EXPECT_LE(f.horizontal.Abs(), 1.0 + 1e-15);
                if (Transparent(g)) {
                    // No reflection at any angle: exactly, since the ratio is exactly 1.
                    EXPECT_EQ(f.vertical.Abs(), 0.0);
                    EXPECT_EQ(f.horizontal.Abs(), 0.0);
                } else if (cosTheta == 0.0) {
                    // The limit at grazing incidence: (-w) / w and w / w (the horizontal one is
                    // relative to the image's reversed phi part, so the reflection is -1).
                    EXPECT_NEAR(f.vertical.re, -1.0, 1e-15);
                    EXPECT_NEAR(f.vertical.im, 0.0, 1e-15);
                    EXPECT_NEAR(f.horizontal.re, 1.0, 1e-15);
                    EXPECT_NEAR(f.horizontal.im, 0.0, 1e-15);
                }
            }
        }
    }
}

// Over every ground the gain at the horizon is the limit of the gain just above it: within 1e-4
// of the largest gain between 90 and 89.999 degrees (the pattern's slope there is far smaller;
// before the limit was taken a transparent ground gave four times the free-space gain at 90
// degrees and the free-space gain at 89.999). Over a ground that differs from the medium the
// direct and reflected waves cancel at the horizon.
TEST(GroundReflection, GainAtTheHorizonIsTheLimitFromAbove) {
    for (const Antenna& a : Antennas()) {
        SCOPED_TRACE(a.name);
        for (const GroundCase& g : Grounds()) {
            SCOPED_TRACE(g.name);
            // The currents are all that is needed: the coarsest pattern grids.
            Dataset coarse = Over(a.dataset, g);
            coarse.options.pattern3DStep = 90;
            coarse.options.pattern2DStep = 90;
            coarse.RecomputeDerived();
            const Dataset d = Simulated(coarse);
            const std::vector<double> gains =
                GainsTowards(d, {90.0, 89.999, 60.0}, {a.phi, a.phi, a.phi});
            const double scale = std::max({gains[0], gains[1], gains[2]});
            ASSERT_GT(scale, 0.1);
            EXPECT_NEAR(gains[0], gains[1], 1e-4 * scale);
            if (g.type == GroundType::Finite && !Transparent(g)) {
                EXPECT_NEAR(gains[0], 0.0, 1e-12 * scale);
            }
        }
    }
}

// A transparent ground is free space: at every direction of the upper half-space (the 3D grid
// and the three plane cuts) the gain in dBi equals free space's to 1e-6 dB, in a lossless and in
// a lossy medium, for both polarisations.
TEST(GroundReflection, TransparentGroundGivesTheFreeSpacePattern) {
    for (const Antenna& a : Antennas()) {
        SCOPED_TRACE(a.name);
        for (const GroundCase& g : Grounds()) {
            if (!Transparent(g)) continue;
            SCOPED_TRACE(g.name);
            Dataset free = a.dataset;
            free.options.mediumConductivity = g.mediumConductivity;
            free = Simulated(free);
            const Dataset over = Simulated(Over(a.dataset, g));
            const double rInv = (1.0 / ComputeMedium(free.options).eta).re;
            struct Grid {
                const char* name;
                const mxDoubleArray &theta, &freeE, &overE;
            };
            const Grid grids[] = {
                {"3D grid", free.results.pattern3DTheta, free.results.pattern3DE,
                 over.results.pattern3DE},
                {"plane cuts", free.results.pattern2DTheta, free.results.pattern2DE,
                 over.results.pattern2DE},
            };
            for (const Grid& grid : grids) {
                SCOPED_TRACE(grid.name);
                ASSERT_EQ(grid.freeE.size, grid.overE.size);
                int32_t compared = 0;
                for (int32_t i = 0; i < grid.freeE.size; ++i) {
                    if (grid.theta.At(i) > 90) continue;
                    const double freeDbi = GainDbi(
                        PowerGainOfField(grid.freeE.At(i), rInv, free.results.realInputPower));
                    const double overDbi = GainDbi(
                        PowerGainOfField(grid.overE.At(i), rInv, over.results.realInputPower));
                    ASSERT_NEAR(overDbi, freeDbi, 1e-6) << "direction " << i;
                    ++compared;
                }
                EXPECT_GT(compared, 0);
            }
        }
    }
}

}  // namespace
