#include "solver/GroundCorrection.h"

#include <algorithm>
#include <cmath>

#include "solver/VectorMath.h"

namespace {

constexpr int kStride = kMaxImagePoints + 3;  // the points rounded up to a multiple of 4

// Geometry of every point of the test segment: the distances of the closed forms' reduced
// kernel from the source's ends, the projections of the lateral vector, the angle of incidence
// and the horizontal unit vector across the plane of incidence.
struct PointGeometry {
    alignas(32) double F[kStride], FL[kStride], R1[kStride], R2[kStride];
    alignas(32) double inverseR1[kStride], inverseR2[kStride];
    alignas(32) double cRho[kStride];  // (rho . u1) / rho2
    alignas(32) double cosTheta[kStride];
    // With phi' = (-cy, cx, 0) across the plane of incidence: (phi' . u1) / |phi'|^2,
    // phi' . u2 and (phi' . rho) / rho2.
    alignas(32) double acrossU1[kStride], acrossU2[kStride], acrossRho[kStride];
};

// What the selects below need: no floating-point traps are enabled, so the compiler may
// evaluate both sides (which it otherwise refuses for the ordered comparisons); the values are
// unchanged. No fused multiply-adds either way, so both clones give the same bits. (The file
// is built without errno for the square roots, which would keep the loops scalar.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ORBELIX_IMAGE_CLONES \
    __attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
#else
#define ORBELIX_IMAGE_CLONES
#endif

ORBELIX_IMAGE_CLONES
void Geometry(const ImageFieldPair& p, const mxDoubleVector& centre, int32_t count,
              const double* position, PointGeometry& g) {
    const double p1x = p.testStart.x, p1y = p.testStart.y, p1z = p.testStart.z;
    const double u1x = p.testAxis.x, u1y = p.testAxis.y, u1z = p.testAxis.z;
    const double p3x = p.sourceStart.x, p3y = p.sourceStart.y, p3z = p.sourceStart.z;
    const double u2x = p.sourceAxis.x, u2y = p.sourceAxis.y, u2z = p.sourceAxis.z;
    const double L2 = p.sourceLength, a2 = p.radius2;
#pragma omp simd
    for (int32_t q = 0; q < count; ++q) {
        const double e = position[q];
        const double xx = p1x + e * u1x, xy = p1y + e * u1y, xz = p1z + e * u1z;
        const double dx = xx - p3x, dy = xy - p3y, dz = xz - p3z;
        const double F = dx * u2x + dy * u2y + dz * u2z;
        const double rx = dx - F * u2x, ry = dy - F * u2y, rz = dz - F * u2z;
        const double rho2 = (rx * rx + ry * ry + rz * rz) + a2;
        const double FL = F - L2;
        const double R1 = std::sqrt(rho2 + F * F), R2 = std::sqrt(rho2 + FL * FL);
        const double inverseRho2 = 1.0 / rho2;
        g.F[q] = F;
        g.FL[q] = FL;
        g.R1[q] = R1;
        g.R2[q] = R2;
        g.inverseR1[q] = 1.0 / R1;
        g.inverseR2[q] = 1.0 / R2;
        g.cRho[q] = (rx * u1x + ry * u1y + rz * u1z) * inverseRho2;
        // The plane of incidence: the vertical through the image centre and the point; the
        // unit vector phi across it is horizontal (none straight above the centre). The field
        // takes the product of two projections on phi, so the unnormalised (-cy, cx) serves,
        // with one factor divided by its squared length.
        const double cx = xx - centre.x, cy = xy - centre.y, cz = xz - centre.z;
        const double horizontal2 = cx * cx + cy * cy;
        const double distance2 = horizontal2 + cz * cz;
        g.cosTheta[q] = cz / std::sqrt(distance2);
        const bool across = horizontal2 > 1e-24 * distance2;
        const double inverseH2 = across ? 1.0 / (across ? horizontal2 : 1.0) : 0.0;
        g.acrossU1[q] = (cx * u1y - cy * u1x) * inverseH2;
        g.acrossU2[q] = cx * u2y - cy * u2x;
        g.acrossRho[q] = (cx * ry - cy * rx) * inverseRho2;
    }
}

// The weighted field of the two source half-bases at every point, Simpson weight included.
struct PointField {
    alignas(32) double re[2][kStride], im[2][kStride];
};

ORBELIX_IMAGE_CLONES
void Field(const ImageFieldPair& p, const PointGeometry& g, const double* e1Re, const double* e1Im,
           const double* e2Re, const double* e2Im, const double* weight, int32_t count,
           PointField& out) {
    const double C2r = p.sourceCosh.re, C2i = p.sourceCosh.im;
    const double S2r = p.sourceSinh.re, S2i = p.sourceSinh.im;
    const double er = p.epsilonRatio.re, ei = p.epsilonRatio.im;
    const double cosPsi = p.testAxis.Dot(p.sourceAxis);
    const double perfect = p.perfectPart;
#pragma omp simd
    for (int32_t q = 0; q < count; ++q) {
        const double w = weight[q];
        const double i1 = g.inverseR1[q], i2 = g.inverseR2[q], F = g.F[q], FL = g.FL[q];
        const double g1r = e1Re[q] * i1, g1i = e1Im[q] * i1;
        const double g2r = e2Re[q] * i2, g2i = e2Im[q] * i2;
        // C2 g1 and C2 g2.
        const double c1r = C2r * g1r - C2i * g1i, c1i = C2r * g1i + C2i * g1r;
        const double c2r = C2r * g2r - C2i * g2i, c2i = C2r * g2i + C2i * g2r;
        // S2 e1 and S2 e2.
        const double s1r = S2r * e1Re[q] - S2i * e1Im[q], s1i = S2r * e1Im[q] + S2i * e1Re[q];
        const double s2r = S2r * e2Re[q] - S2i * e2Im[q], s2i = S2r * e2Im[q] + S2i * e2Re[q];
        // V = {S2 e1 + C2 F g1 - FL g2, -S2 e2 + C2 FL g2 - F g1}, axial = {g2 - C2 g1, g1 - C2
        // g2}.
        const double v0r = s1r + F * c1r - FL * g2r, v0i = s1i + F * c1i - FL * g2i;
        const double v1r = -s2r + FL * c2r - F * g1r, v1i = -s2i + FL * c2i - F * g1i;
        const double a0r = g2r - c1r, a0i = g2i - c1i;
        const double a1r = g1r - c2r, a1i = g1i - c2i;
        const double cRho = g.cRho[q], aU2 = g.acrossU2[q], aRho = g.acrossRho[q];
        const double u0r = cosPsi * a0r + cRho * v0r, u0i = cosPsi * a0i + cRho * v0i;
        const double u1r = cosPsi * a1r + cRho * v1r, u1i = cosPsi * a1i + cRho * v1i;
        const double f0r = aU2 * a0r + aRho * v0r, f0i = aU2 * a0i + aRho * v0i;
        const double f1r = aU2 * a1r + aRho * v1r, f1i = aU2 * a1i + aRho * v1i;
        // Fresnel coefficients: w = sqrt(eps - sin^2 theta) (principal root, formed without
        // cancellation on either side of the imaginary axis), vertical (eps c - w) / (eps c +
        // w), horizontal (w - c) / (w + c). eps - sin^2 theta is taken as (eps - 1) + c^2, which
        // keeps the ground's contrast with the upper medium towards the horizon (and no
        // reflection at all from a ground that is the upper medium).
        const double c = g.cosTheta[q];
        const double zr = (er - 1.0) + c * c, zi = ei;
        const double modulus = std::sqrt(zr * zr + zi * zi);
        const double t = std::sqrt(0.5 * (modulus + std::fabs(zr)));
        const double other = t > 0.0 ? 0.5 * zi / t : 0.0;
        const double wr = zr >= 0.0 ? t : std::fabs(other);
        const double wi = zr >= 0.0 ? other : (zi >= 0.0 ? t : -t);
        const double ecr = er * c, eci = ei * c;
        const double nvr = ecr - wr, nvi = eci - wi, dvr = ecr + wr, dvi = eci + wi;
        const double iv = 1.0 / (dvr * dvr + dvi * dvi);
        const double gvr = (nvr * dvr + nvi * dvi) * iv, gvi = (nvi * dvr - nvr * dvi) * iv;
        const double nhr = wr - c, dhr = wr + c;
        const double ih = 1.0 / (dhr * dhr + wi * wi);
        const double ghr = (nhr * dhr + wi * wi) * ih, ghi = (wi * dhr - nhr * wi) * ih;
        const double inr = gvr - perfect, ini = gvi;
        const double aU1 = g.acrossU1[q];
        const double xr = (ghr - gvr) * aU1, xi = (ghi - gvi) * aU1;
        out.re[0][q] = w * ((inr * u0r - ini * u0i) + (xr * f0r - xi * f0i));
        out.im[0][q] = w * ((inr * u0i + ini * u0r) + (xr * f0i + xi * f0r));
        out.re[1][q] = w * ((inr * u1r - ini * u1i) + (xr * f1r - xi * f1i));
        out.im[1][q] = w * ((inr * u1i + ini * u1r) + (xr * f1i + xi * f1r));
    }
}

}  // namespace

void ImageFieldSums(const ImageFieldPair& p, const ImageRule& rule, mxComplex sums[2][2]) {
    // The arrays run over whole vectors of four: the points beyond the rule's repeat its last
    // one with weight 0 and stay out of the sums.
    const int32_t count = rule.count, lanes = (count + 3) & ~3;
    alignas(32) double position[kStride] = {}, weight[kStride] = {};
    for (int32_t q = 0; q < lanes; ++q) {
        position[q] = rule.fraction[std::min(q, count - 1)] * p.testLength;
        weight[q] = q < count ? rule.weight[q] : 0.0;
    }
    PointGeometry g;
    Geometry(p, p.sourceCentre, lanes, position, g);

    // Phases: -k R1, -k R2 of the source's waves and k e of the test half-basis currents.
    const double alpha = p.gamma.re, k = p.gamma.im;
    alignas(32) double phase[3 * kStride], cosine[3 * kStride], sine[3 * kStride];
    for (int32_t q = 0; q < lanes; ++q) {
        phase[q] = -k * g.R1[q];
        phase[lanes + q] = -k * g.R2[q];
        phase[2 * lanes + q] = k * position[q];
    }
    SinCosBatch(phase, cosine, sine, 3 * lanes);
    double *e1Re = cosine, *e1Im = sine, *e2Re = cosine + lanes, *e2Im = sine + lanes;
    // sinh(gamma e) = sinh(alpha e) cos(k e) + j cosh(alpha e) sin(k e).
    alignas(32) double shRe[kStride], shIm[kStride];
    for (int32_t q = 0; q < count; ++q) {
        shRe[q] = 0.0;
        shIm[q] = sine[2 * lanes + q];
    }
    if (alpha != 0.0) {
        for (int32_t q = 0; q < count; ++q) {
            const double a1 = std::exp(-alpha * g.R1[q]), a2 = std::exp(-alpha * g.R2[q]);
            e1Re[q] *= a1;
            e1Im[q] *= a1;
            e2Re[q] *= a2;
            e2Im[q] *= a2;
            const double grow = std::exp(alpha * position[q]), shrink = 1.0 / grow;
            shRe[q] = 0.5 * (grow - shrink) * cosine[2 * lanes + q];
            shIm[q] = 0.5 * (grow + shrink) * sine[2 * lanes + q];
        }
    }

    PointField f;
    Field(p, g, e1Re, e1Im, e2Re, e2Im, weight, lanes, f);
    // The test half-basis currents: sinh(gamma (L1 - e)) at a point is sinh(gamma e) at the
    // mirrored point of the symmetric rule, and sinh(gamma e).
    double acc[2][2][2] = {};
    for (int32_t q = 0; q < count; ++q) {
        const int32_t m = count - 1 - q;
        const double tr[2] = {shRe[m], shRe[q]}, ti[2] = {shIm[m], shIm[q]};
        for (int l = 0; l < 2; ++l) {
            const double vr = f.re[l][q], vi = f.im[l][q];
            for (int kk = 0; kk < 2; ++kk) {
                acc[kk][l][0] += vr * tr[kk] - vi * ti[kk];
                acc[kk][l][1] += vr * ti[kk] + vi * tr[kk];
            }
        }
    }
    for (int kk = 0; kk < 2; ++kk)
        for (int l = 0; l < 2; ++l) sums[kk][l] = {acc[kk][l][0], acc[kk][l][1]};
}

ImageRule SimpsonRule(int32_t n) {
    n = std::max<int32_t>(2, std::min<int32_t>(kMaxImagePoints - 1, n + (n & 1)));
    ImageRule r;
    r.count = n + 1;
    for (int32_t q = 0; q <= n; ++q) {
        r.fraction[q] = static_cast<double>(q) / n;
        r.weight[q] = ((q == 0 || q == n) ? 1.0 : ((q & 1) ? 4.0 : 2.0)) / (3.0 * n);
    }
    return r;
}

namespace {

// Gauss-Legendre rules of 1 to kMaxGaussPoints points on [0, 1]: the roots of the Legendre
// polynomial by Newton's method from Chebyshev estimates, the symmetric halves mirrored.
struct GaussTable {
    ImageRule rules[kMaxGaussPoints + 1];
    GaussTable() {
        for (int32_t m = 1; m <= kMaxGaussPoints; ++m) {
            ImageRule& r = rules[m];
            r.count = m;
            for (int32_t i = 0; i < (m + 1) / 2; ++i) {
                double x = std::cos(3.141592653589793 * (i + 0.75) / (m + 0.5)), dp = 1.0;
                for (int iteration = 0; iteration < 100; ++iteration) {
                    double p0 = 1.0, p1 = x;
                    for (int32_t j = 2; j <= m; ++j) {
                        const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                        p0 = p1;
                        p1 = p2;
                    }
                    dp = m * (x * p1 - p0) / (x * x - 1);
                    const double step = p1 / dp;
                    x -= step;
                    if (std::fabs(step) < 1e-16) break;
                }
                const double w = 1.0 / ((1 - x * x) * dp * dp);  // on [-1, 1] over 2
                r.fraction[i] = 0.5 * (1 - x);
                r.fraction[m - 1 - i] = 0.5 * (1 + x);
                r.weight[i] = r.weight[m - 1 - i] = w;
            }
            if (m % 2 == 1) r.fraction[m / 2] = 0.5;
        }
    }
};

}  // namespace

const ImageRule& GaussRule(int32_t points) {
    static const GaussTable table;
    return table.rules[std::max<int32_t>(1, std::min<int32_t>(kMaxGaussPoints, points))];
}

namespace {

// The error model of the Gauss-Legendre rule of m points along the test segment, fitted to
// the mode reactions of segments 0.005 to 0.2 wavelengths long at 0.5 to 40 segment lengths
// above the ground against a 64-interval Simpson rule: the kernel is analytic in a
// neighbourhood of the segment that reaches to about the distance of the image, whose
// Bernstein ellipse (parameter rho) bounds the error by kDistanceTerm rho^(-2m); the phase
// and the currents add about kPhaseTerm (|gamma| L1 / 2)^(2m) / (2m)!.
constexpr double kDistanceTerm = 300.0, kPhaseTerm = 0.03;
constexpr double kTolerance = 1e-7;  // of a mode reaction with an image

}  // namespace

int32_t ImageGaussPoints(double L1, double gap, const mxComplex& gamma) {
    const double a = 2 * gap / L1;
    if (!(a > 1.0)) return kMaxGaussPoints + 1;
    const double rho = a + std::sqrt((a - 1) * (a + 1)), rho2 = rho * rho;
    const double x2 = 0.25 * (gamma.re * gamma.re + gamma.im * gamma.im) * L1 * L1;
    double distance = kDistanceTerm, phase = kPhaseTerm;
    for (int32_t m = 1; m <= kMaxGaussPoints; ++m) {
        distance /= rho2;
        phase *= x2 / ((2 * m - 1) * (2 * m));
        if (distance + phase <= kTolerance) return m;
    }
    return kMaxGaussPoints + 1;
}

bool ImageReactionByQuadrature(double L1, double height, const mxComplex& gamma) {
    return ImageGaussPoints(L1, height, gamma) <= kImageQuadraturePoints;
}
