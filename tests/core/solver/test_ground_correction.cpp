// The image field over a finite ground by quadrature (solver/GroundCorrection.h): the batched
// sums against a plain point-by-point evaluation with the library's Fresnel coefficients, the
// rules themselves, and the mode reactions with the chosen number of points against fine
// quadratures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "solver/Ground.h"
#include "solver/GroundCorrection.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

mxComplex Sinh(const mxComplex& x) {
    const mxComplex e = exp(x);
    return (e - 1.0 / e) / 2;
}

mxDoubleVector Unit(const mxDoubleVector& v) {
    return v / v.Norm();
}

// The image segment of a real segment from a to b (both above the ground) as the source, the
// real segment from c to d as the test segment.
ImageFieldPair Pair(const mxDoubleVector& a, const mxDoubleVector& b, const mxDoubleVector& c,
                    const mxDoubleVector& d, const mxComplex& gamma, const mxComplex& epsilon,
                    double perfectPart) {
    ImageFieldPair p;
    p.testStart = c;
    p.testLength = (d - c).Norm();
    p.testAxis = (d - c) / p.testLength;
    p.testSinh = Sinh(gamma * p.testLength);
    const mxDoubleVector ia{a.x, a.y, -a.z}, ib{b.x, b.y, -b.z};
    p.sourceStart = ia;
    p.sourceLength = (ib - ia).Norm();
    p.sourceAxis = (ib - ia) / p.sourceLength;
    p.sourceCentre = (ia + ib) / 2.0;
    const mxComplex e = exp(gamma * p.sourceLength);
    p.sourceCosh = (e + 1.0 / e) / 2;
    p.sourceSinh = (e - 1.0 / e) / 2;
    p.radius2 = 1e-6;
    p.gamma = gamma;
    p.epsilonRatio = epsilon;
    p.perfectPart = perfectPart;
    return p;
}

// The same sums point by point: the image field of the closed forms' reduced kernel, split by
// the plane of incidence and weighted with FresnelCoefficients.
void PlainSums(const ImageFieldPair& p, const ImageRule& rule, mxComplex acc[2][2]) {
    const mxDoubleVector &u1 = p.testAxis, &u2 = p.sourceAxis;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) acc[k][l] = mxComplex();
    for (int q = 0; q < rule.count; ++q) {
        const double w = rule.weight[q];
        const double e = rule.fraction[q] * p.testLength;
        const mxDoubleVector x = p.testStart + e * u1;
        const double F = (x - p.sourceStart).Dot(u2);
        const mxDoubleVector rho = (x - p.sourceStart) - F * u2;
        const double rho2 = rho.Dot(rho) + p.radius2;
        const double FL = F - p.sourceLength;
        const double R1 = std::sqrt(rho2 + F * F), R2 = std::sqrt(rho2 + FL * FL);
        const mxComplex e1 = exp(-p.gamma * R1), e2 = exp(-p.gamma * R2);
        const mxComplex g1 = e1 / R1, g2 = e2 / R2;
        const mxComplex &C2 = p.sourceCosh, &S2 = p.sourceSinh;
        const mxComplex V[2] = {S2 * e1 + C2 * F * g1 - FL * g2, -S2 * e2 + C2 * FL * g2 - F * g1};
        const mxComplex axial[2] = {g2 - C2 * g1, g1 - C2 * g2};
        const mxDoubleVector d = x - p.sourceCentre;
        const double horizontal = std::sqrt(d.x * d.x + d.y * d.y);
        const FresnelPair f = FresnelCoefficients(d.z / d.Norm(), p.epsilonRatio);
        double acrossU1 = 0, acrossU2 = 0, acrossRho = 0;
        if (horizontal > 1e-12 * d.Norm()) {
            const mxDoubleVector phi{-d.y / horizontal, d.x / horizontal, 0.0};
            acrossU1 = phi.Dot(u1);
            acrossU2 = phi.Dot(u2);
            acrossRho = phi.Dot(rho) / rho2;
        }
        const mxComplex tau[2] = {Sinh(p.gamma * (p.testLength - e)), Sinh(p.gamma * e)};
        for (int l = 0; l < 2; ++l) {
            const mxComplex alongU1 = u1.Dot(u2) * axial[l] + rho.Dot(u1) / rho2 * V[l];
            const mxComplex alongPhi = acrossU2 * axial[l] + acrossRho * V[l];
            const mxComplex weighted = (f.vertical - p.perfectPart) * alongU1 +
                                       (f.horizontal - f.vertical) * acrossU1 * alongPhi;
            for (int k = 0; k < 2; ++k) acc[k][l] += w * weighted * tau[k];
        }
    }
}

double Largest(const mxComplex s[2][2]) {
    double m = 0;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) m = std::max(m, s[k][l].Abs());
    return m;
}

TEST(ImageFieldSums, AgreeWithAPlainEvaluationOfTheFresnelWeightedField) {
    // The arrays, the square root without atan2 and the mirrored test currents change only
    // the rounding: the sums agree with the plain evaluation to 1e-12 of their size.
    const mxComplex lossless(0, kTwoPi);
    const mxComplex lossy(0.4, kTwoPi);  // a lossy medium above the ground
    struct Case {
        const char* name;
        mxDoubleVector a, b, c, d;  // source's real segment a -> b, test segment c -> d
        mxComplex gamma, epsilon;
        double perfectPart;
    };
    const std::vector<Case> cases = {
        {"skew segments over average ground",
         {0.1, 0.0, 0.3},
         {0.12, 0.04, 0.33},
         {0.4, 0.2, 0.5},
         {0.43, 0.25, 0.49},
         lossless,
         {13, -0.3},
         0.0},
        {"the correction alone over sea water",
         {0.1, 0.0, 0.3},
         {0.12, 0.04, 0.33},
         {0.4, 0.2, 0.5},
         {0.43, 0.25, 0.49},
         lossless,
         {81, -300},
         1.0},
        {"lossless ground near the Brewster angle",
         {0, 0, 0.1},
         {0.05, 0, 0.1},
         {1.2, 0.1, 0.2},
         {1.25, 0.1, 0.2},
         lossless,
         {4, 0},
         0.0},
        {"vertical wire straight above its image",
         {0, 0, 0.2},
         {0, 0, 0.25},
         {0, 0, 0.3},
         {0, 0, 0.35},
         lossless,
         {13, -0.3},
         0.0},
        {"ground less dense than the lossy medium above",
         {0, 0, 0.2},
         {0.05, 0.01, 0.22},
         {0.6, 0.3, 0.1},
         {0.62, 0.35, 0.12},
         lossy,
         {0.3, -0.05},
         0.0},
        {"a ground that is the medium above",
         {0, 0, 0.2},
         {0.05, 0.01, 0.22},
         {0.6, 0.3, 0.1},
         {0.62, 0.35, 0.12},
         lossless,
         {1, 0},
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageFieldPair p = Pair(c.a, c.b, c.c, c.d, c.gamma, c.epsilon, c.perfectPart);
        const std::vector<std::pair<const char*, ImageRule>> rules = {
            {"Simpson 2", SimpsonRule(2)},
            {"Simpson 8", SimpsonRule(8)},
            {"Simpson 64", SimpsonRule(64)},
            {"Gauss 1", GaussRule(1)},
            {"Gauss 3", GaussRule(3)},
            {"Gauss 8", GaussRule(8)},
            {"Gauss 16", GaussRule(kMaxGaussPoints)}};
        for (const auto& [ruleName, rule] : rules) {
            SCOPED_TRACE(ruleName);
            mxComplex batched[2][2], plain[2][2];
            ImageFieldSums(p, rule, batched);
            PlainSums(p, rule, plain);
            const double size = Largest(plain);
            ASSERT_GT(size, 0.0);
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) {
                    EXPECT_NEAR(batched[k][l].re, plain[k][l].re, 1e-12 * size);
                    EXPECT_NEAR(batched[k][l].im, plain[k][l].im, 1e-12 * size);
                }
        }
    }
}

TEST(ImageFieldSums, VanishOverAGroundThatIsTheMediumAbove) {
    // Both Fresnel coefficients are 0 (to rounding): the whole image field is nothing, and the
    // correction is the perfect image field reversed.
    ImageFieldPair p = Pair({0, 0, 0.2}, {0.05, 0.01, 0.22}, {0.6, 0.3, 0.1}, {0.62, 0.35, 0.12},
                            {0, kTwoPi}, {1, 0}, 0.0);
    mxComplex whole[2][2], correction[2][2], perfect[2][2];
    ImageFieldSums(p, GaussRule(4), whole);
    p.perfectPart = 1;
    ImageFieldSums(p, GaussRule(4), correction);
    p.epsilonRatio = {0, -1e30};  // a perfect conductor
    p.perfectPart = 0;
    ImageFieldSums(p, GaussRule(4), perfect);
    const double size = Largest(perfect);
    ASSERT_GT(size, 0.0);
    EXPECT_LT(Largest(whole), 1e-15 * size);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l)
            EXPECT_LT((correction[k][l] + perfect[k][l]).Abs(), 1e-12 * size);
}

TEST(ImageRules, IntegratePolynomialsToTheirDegreeAndAreSymmetric) {
    // Simpson's rule is exact for cubics, the Gauss-Legendre rule of m points for degree
    // 2m - 1; the test currents take the mirrored point, so every rule is symmetric.
    struct Case {
        const char* name;
        ImageRule rule;
        int degree;
    };
    const std::vector<Case> cases = {
        {"Simpson 2", SimpsonRule(2), 3}, {"Simpson 10", SimpsonRule(10), 3},
        {"Gauss 1", GaussRule(1), 1},     {"Gauss 2", GaussRule(2), 3},
        {"Gauss 5", GaussRule(5), 9},     {"Gauss 16", GaussRule(kMaxGaussPoints), 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int power = 0; power <= c.degree; ++power) {
            double sum = 0;
            for (int q = 0; q < c.rule.count; ++q)
                sum += c.rule.weight[q] * std::pow(c.rule.fraction[q], power);
            EXPECT_NEAR(sum, 1.0 / (power + 1), 1e-14) << power;  // the integral over [0, 1]
        }
        for (int q = 0; q < c.rule.count; ++q) {
            EXPECT_NEAR(c.rule.fraction[q] + c.rule.fraction[c.rule.count - 1 - q], 1.0, 1e-15);
            EXPECT_EQ(c.rule.weight[q], c.rule.weight[c.rule.count - 1 - q]);
        }
    }
    // Gauss-Legendre is not exact one degree higher.
    const ImageRule& g3 = GaussRule(3);
    double sum = 0;
    for (int q = 0; q < g3.count; ++q) sum += g3.weight[q] * std::pow(g3.fraction[q], 6);
    EXPECT_GT(std::fabs(sum - 1.0 / 7), 1e-6);
}

// The reaction of a mode on the real wire c0 -> c1 -> c2 (its two half-bases meeting at c1)
// with the image of a mode on a0 -> a1 -> a2, as the matrix sums it from the four segment
// pairs, each by the rule ruleOf(test length, distance from the image) gives; without the
// constant -eta / (4 pi).
template <typename RuleFn>
mxComplex ModeReaction(const mxDoubleVector (&a)[3], const mxDoubleVector (&c)[3],
                       const mxComplex& gamma, const mxComplex& epsilon, const RuleFn& ruleOf) {
    mxComplex sum;
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 2; ++s) {
            const ImageFieldPair p = Pair(a[s], a[s + 1], c[t], c[t + 1], gamma, epsilon, 0.0);
            const double gap = std::min(c[t].z, c[t + 1].z) + std::min(a[s].z, a[s + 1].z);
            mxComplex sums[2][2];
            ImageFieldSums(p, ruleOf(p.testLength, gap), sums);
            // The mode's half-basis on the first segment is 1 at its end, on the second at
            // its start.
            sum += sums[1 - t][1 - s] * p.testLength / (p.sourceSinh * p.testSinh);
        }
    return sum;
}

TEST(ImageGaussPoints, ModeReactionsWithinOneMillionthOfFineQuadratures) {
    // Convergence: the chosen Gauss-Legendre points against 16 of them and against the
    // Simpson rule of 64 intervals (the two references agree to 1e-7; the second agrees with
    // the perfect image's closed forms plus the finely integrated correction to about 1e-11
    // on whole matrices), for modes from the lowest height the quadrature takes (about one
    // segment length) up, segments of 0.005 to 0.2 wavelengths (wavelength 1), over several
    // grounds and in a lossy medium.
    struct Case {
        const char* name;
        double segment;  // length, wavelengths
        double height;   // of the lowest point, in segment lengths
        mxDoubleVector testDirection, sourceDirection, offset;  // offset: test from source
        mxComplex gamma, epsilon;
    };
    const mxComplex lossless(0, kTwoPi);
    const std::vector<Case> cases = {
        {"horizontal mode with its own image",
         0.0227,
         4.4,
         {1, 0, 0},
         {1, 0, 0},
         {0, 0, 0},
         lossless,
         {13, -0.3}},
        {"horizontal mode low over sea water",
         0.0227,
         1.6,
         {1, 0, 0},
         {1, 0, 0},
         {0, 0, 0},
         lossless,
         {81, -300}},
        {"horizontal mode at the lowest height",
         0.0227,
         1.05,
         {1, 0, 0},
         {1, 0, 0},
         {0, 0, 0},
         lossless,
         {13, -0.3}},
        {"vertical mode with its own image",
         0.05,
         10,
         {0, 0, 1},
         {0, 0, 1},
         {0, 0, 0},
         lossless,
         {13, -0.3}},
        {"vertical dipoles side by side",
         0.05,
         10,
         {0, 0, 1},
         {0, 0, 1},
         {1.0, 0.5, 0},
         lossless,
         {13, -0.3}},
        {"skew modes near the Brewster angle",
         0.03,
         1.6,
         {1, 0.3, 0.2},
         {0.2, 1, -0.1},
         {0.08, 0.1, 0.05},
         lossless,
         {4, 0}},
        {"short segments high up",
         0.005,
         40,
         {0.3, 1, 0.5},
         {1, 0, 0},
         {0.3, 0.2, 0.4},
         lossless,
         {13, -0.3}},
        {"long segments", 0.2, 10, {1, 0, 0.1}, {0, 1, 0}, {0.2, 0.3, 0}, lossless, {13, -0.3}},
        {"in a lossy medium",
         0.02,
         2.5,
         {1, 0, 0},
         {0.6, 0.8, 0},
         {0.1, 0.1, 0.02},
         {0.8, kTwoPi},
         {3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double L = c.segment, z = c.height * L;
        // Both wires start at their lowest point, the source at z above the ground.
        auto wire = [&](const mxDoubleVector& lowest, const mxDoubleVector& direction,
                        mxDoubleVector(&p)[3]) {
            const mxDoubleVector u = Unit(direction);
            const mxDoubleVector s =
                u.z < 0 ? lowest - (2 * L * u.z) * mxDoubleVector{0, 0, 1} : lowest;
            for (int k = 0; k < 3; ++k) p[k] = s + (k * L) * u;
        };
        mxDoubleVector a[3], t[3];
        wire({0, 0, z}, c.sourceDirection, a);
        wire(mxDoubleVector{0, 0, z} + c.offset, c.testDirection, t);
        ASSERT_TRUE(ImageReactionByQuadrature(L, z, c.gamma));
        const mxComplex chosen = ModeReaction(a, t, c.gamma, c.epsilon, [&](double L1, double gap) {
            return GaussRule(ImageGaussPoints(L1, gap, c.gamma));
        });
        const mxComplex gauss = ModeReaction(
            a, t, c.gamma, c.epsilon, [](double, double) { return GaussRule(kMaxGaussPoints); });
        const mxComplex simpson = ModeReaction(a, t, c.gamma, c.epsilon, [](double, double) {
            return SimpsonRule(kMaxImagePoints - 1);
        });
        ASSERT_GT(gauss.Abs(), 0.0);
        EXPECT_LT((simpson - gauss).Abs(), 1e-7 * gauss.Abs());
        EXPECT_LT((chosen - gauss).Abs(), 1e-6 * gauss.Abs());
    }
}

TEST(ImageGaussPoints, GrowAsTheImageComesCloserAndWithTheSegmentsPhase) {
    const mxComplex gamma(0, kTwoPi);
    const double L = 0.02;
    int32_t previous = kMaxGaussPoints + 1;
    for (double gap : {1.2 * L, 2 * L, 4 * L, 10 * L, 100 * L, 1000 * L}) {
        SCOPED_TRACE(gap);
        const int32_t m = ImageGaussPoints(L, gap, gamma);
        EXPECT_LE(m, previous);
        EXPECT_GE(m, 1);
        previous = m;
    }
    EXPECT_GT(ImageGaussPoints(L, 1.2 * L, gamma), ImageGaussPoints(L, 1000 * L, gamma));
    // Far from the image, longer segments need more points for the phase.
    EXPECT_GT(ImageGaussPoints(0.2, 100.0, gamma), ImageGaussPoints(0.002, 100.0, gamma));
    // No rule suffices within half a segment length of the image; the quadrature takes sources
    // from about one segment length up (their images are at least that far).
    EXPECT_GT(ImageGaussPoints(L, 0.5 * L, gamma), kMaxGaussPoints);
    EXPECT_TRUE(ImageReactionByQuadrature(L, 1.1 * L, gamma));
    EXPECT_FALSE(ImageReactionByQuadrature(L, 0.9 * L, gamma));
    EXPECT_FALSE(ImageReactionByQuadrature(1.0, 100.0, gamma)) << "a wavelength long";
}

}  // namespace
