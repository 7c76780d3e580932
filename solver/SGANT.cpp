// Impedance matrix of the current modes (piecewise-sinusoidal Galerkin reactions).
//
// Every mode is a V of two segments, so every matrix element is a sum of four segment-pair
// reactions. The 2 x 2 block of reactions between the half-basis currents of a segment pair
// is computed once per ordered pair and scattered into every mode pair on the two segments.
// The block of the pair (i, j) always takes segment i as the source filament: the closed
// forms leave out end terms that cancel only when all four blocks of a mode pair are taken
// from the same side.
#include "solver/SGANT.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <omp.h>

#include "model/mxVector.h"
#include "solver/BlockReuse.h"
#include "solver/Ground.h"
#include "solver/GroundCorrection.h"
#include "solver/PairReaction.h"
#include "solver/Parallel.h"
#include "solver/RadiationPart.h"
#include "solver/SEG.h"
#include "solver/Stages.h"
#include "solver/VectorMath.h"

namespace {

constexpr double kTwelvePi = 37.69911184307752;

const mxComplex kJ(0.0, 1.0);

struct FarTestSamples;

struct SegmentData {
    mxDoubleVector start, end;  // coordinates of the start and end points
    int32_t startPoint = 0, endPoint = 0;
    double length = 0.0;
    mxComplex cosh, sinh;  // of gamma times the length
    mxComplex inverseSinh;
    mxDoubleVector axis;  // (end - start) / length
    double radius = 0.0;  // of the segment's wire
    mxComplex K;          // wire-loss constant Zs / (2 pi a gamma) of that radius
    // The far form's test currents of a segment of this length (shared by the segments of one
    // length and by their images); null: computed with each pair.
    const FarTestSamples* farSamples = nullptr;
};

// Wires of several radii. The closed forms leave out the end terms at the test filament's
// ends, which cancel between the two halves of a test mode only when both halves see the
// source filament at the same radius; at a junction of a thick and a thin wire any rule that
// takes the radius from the test segment, or from both segments (a mean of the two), leaves
// them in the matrix, and the impedance of a stepped dipole then moved by 8 to 700 ohms from
// 8 to 16 segments a piece. So each reaction takes the source segment's radius in the reduced
// kernel (the current on the source wire's surface, seen on the test axis), the radius
// depending on the source alone: the left-out terms cancel for every test mode. That alone
// would make the reaction of two modes depend on which of them is the source, and the matrix,
// stored as one symmetric triangle, hold the number of one side only (which treats the two
// steps of a dipole unlike); a model with more than one radius therefore takes every segment
// pair's block as the mean of the two sides, block(i, j) with i the source and a_i, and the
// transposed block(j, i) with j the source and a_j. The mean is symmetric (the reaction
// reciprocal) and each side's left-out terms cancel on their own. A model of one radius takes
// one side, as it always did: its results are unchanged, bit for bit.
inline double PairRadius(const SegmentData& source, const SegmentData& /*test*/) {
    return source.radius;
}

// Everything a segment-pair block depends on besides the two segments.
struct PairContext {
    const std::vector<SegmentData>& segments;
    mxComplex eta, gamma;
    bool wireLoss;
    int32_t integrationSteps;
    // The segments do not all have one radius: every block is the mean of its two sides.
    bool severalRadii = false;
    // Electrically small in a lossless medium: the real parts come from RadiationReaction.
    bool radiationByQuadrature = false;
    double k = 0.0, etaReal = 0.0;  // wave number and intrinsic impedance when lossless
    // Pairs far apart take the Gauss-Legendre form (FarBlock) where its error model allows.
    bool farPairs = true;
};

// Replaces the real parts of a block by the quadrature of the radiation kernel, at the
// distances of the closed forms (every pair's squared distance raised by a^2).
void UseQuadratureRadiationPart(const PairContext& ctx, const SegmentData& si,
                                const SegmentData& sj, PairBlock& b) {
    if (!ctx.radiationByQuadrature) return;
    const mxDoubleVector ui = (si.end - si.start) / si.length, uj = (sj.end - sj.start) / sj.length;
    const double a = PairRadius(si, sj);
    const double a2 = a * a;
    double re[2][2];
    RadiationReaction(si.start, ui, si.length, sj.start, uj, sj.length, a2, ctx.k, ctx.etaReal, re);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l].re = re[k][l];
}

mxComplex Sinh(const mxComplex& x) {
    const mxComplex e = exp(x);
    return (e - 1.0 / e) / 2;
}

// J0(x) / J1(x) for the complex radial argument of the conductor.
mxComplex BesselRatio(const mxComplex& x) {
    if (x.Abs() < 12) {
        const mxComplex q = x / 2;
        const mxComplex q2 = q * q;
        auto series = [&](int order, mxComplex term) {
            mxComplex sum = term;
            for (int k = 1;; ++k) {
                term = term * (-q2 / (k * (k + order)));
                sum += term;
                if (term.Abs() <= 1e-17 * sum.Abs()) break;
            }
            return sum;
        };
        return series(0, mxComplex(1.0, 0.0)) / series(1, q);
    }
    if (std::fabs(x.im) <= 20) {
        // Leading large-argument forms: J0/J1 ~ cot(x - pi/4) = (sin x + cos x)/(sin x - cos x).
        const mxComplex ejx = exp(kJ * x), emjx = exp(-(kJ * x));
        const mxComplex cos2 = ejx + emjx;
        const mxComplex sin2 = -kJ * (ejx - emjx);
        return (sin2 + cos2) / (sin2 - cos2);
    }
    // Deep inside a good conductor the current decays from the surface: cot -> +-j.
    return x.im < 0 ? kJ : -kJ;
}

PairBlock SelfBlock(const PairContext& ctx, const SegmentData& s) {
    PairBlock b;
    const double L = s.length;
    const mxComplex &C = s.cosh, &S = s.sinh;
    PairReaction(0, L, 0, L, s.radius, C, S, S, 1, ctx.eta, ctx.gamma, b);
    UseQuadratureRadiationPart(ctx, s, s, b);
    if (ctx.wireLoss) {
        // Integrals over the segment of (Zs / (2 pi a)) f_k f_l for the half-basis currents.
        const mxComplex gl = ctx.gamma * L;
        const mxComplex twoS2 = 2.0 * (S * S);
        const mxComplex diagonal = s.K * (S * C - gl) / twoS2;
        const mxComplex offDiagonal = s.K * (gl * C - S) / twoS2;
        b(1, 1) += diagonal;
        b(2, 2) += diagonal;
        b(1, 2) += offDiagonal;
        b(2, 1) += offDiagonal;
    }
    return b;
}

// Segments i and j meet at one point; iStartsThere / jStartsThere tell which of their ends it
// is. Both filaments are measured outwards from the shared point.
PairBlock AdjacentBlock(const PairContext& ctx, const SegmentData& si, const SegmentData& sj,
                        bool iStartsThere, bool jStartsThere) {
    const mxDoubleVector& shared = iStartsThere ? si.start : si.end;
    const mxDoubleVector& p = iStartsThere ? si.end : si.start;
    const mxDoubleVector& q = jStartsThere ? sj.end : sj.start;
    const double lengths = si.length * sj.length;
    const double cosAlpha = (p - shared).Dot(q - shared) / lengths;
    const double sinAlpha = Cross(p - shared, q - shared).Norm() / lengths;
    PairBlock outward;
    PairReaction(0, si.length, 0, sj.length, PairRadius(si, sj), si.cosh, si.sinh, sj.sinh,
                 cosAlpha, sinAlpha, ctx.eta, ctx.gamma, outward);
    // Back to each segment's own start/end numbering and direction.
    const double sign = iStartsThere != jStartsThere ? -1.0 : 1.0;
    PairBlock b;
    for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) {
            const int ki = iStartsThere ? k : 3 - k;
            const int lj = jStartsThere ? l : 3 - l;
            b(ki, lj) = sign * outward(k, l);
        }
    return b;
}

// Far pairs. The closed forms' kernel is analytic along the test segment wherever the source
// segment is away from it: the field's singularities (the source's ends and its axis between
// them) lie at least the pairs' gap from the test segment, so the Gauss-Legendre rule of m points
// along the test segment converges as rho^(-2m), rho the parameter of the smallest Bernstein
// ellipse of the test segment that reaches that distance from it (through the point on the axis
// beyond an end); the phase and the currents, entire in the coordinate, add about
// (|gamma| L1 / 2)^(2m) / (2m)!. Measured on pairs of two-segment wires 0.005 to 0.2
// wavelengths long, 1.1 to 200 test half-lengths apart at five angles, against the rule of 16
// points, relative to their mode reaction: the distance term of the colinear pair (the worst)
// 40 to 50 times below kFarDistanceTerm rho^(-2m), the phase term ten times below kFarPhaseTerm
// times its estimate; the closed forms themselves differ from the converged rule by 1e-10 to
// 1e-3 of such small reactions, their exponential-integral differences cancelling as pairs part.
constexpr double kFarDistanceTerm = 10.0, kFarPhaseTerm = 1.0;
constexpr double kFarTolerance = 1e-13;  // of the mode reaction
constexpr int32_t kMaxFarPoints = 16;

// The smallest rho^2 and the largest (|gamma| L1 / 2)^2 at which m points meet the tolerance,
// each term taking half of it.
struct FarPointLimits {
    double rho2[kMaxFarPoints + 1], x2[kMaxFarPoints + 1];
    FarPointLimits() {
        double factorial = 1;  // (2m)!
        for (int32_t m = 1; m <= kMaxFarPoints; ++m) {
            factorial *= (2.0 * m - 1) * (2.0 * m);
            rho2[m] = std::pow(2 * kFarDistanceTerm / kFarTolerance, 1.0 / m);
            x2[m] = std::pow(0.5 * kFarTolerance * factorial / kFarPhaseTerm, 1.0 / m);
        }
    }
};
const FarPointLimits kFarPointLimits;

// The number of Gauss-Legendre points for the far form of the pair, 0 when the closed forms
// serve it (closer pairs need more points than kMaxFarPoints). The gap is the distance of the
// centres less the two half-lengths, a lower bound on the distance of the segments.
int32_t FarPairPoints(const PairContext& ctx, const SegmentData& si, const SegmentData& sj) {
    if (!ctx.farPairs) return 0;
    const mxDoubleVector d = (si.start + si.end - sj.start - sj.end) / 2.0;
    const double gap = d.Norm() - (si.length + sj.length) / 2;
    const double w = 1 + 2 * gap / sj.length;
    // Pairs this close never meet the limits below (16 points need w of about 1.58: a gap of
    // 0.29 test lengths); they are spared the root.
    if (!(w > 1.25)) return 0;
    const double rho = w + std::sqrt((w - 1) * (w + 1)), rho2 = rho * rho;
    const double x2 = 0.25 * ctx.gamma.AbsSquared() * sj.length * sj.length;
    for (int32_t m = 2; m <= kMaxFarPoints; ++m)
        if (rho2 >= kFarPointLimits.rho2[m] && x2 <= kFarPointLimits.x2[m]) return m;
    return 0;
}

// The far form's loops run over the points in arrays, compiled twice (AVX2 and generic); each
// lane does the same operations in the same order in both and neither contracts products into
// fused multiply-adds, so both give the same bits. (The file is built without errno for the
// square roots, which would keep the loops scalar.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(ORBELIX_GENERIC_ONLY)
#define ORBELIX_FAR_PAIR_CLONES \
    __attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
#else
#define ORBELIX_FAR_PAIR_CLONES
#endif

// What the far form's point loops share.
struct FarPair {
    mxDoubleVector d1, u1, u2;  // test start less source start; the two axes
    double A = 0, cosPsi = 0, a2 = 0, L2 = 0;
    mxComplex gamma, C2, S2;
};

// Per point: the distances from the source's ends and the arguments of e^(-gamma R1) and
// e^(-gamma R2), real and imaginary parts apart.
ORBELIX_FAR_PAIR_CLONES
void FarPointGeometry(const FarPair& p, const double* position, int n, double* F, double* cRho,
                      double* inv1, double* inv2, double* re, double* im) {
    const double d1x = p.d1.x, d1y = p.d1.y, d1z = p.d1.z;
    const double u1x = p.u1.x, u1y = p.u1.y, u1z = p.u1.z;
    const double u2x = p.u2.x, u2y = p.u2.y, u2z = p.u2.z;
    const double gRe = p.gamma.re, gIm = p.gamma.im;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const double e = position[i];
        const double f = p.A + e * p.cosPsi;
        const double rx = d1x + e * u1x - f * u2x, ry = d1y + e * u1y - f * u2y,
                     rz = d1z + e * u1z - f * u2z;
        const double rho2 = rx * rx + ry * ry + rz * rz + p.a2;
        cRho[i] = (rx * u1x + ry * u1y + rz * u1z) / rho2;
        const double FL = f - p.L2;
        const double R1 = std::sqrt(rho2 + f * f), R2 = std::sqrt(rho2 + FL * FL);
        F[i] = f;
        inv1[i] = 1 / R1;
        inv2[i] = 1 / R2;
        re[i] = -gRe * R1;
        im[i] = -gIm * R1;
        re[n + i] = -gRe * R2;
        im[n + i] = -gIm * R2;
    }
}

// T_k, the field of source half-basis k along the test axis.
ORBELIX_FAR_PAIR_CLONES
void FarPointField(const FarPair& p, int n, const double* F, const double* cRho,
                   const double* inv1, const double* inv2, const double* eRe, const double* eIm,
                   double (*tRe)[kMaxFarPoints], double (*tIm)[kMaxFarPoints]) {
    const double C2r = p.C2.re, C2i = p.C2.im, S2r = p.S2.re, S2i = p.S2.im;
    const double cosPsi = p.cosPsi, L2 = p.L2;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const double e1r = eRe[i], e1i = eIm[i], e2r = eRe[n + i], e2i = eIm[n + i];
        const double g1r = e1r * inv1[i], g1i = e1i * inv1[i];
        const double g2r = e2r * inv2[i], g2i = e2i * inv2[i];
        const double f = F[i], FL = f - L2;
        // V1 = S2 e1 + C2 (F g1) - FL g2, V2 = C2 (FL g2) - S2 e2 - F g1.
        const double fg1r = f * g1r, fg1i = f * g1i, flg2r = FL * g2r, flg2i = FL * g2i;
        const double V1r = (S2r * e1r - S2i * e1i) + (C2r * fg1r - C2i * fg1i) - flg2r;
        const double V1i = (S2r * e1i + S2i * e1r) + (C2r * fg1i + C2i * fg1r) - flg2i;
        const double V2r = (C2r * flg2r - C2i * flg2i) - (S2r * e2r - S2i * e2i) - fg1r;
        const double V2i = (C2r * flg2i + C2i * flg2r) - (S2r * e2i + S2i * e2r) - fg1i;
        // T0 = cosPsi (g2 - C2 g1) + cRho V1, T1 = cosPsi (g1 - C2 g2) + cRho V2.
        const double c = cRho[i];
        tRe[0][i] = cosPsi * (g2r - (C2r * g1r - C2i * g1i)) + c * V1r;
        tIm[0][i] = cosPsi * (g2i - (C2r * g1i + C2i * g1r)) + c * V1i;
        tRe[1][i] = cosPsi * (g1r - (C2r * g2r - C2i * g2i)) + c * V2r;
        tIm[1][i] = cosPsi * (g1i - (C2r * g2i + C2i * g2r)) + c * V2i;
    }
}

// tau_l, the test half-basis l at the points of the rule along a test segment of sinh S1 and
// cosh C1, weighted: sinh(gamma (L1 - e)) = S1 cosh(gamma e) - C1 sinh(gamma e) and
// sinh(gamma e). They depend on the segment's length alone.
ORBELIX_FAR_PAIR_CLONES
void FarTestCurrentsFromExp(const mxComplex& S1, const mxComplex& C1, const double* weight,
                            int n, const double* epRe, const double* epIm, double* s0r,
                            double* s0i, double* s1r, double* s1i) {
    const double S1r = S1.re, S1i = S1.im, C1r = C1.re, C1i = C1.im;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        const double epr = epRe[i], epi = epIm[i];
        const double m2 = 1 / (epr * epr + epi * epi);
        const double emr = epr * m2, emi = -epi * m2;
        const double shr = 0.5 * (epr - emr), shi = 0.5 * (epi - emi);
        const double chr = 0.5 * (epr + emr), chi = 0.5 * (epi + emi);
        const double t0r = (S1r * chr - S1i * chi) - (C1r * shr - C1i * shi);
        const double t0i = (S1r * chi + S1i * chr) - (C1r * shi + C1i * shr);
        const double w = weight[i];
        s0r[i] = w * t0r;
        s0i[i] = w * t0i;
        s1r[i] = w * shr;
        s1i[i] = w * shi;
    }
}

void FarTestCurrents(const mxComplex& gamma, const mxComplex& S1, const mxComplex& C1,
                     const ImageRule& rule, int n, const double* position, double* s0r,
                     double* s0i, double* s1r, double* s1i) {
    double re[kMaxFarPoints], im[kMaxFarPoints], epRe[kMaxFarPoints], epIm[kMaxFarPoints];
    for (int i = 0; i < n; ++i) {
        re[i] = gamma.re * position[i];
        im[i] = gamma.im * position[i];
    }
    ExpBatch(re, im, epRe, epIm, n);
    FarTestCurrentsFromExp(S1, C1, rule.weight, n, epRe, epIm, s0r, s0i, s1r, s1i);
}

// The far pairs' rules of 2 to kTabledFarPoints points, which serve nearly every far pair,
// have their test currents and points tabled once per segment length: rule m starts at
// m (m - 1) / 2 - 1.
constexpr int32_t kTabledFarPoints = 8;
constexpr int32_t kTabledPoints = kTabledFarPoints * (kTabledFarPoints + 1) / 2 - 1;
inline int32_t TabledRuleStart(int32_t m) {
    return m * (m - 1) / 2 - 1;
}

// Rule m's five arrays side by side (the points, then tau_0 and tau_1 in parts), so a pair
// reads a few consecutive cache lines.
struct FarTestSamples {
    double values[5 * kTabledPoints];
    const double* Rule(int32_t m) const {
        return values + 5 * TabledRuleStart(m);
    }
};

FarTestSamples MakeFarTestSamples(const mxComplex& gamma, const SegmentData& s) {
    FarTestSamples t;
    for (int32_t m = 2; m <= kTabledFarPoints; ++m) {
        const ImageRule& rule = GaussRule(m);
        double* r = t.values + 5 * TabledRuleStart(m);
        for (int32_t i = 0; i < m; ++i) r[i] = rule.fraction[i] * s.length;
        FarTestCurrents(gamma, s.sinh, s.cosh, rule, m, r, r + m, r + 2 * m, r + 3 * m,
                        r + 4 * m);
    }
    return t;
}

// The far form: the Gauss-Legendre sum along the test segment sj of the closed-form field of
// the source half-basis currents of si, the same field and reduced kernel the closed forms and
// the Simpson rule integrate (the lateral distance rho taken as sqrt(rho^2 + a^2)), so its
// single entries are theirs to the rule's error.
PairBlock FarBlock(const PairContext& ctx, const SegmentData& si, const SegmentData& sj,
                   int32_t points) {
    const double L1 = sj.length;
    FarPair p;
    p.u1 = sj.axis;
    p.u2 = si.axis;
    p.cosPsi = p.u1.Dot(p.u2);
    p.d1 = sj.start - si.start;
    p.A = p.d1.Dot(p.u2);
    const double a = PairRadius(si, sj);
    p.a2 = a * a;
    p.L2 = si.length;
    p.gamma = ctx.gamma;
    p.C2 = si.cosh;
    p.S2 = si.sinh;
    const int n = points;
    // The test currents: tabled for the segment's length, or computed here.
    alignas(32) double ownPosition[kMaxFarPoints], own[4][kMaxFarPoints];
    const double *position, *s0r, *s0i, *s1r, *s1i;
    if (sj.farSamples && n <= kTabledFarPoints) {
        position = sj.farSamples->Rule(n);
        s0r = position + n;
        s0i = position + 2 * n;
        s1r = position + 3 * n;
        s1i = position + 4 * n;
    } else {
        const ImageRule& rule = GaussRule(points);
        for (int i = 0; i < n; ++i) ownPosition[i] = rule.fraction[i] * L1;
        FarTestCurrents(ctx.gamma, sj.sinh, sj.cosh, rule, n, ownPosition, own[0], own[1],
                        own[2], own[3]);
        position = ownPosition;
        s0r = own[0];
        s0i = own[1];
        s1r = own[2];
        s1i = own[3];
    }
    alignas(32) double F[kMaxFarPoints], cRho[kMaxFarPoints], inv1[kMaxFarPoints],
        inv2[kMaxFarPoints];
    alignas(32) double re[2 * kMaxFarPoints], im[2 * kMaxFarPoints];
    alignas(32) double eRe[2 * kMaxFarPoints], eIm[2 * kMaxFarPoints];
    FarPointGeometry(p, position, n, F, cRho, inv1, inv2, re, im);
    ExpBatch(re, im, eRe, eIm, 2 * n);
    alignas(32) double tRe[2][kMaxFarPoints], tIm[2][kMaxFarPoints];
    FarPointField(p, n, F, cRho, inv1, inv2, eRe, eIm, tRe, tIm);
    const double* sr[2] = {s0r, s1r};
    const double* si2[2] = {s0i, s1i};
    mxComplex acc[2][2];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l)
                acc[k][l] += mxComplex(tRe[k][i], tIm[k][i]) * mxComplex(sr[l][i], si2[l][i]);
    constexpr double kFourPi = 12.566370614359172;
    const mxComplex factor = (-L1 / kFourPi) * ctx.eta * si.inverseSinh * sj.inverseSinh;
    PairBlock b;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = factor * acc[k][l];
    return b;
}

// Segment i (P3 -> P4) is the source, segment j (P1 -> P2) the test filament.
PairBlock GeneralBlock(const PairContext& ctx, const SegmentData& si, const SegmentData& sj) {
    if (ctx.integrationSteps < 1) {
        const int32_t points = FarPairPoints(ctx, si, sj);
        if (points > 0) return FarBlock(ctx, si, sj, points);
    }
    const mxDoubleVector &p1 = sj.start, &p2 = sj.end, &p3 = si.start, &p4 = si.end;
    const double L1 = sj.length, L2 = si.length;
    const mxComplex &C2 = si.cosh, &S2 = si.sinh, &S1 = sj.sinh;
    const mxDoubleVector u1 = (p2 - p1) / L1;
    const mxDoubleVector u2 = (p4 - p3) / L2;
    const double cosPsi = u1.Dot(u2);
    const mxDoubleVector cross = Cross(u1, u2);
    const double sinPsi = cross.Norm();
    const mxDoubleVector d1 = p1 - p3;
    const double A = d1.Dot(u2);
    // The pair's radius in the reduced kernel and in the limits of the close-parallel forms.
    const double a = PairRadius(si, sj);
    PairBlock b;

    // Mean distance of the test segment's ends from the source axis.
    const mxDoubleVector d2 = p2 - p3;
    const double h1 = (d1 - A * u2).Norm();
    const double h2 = (d2 - d2.Dot(u2) * u2).Norm();
    const double h = (h1 + h2) / 2;
    // Parallel to rounding: the axes' distance is one number.
    if (sinPsi <= kParallelSine) {
        if (ctx.integrationSteps < 1 || h <= 20 * a) {
            PairReaction(0, L2, A, A + cosPsi * L1, std::sqrt(h * h + a * a), C2, S2, S1, 1,
                         ctx.eta, ctx.gamma, b);
            return b;
        }
    }
    // Close, nearly parallel segments vary on the scale of their distance, which the Simpson
    // rule along the segment does not resolve: they keep the closed form.
    const bool closeParallel = std::fabs(cosPsi) > 0.997 && h <= 20 * a;

    if (ctx.integrationSteps >= 1 && !closeParallel) {
        // Composite Simpson rule along the test segment of the closed-form near field of the
        // source half-basis currents, with the reduced kernel of the closed forms: the lateral
        // distance rho taken as sqrt(rho^2 + a^2) in the distances and in the radial field,
        // whose projection on the test axis is (rho . u1) / (rho^2 + a^2) times V.
        const int32_t n = SimpsonIntervalCount(ctx.integrationSteps);
        const double delta = L1 / n;
        const mxComplex& gamma = ctx.gamma;
        mxComplex acc[2][2];
        for (int32_t i = 0; i <= n; ++i) {
            const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
            const double e = i * delta;
            const double F = A + e * cosPsi;
            const mxDoubleVector rho = (p1 + e * u1 - p3) - F * u2;
            const double rho2 = rho.Dot(rho) + a * a;
            const double FL = F - L2;
            const double R1 = std::sqrt(rho2 + F * F);
            const double R2 = std::sqrt(rho2 + FL * FL);
            const mxComplex e1 = exp(-gamma * R1), e2 = exp(-gamma * R2);
            const mxComplex g1 = e1 / R1, g2 = e2 / R2;
            const double cRho = rho.Dot(u1) / rho2;
            const mxComplex V1 = S2 * e1 + C2 * F * g1 - FL * g2;
            const mxComplex V2 = -S2 * e2 + C2 * FL * g2 - F * g1;
            const mxComplex T[2] = {cosPsi * (g2 - C2 * g1) + cRho * V1,
                                    cosPsi * (g1 - C2 * g2) + cRho * V2};
            const mxComplex tau[2] = {Sinh(gamma * (L1 - e)), Sinh(gamma * e)};
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) acc[k][l] += w * T[k] * tau[l];
        }
        const mxComplex factor = -ctx.eta * delta / (kTwelvePi * S2 * S1);
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) b.b[k][l] = factor * acc[k][l];
        return b;
    }

    // Skew axes: coordinates from the feet of the common perpendicular, the component of u1
    // across u2 (of length sin psi) taken as a difference of vectors, not of dot products.
    const mxDoubleVector normal = cross / sinPsi;
    const double perpendicular = normal.Dot(d1);
    const double D = std::sqrt(perpendicular * perpendicular + a * a);
    const double t1 = d1.Dot(u1 - cosPsi * u2) / (sinPsi * sinPsi);
    const double t2 = t1 + L1;
    const double s1 = t1 * cosPsi - A;
    const double s2 = s1 + L2;
    PairReaction(s1, s2, t1, t2, D, C2, S2, S1, cosPsi, sinPsi, ctx.eta, ctx.gamma, b);
    return b;
}

// The block of two distinct segments, i (si) the source: the adjacent form when they share a
// point (by its number), the general one otherwise.
PairBlock DistinctSegmentsBlock(const PairContext& ctx, const SegmentData& si,
                                const SegmentData& sj) {
    if (si.startPoint == sj.startPoint) return AdjacentBlock(ctx, si, sj, true, true);
    if (si.startPoint == sj.endPoint) return AdjacentBlock(ctx, si, sj, true, false);
    if (si.endPoint == sj.startPoint) return AdjacentBlock(ctx, si, sj, false, true);
    if (si.endPoint == sj.endPoint) return AdjacentBlock(ctx, si, sj, false, false);
    return GeneralBlock(ctx, si, sj);
}

// The block of the ordered pair (i, j) with i as the source, k referring to segment i and l
// to segment j.
PairBlock OneSidedBlock(const PairContext& ctx, int32_t i, int32_t j) {
    const SegmentData& si = ctx.segments[static_cast<size_t>(i)];
    if (i == j) return SelfBlock(ctx, si);
    const SegmentData& sj = ctx.segments[static_cast<size_t>(j)];
    PairBlock b = DistinctSegmentsBlock(ctx, si, sj);
    UseQuadratureRadiationPart(ctx, si, sj, b);
    return b;
}

// The block of the ordered pair (i, j), k referring to segment i and l to segment j.
PairBlock SegmentPairBlock(const PairContext& ctx, int32_t i, int32_t j) {
    if (!ctx.severalRadii || i == j) return OneSidedBlock(ctx, i, j);
    const PairBlock fromI = OneSidedBlock(ctx, i, j), fromJ = OneSidedBlock(ctx, j, i);
    PairBlock b;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = 0.5 * (fromI.b[k][l] + fromJ.b[l][k]);
    return b;
}

// The images of the segments in the ground plane z = 0 and what their blocks depend on.
// Image points keep the numbers of points on the plane (so a segment ending on the ground
// meets its image there) and take numbers above all real ones elsewhere.
struct ImageContext {
    const PairContext& ctx;
    std::vector<SegmentData> images;
    bool finite = false;
    mxComplex epsilonRatio;  // ground over upper medium, for the Fresnel coefficients
    bool radiationByQuadrature = false;
    // Over a finite ground: the whole image reactions by quadrature (FiniteGroundImageBlock).
    bool fieldByQuadrature = false;
    // Over a radial-wire screen: the options that hold it and the wave number; each segment
    // pair takes the permittivity ratio standing for the screen at its specular point.
    const SimulationOptions* screen = nullptr;
    double waveNumber = 0.0;
};

SegmentData MirroredSegment(const SegmentData& s, int32_t pointCount) {
    SegmentData m = s;
    m.start.z = -s.start.z;
    m.end.z = -s.end.z;
    m.axis.z = -s.axis.z;
    if (s.start.z != 0.0) m.startPoint = s.startPoint + pointCount;
    if (s.end.z != 0.0) m.endPoint = s.endPoint + pointCount;
    return m;
}

// The field of the image segment sj (the source, its current as over a perfect ground) along
// the test segment si, its part polarised in the plane of incidence weighted by the vertical
// Fresnel coefficient and the part across it by the horizontal one, the coefficients taken at
// the angle from the image segment's centre to each point of si, less perfectPart times the
// perfect ground's image field. By the given rule along si; the kernel is the closed forms'
// reduced one. Indexed as the blocks are: k on si, l on sj.
PairBlock FresnelWeightedImageField(const ImageContext& ictx, const SegmentData& si,
                                    const SegmentData& sj, const ImageRule& rule,
                                    double perfectPart) {
    const PairContext& ctx = ictx.ctx;
    ImageFieldPair pair;
    pair.testStart = si.start;
    pair.testAxis = (si.end - si.start) / si.length;
    pair.testLength = si.length;
    pair.testSinh = si.sinh;
    pair.sourceStart = sj.start;
    pair.sourceAxis = (sj.end - sj.start) / sj.length;
    pair.sourceCentre = (sj.start + sj.end) / 2.0;
    pair.sourceLength = sj.length;
    pair.sourceCosh = sj.cosh;
    pair.sourceSinh = sj.sinh;
    // The real segment's radius, as in the rest of the block; at the image's distance it
    // barely enters.
    pair.radius2 = si.radius * si.radius;
    pair.gamma = ctx.gamma;
    pair.epsilonRatio = ictx.epsilonRatio;
    if (ictx.screen) {
        const mxDoubleVector ci = (si.start + si.end) / 2.0, cj = (sj.start + sj.end) / 2.0;
        pair.epsilonRatio =
            ScreenedPermittivityRatio(*ictx.screen, ictx.epsilonRatio, ictx.waveNumber,
                                      SpecularDistance(ci.x, ci.y, ci.z, cj.x, cj.y, -cj.z));
    }
    pair.perfectPart = perfectPart;
    mxComplex sums[2][2];
    ImageFieldSums(pair, rule, sums);
    constexpr double kFourPi = 12.566370614359172;
    const mxComplex factor = -ctx.eta * si.length / (kFourPi * sj.sinh * si.sinh);
    PairBlock b;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = factor * sums[k][l];
    return b;
}

// The image lies below the plane, si above it: their distance is at least this.
double ImageGap(const SegmentData& si, const SegmentData& sj) {
    return std::min(si.start.z, si.end.z) - std::max(sj.start.z, sj.end.z);
}

// The part of a finite ground's image reaction that a perfect ground lacks: the Fresnel-
// weighted image field less the perfect one, with steps well below the distance of si from
// the image.
PairBlock FiniteGroundCorrection(const ImageContext& ictx, const SegmentData& si,
                                 const SegmentData& sj) {
    const int32_t halves = static_cast<int32_t>(
        std::min(32.0, std::max(1.0, std::ceil(2 * si.length / ImageGap(si, sj)))));
    return FresnelWeightedImageField(ictx, si, sj, SimpsonRule(2 * halves), 1.0);
}

// Whether every segment stands high enough above a finite ground for its image reactions by
// quadrature. The quadrature's blocks and the closed forms' are not the same single entries
// (the closed forms leave out end terms that cancel only over a mode pair's four blocks, and
// the quadrature's blocks differ from them by terms that cancel likewise), so one rule serves
// the whole structure: a mode pair with blocks of both kinds would keep those terms.
bool ImageFieldByQuadrature(const std::vector<SegmentData>& segments, const mxComplex& gamma) {
    for (const SegmentData& s : segments)
        if (!ImageReactionByQuadrature(s.length, std::min(s.start.z, s.end.z), gamma)) return false;
    return true;
}

// The reaction of the source segment si with the image of sj over a finite ground (before the
// image's sign). Where the structure stands high enough for the quadrature, the Fresnel-
// weighted image field by it: one pass for the perfect image and the ground's part.
// Otherwise the perfect image's closed forms and the correction.
PairBlock FiniteGroundImageBlock(const ImageContext& ictx, const SegmentData& si,
                                 const SegmentData& sj) {
    const PairContext& ctx = ictx.ctx;
    if (ictx.fieldByQuadrature) {
        const int32_t m = ImageGaussPoints(si.length, ImageGap(si, sj), ctx.gamma);
        return FresnelWeightedImageField(ictx, si, sj, GaussRule(m), 0.0);
    }
    PairBlock b = DistinctSegmentsBlock(ctx, si, sj);
    const PairBlock c = FiniteGroundCorrection(ictx, si, sj);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] += c.b[k][l];
    return b;
}

// The reaction of segment i with the image of segment j, k referring to segment i and l to
// segment j: the negative of the reaction with the mirrored segment (the image current is the
// mirrored current with its horizontal components reversed), segment i taken as the source
// as in every block.
PairBlock OneSidedImageBlock(const ImageContext& ictx, int32_t i, int32_t j) {
    const PairContext& ctx = ictx.ctx;
    const SegmentData& si = ctx.segments[static_cast<size_t>(i)];
    const SegmentData& sj = ictx.images[static_cast<size_t>(j)];
    PairBlock b =
        ictx.finite ? FiniteGroundImageBlock(ictx, si, sj) : DistinctSegmentsBlock(ctx, si, sj);
    if (ictx.radiationByQuadrature) UseQuadratureRadiationPart(ctx, si, sj, b);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = -b.b[k][l];
    return b;
}

// As SegmentPairBlock: with several radii the mean of the two sides, the reaction of i with
// the image of j and the transposed one of j with the image of i (the free-space pair of a
// segment and its mirror image takes that mean). A segment with its own image is a pair of two
// segments too: its block is the mean of the one-sided block and its transpose, unlike a
// segment's self block.
PairBlock ImagePairBlock(const ImageContext& ictx, int32_t i, int32_t j) {
    if (!ictx.ctx.severalRadii) return OneSidedImageBlock(ictx, i, j);
    const PairBlock fromI = OneSidedImageBlock(ictx, i, j), fromJ = OneSidedImageBlock(ictx, j, i);
    PairBlock b;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = 0.5 * (fromI.b[k][l] + fromJ.b[l][k]);
    return b;
}

// A mode as seen from one of its segments.
struct ModeOnSegment {
    int32_t mode = 0;
    int32_t halfBasis = 0;  // 1: the half-basis that is 1 at the segment's start, 2: at its end
    double sign = 0.0;      // -1 when the segment runs against A -> C -> B
};

using ModesOnSegments = std::vector<std::array<ModeOnSegment, 4>>;

// The pair classes of one pass (solver/BlockReuse.h): keys null when every pair takes its own
// block. A class's block is the block of its first pair in the order of the serial loop
// (increasing i, then j), the lexicographically smallest (i, j); the classes are numbered and
// kept in that order, and a pair found after the table is full takes its own block. So which
// pairs share which block is the same whatever the thread count, and so is the matrix.
struct BlockReuse {
    const PairKeys* keys = nullptr;
    BlockClasses* classes = nullptr;
};

// The class of the pair (i, j) with the given key: the guess when it is the key's (the class of
// (i - 1, j - 1), which on a uniform wire or along identical elements is the same class),
// else found in the table; -1 when the key has none yet.
inline int32_t ClassOf(const BlockClasses& classes, const PairKey& key, int32_t guess) {
    return classes.Is(guess, key) ? guess : classes.Find(key, key.Hash());
}

// The block of (i, j) in the serial loop and its class (-1: none): the class's when the class
// is known, else computed into own (and kept when there is room).
template <typename BlockFn>
const PairBlock& ReusedBlock(const BlockReuse& reuse, int32_t i, int32_t j, int32_t guess,
                             int32_t& c, PairBlock& own, const BlockFn& blockOf) {
    c = -1;
    if (!reuse.keys) return own = blockOf(i, j);
    const PairKey key = reuse.keys->Key(i, j);
    c = ClassOf(*reuse.classes, key, guess);
    if (c >= 0) return reuse.classes->Block(c);
    own = blockOf(i, j);
    if (!reuse.classes->Full()) {
        c = reuse.classes->Insert(key, key.Hash());
        reuse.classes->Block(c) = own;
    }
    return own;
}

// The plain double loop over ordered segment pairs (i, j): the serial path, and the order of
// additions the parallel path reproduces.
template <typename BlockFn>
void AssembleBlocksSerial(const ModesOnSegments& modesOn, const std::vector<int32_t>& modesOnCount,
                          SimulationResults& r, const StageControl& control, const BlockFn& blockOf,
                          const BlockReuse& reuse) {
    const int32_t segmentCount = static_cast<int32_t>(modesOn.size());
    const int64_t N = r.modeCount;
    mxComplex* Z = r.impedanceMatrix.data;
    // The classes of the pairs of the row before and of this one (-1: none).
    std::vector<int32_t> before(reuse.keys ? modesOn.size() : 0, -1), current(before.size(), -1);
    auto lastReport = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < segmentCount; ++i) {
        if (control.Cancelled()) return;
        before.swap(current);
        if (control.progress) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport > std::chrono::milliseconds(250)) {
                lastReport = now;
                control.progress(static_cast<double>(i) / segmentCount);
            }
        }
        const auto& onI = modesOn[static_cast<size_t>(i)];
        const int32_t countI = modesOnCount[static_cast<size_t>(i)];
        if (countI == 0) continue;
        for (int32_t j = 0; j < segmentCount; ++j) {
            const auto& onJ = modesOn[static_cast<size_t>(j)];
            const int32_t countJ = modesOnCount[static_cast<size_t>(j)];
            const PairBlock* block = nullptr;
            PairBlock own;
            for (int32_t x = 0; x < countI; ++x) {
                const ModeOnSegment& m = onI[static_cast<size_t>(x)];
                for (int32_t y = 0; y < countJ; ++y) {
                    const ModeOnSegment& n = onJ[static_cast<size_t>(y)];
                    if (m.mode > n.mode) continue;
                    if (!block) {
                        const int32_t guess =
                            j > 0 && reuse.keys ? before[static_cast<size_t>(j - 1)] : -1;
                        int32_t c = -1;
                        block = &ReusedBlock(reuse, i, j, guess, c, own, blockOf);
                        if (reuse.keys) current[static_cast<size_t>(j)] = c;
                    }
                    Z[PackedIndex(m.mode, n.mode, N)] +=
                        m.sign * n.sign * (*block)(m.halfBasis, n.halfBasis);
                }
            }
        }
    }
}

// The parallel fill without pair classes. Each matrix row belongs to the band of source rows
// that holds the lowest segment of its mode; a band computes the blocks of its rows (and of
// the other segment of each of its modes, where that lies beyond the band, done again there:
// about one row a band on a wire) and adds them at once into its own matrix rows, in the
// serial loop's order of ordered pairs (i, j) for every element. So no blocks are kept between
// steps, no thread waits for another, and the matrix is the serial one bit for bit.
// on(s) and count(s) give the modes on segment s; largest[s] the largest of them.
template <typename On, typename Count, typename BlockFn>
void AssembleInBands(int32_t segmentCount, const On& on, const Count& count, SimulationResults& r,
                     const StageControl& control, const BlockFn& blockOf,
                     const std::vector<int32_t>& largest) {
    const int64_t N = r.modeCount;
    const int threads = control.Threads();
    // The segments of every mode (one for a mode that ends in the ground), the lowest first.
    std::vector<std::array<int32_t, 2>> segmentsOf(static_cast<size_t>(N) + 1, {-1, -1});
    for (int32_t s = 0; s < segmentCount; ++s)
        for (int32_t x = 0; x < count(s); ++x) {
            auto& of = segmentsOf[static_cast<size_t>(on(s)[static_cast<size_t>(x)].mode)];
            if (of[0] < 0)
                of[0] = s;
            else if (of[0] != s && of[1] < 0)
                of[1] = s;
        }
    // Bands of a sixteenth of a thread's share of the rows or more (the rows of a band's
    // modes beyond it are done twice), at least 8 rows.
    const int32_t band =
        std::max<int32_t>(8, std::min<int32_t>(64, segmentCount / (16 * std::max(threads, 1))));
    const int32_t bands = (segmentCount + band - 1) / band;
    std::atomic<int32_t> bandsDone{0};
    auto lastReport = std::chrono::steady_clock::now();
    mxComplex* Z = r.impedanceMatrix.data;
    ParallelErrors errors;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int32_t b = 0; b < bands; ++b) {
        errors.Run([&] {
            if (control.Cancelled()) return;
            const int32_t first = b * band, last = std::min(segmentCount, first + band);
            auto owned = [&](int32_t mode) {
                const int32_t lowest = segmentsOf[static_cast<size_t>(mode)][0];
                return lowest >= first && lowest < last;
            };
            // The band's rows and the other segments of its modes, in increasing order.
            std::vector<int32_t> rows;
            for (int32_t i = first; i < last; ++i) {
                rows.push_back(i);
                for (int32_t x = 0; x < count(i); ++x) {
                    const int32_t m = on(i)[static_cast<size_t>(x)].mode;
                    const int32_t other = segmentsOf[static_cast<size_t>(m)][1];
                    if (owned(m) && other >= last) rows.push_back(other);
                }
            }
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            for (const int32_t i : rows) {
                if (control.Cancelled()) return;
                // The slots of the band's own modes on row i, and the smallest of them.
                int32_t slots[4], slotCount = 0, smallestOwned = 0;
                for (int32_t x = 0; x < count(i); ++x) {
                    const int32_t m = on(i)[static_cast<size_t>(x)].mode;
                    if (!owned(m)) continue;
                    smallestOwned = slotCount == 0 ? m : std::min(smallestOwned, m);
                    slots[slotCount++] = x;
                }
                if (slotCount == 0) continue;
                for (int32_t j = 0; j < segmentCount; ++j) {
                    if (count(j) == 0 || smallestOwned > largest[static_cast<size_t>(j)]) continue;
                    const PairBlock block = blockOf(i, j);
                    const auto& onJ = on(j);
                    for (int32_t k = 0; k < slotCount; ++k) {
                        const ModeOnSegment& m = on(i)[static_cast<size_t>(slots[k])];
                        for (int32_t y = 0; y < count(j); ++y) {
                            const ModeOnSegment& n = onJ[static_cast<size_t>(y)];
                            if (m.mode > n.mode) continue;
                            Z[PackedIndex(m.mode, n.mode, N)] +=
                                m.sign * n.sign * block(m.halfBasis, n.halfBasis);
                        }
                    }
                }
            }
            const int32_t done = bandsDone.fetch_add(1) + 1;
            // Progress from the calling thread only, as the serial loop reports it.
            if (control.progress && omp_get_thread_num() == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastReport > std::chrono::milliseconds(250)) {
                    lastReport = now;
                    control.progress(static_cast<double>(done) / bands);
                }
            }
        });
    }
    errors.Rethrow();
}

// Scatters the segment-pair blocks into the packed matrix. Every element (m, n) receives the
// contributions of the ordered pairs (i, j), i carrying m and j carrying n, in increasing i
// and then increasing j, exactly as the serial double loop adds them. Without pair classes the
// bands above do it. With them the source segments go in chunks: every pair of a chunk finds
// its block (a class, or one of its own), then every matrix row m with a segment in the chunk
// takes its contributions in that same order, rows being disjoint between threads. So the
// matrix is the same, bit for bit, whatever the thread count.
//
// A chunk's classes are settled in three steps: in parallel, every pair looks up its key among
// the classes of the chunks before (a pair not found is pending); then the pending pairs'
// first pairs of their keys, in the serial loop's order, found the classes (or, where the
// table could fill, the pending pairs go one by one in that order, as the serial loop does);
// then the blocks of the new classes (and of pairs beyond the table) are computed in
// parallel.
template <typename BlockFn>
void AssembleBlocks(const ModesOnSegments& modesOn, const std::vector<int32_t>& modesOnCount,
                    SimulationResults& r, const StageControl& control, const BlockFn& blockOf,
                    const BlockReuse& reuse) {
    const int32_t segmentCount = static_cast<int32_t>(modesOn.size());
    const int64_t N = r.modeCount;
    const int threads = control.Threads();
    auto on = [&](int32_t s) -> const std::array<ModeOnSegment, 4>& {
        return modesOn[static_cast<size_t>(s)];
    };
    auto count = [&](int32_t s) { return modesOnCount[static_cast<size_t>(s)]; };
    // The block (i, j) is needed when some mode on i is not above some mode on j.
    std::vector<int32_t> smallest(static_cast<size_t>(segmentCount)),
        largest(static_cast<size_t>(segmentCount));
    for (int32_t s = 0; s < segmentCount; ++s) {
        int32_t lo = 0, hi = 0;
        for (int32_t x = 0; x < count(s); ++x) {
            const int32_t m = on(s)[static_cast<size_t>(x)].mode;
            lo = x == 0 ? m : std::min(lo, m);
            hi = x == 0 ? m : std::max(hi, m);
        }
        smallest[static_cast<size_t>(s)] = lo;
        largest[static_cast<size_t>(s)] = hi;
    }
    if (!reuse.keys) {
        AssembleInBands(segmentCount, on, count, r, control, blockOf, largest);
        return;
    }

    // Rows of a chunk; while classes are being founded a chunk holds no blocks of its own and
    // takes four times as many rows (fewer rounds of the threads).
    const int32_t chunk = std::max<int32_t>(1, std::min<int32_t>(segmentCount, 8 * threads));
    const int32_t keyedChunk = reuse.keys ? std::min<int32_t>(segmentCount, 4 * chunk) : chunk;
    const size_t width = static_cast<size_t>(segmentCount);
    // The blocks of pairs that have no class in a chunk of at most chunk rows, made when a
    // chunk first needs them (with pair classes of a regular structure, never); and those of
    // the row where the table of classes filled.
    // `blocks` is left uninitialised: a block is read only where `where` says it was written,
    // and so the first chunk's threads fault its fresh pages in side by side (a zeroed vector
    // took 5.5 ms on one thread at 1000 segments, 22 ms at 4000).
    std::unique_ptr<PairBlock[], void (*)(void*)> blocks(nullptr, &std::free);
    std::vector<PairBlock> rowBlocks;
    auto makeBlocks = [&] {
        if (blocks) return;
        blocks.reset(static_cast<PairBlock*>(
            std::malloc(sizeof(PairBlock) * static_cast<size_t>(chunk) * width)));
        if (!blocks) throw std::bad_alloc();
    };
    // Where the block of each pair of the chunk is: a class, or one of these.
    constexpr int32_t kInRow = -4, kNotNeeded = -3, kOwn = -2, kPending = -1;
    std::vector<int32_t> where(static_cast<size_t>(keyedChunk) * width, kNotNeeded);
    std::vector<int32_t> rows;
    // Blocks still to compute after the classes of a chunk are settled: (class or kInRow, i, j).
    struct Task {
        int32_t target, i, j;
    };
    std::vector<Task> tasks;
    std::vector<char> pendingInItem;
    // The first pair of each key new to an item of a chunk, and all of them in serial order.
    struct Founder {
        PairKey key;
        uint64_t hash;
        int32_t i, j;
    };
    std::vector<std::vector<Founder>> founders;
    std::vector<const Founder*> ordered;
    // The classes of the pairs of the last row of the chunk before.
    std::vector<int32_t> lastRow(reuse.keys ? width : 0, -1);
    mxComplex* Z = r.impedanceMatrix.data;
    auto lastReport = std::chrono::steady_clock::now();

    ParallelErrors errors;
    for (int32_t first = 0, last = 0; first < segmentCount; first = last) {
        if (control.Cancelled()) return;
        // Classes may be founded in this chunk only when the table had room before it.
        const bool canFound = reuse.keys && !reuse.classes->Full();
        last = std::min(segmentCount, first + (canFound ? keyedChunk : chunk));
        // Work items of up to kColumnsPerItem blocks of one row, so that the long rows do not
        // leave threads idle at the end of a chunk. With pair classes an item is a range of
        // columns down all rows of the chunk instead, so that the pair (i - 1, j - 1) before a
        // pair is its own: its class is the first guess of the pair's.
        constexpr int32_t kColumnsPerItem = 256, kColumnsPerKeyedItem = 64;
        const int32_t columns = reuse.keys ? kColumnsPerKeyedItem : kColumnsPerItem;
        const int32_t itemsPerRow = (segmentCount + columns - 1) / columns;
        const int64_t items =
            reuse.keys ? itemsPerRow : static_cast<int64_t>(last - first) * itemsPerRow;
        pendingInItem.assign(static_cast<size_t>(items), 0);
        if (!canFound) makeBlocks();
        auto need = [&](int32_t i, int32_t j) {
            return count(i) > 0 && count(j) > 0 &&
                   smallest[static_cast<size_t>(i)] <= largest[static_cast<size_t>(j)];
        };
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
        for (int64_t item = 0; item < items; ++item) {
            errors.Run([&] {
                if (control.Cancelled()) return;
                if (!reuse.keys) {
                    const int32_t i = first + static_cast<int32_t>(item / itemsPerRow);
                    const int32_t j0 = static_cast<int32_t>(item % itemsPerRow) * columns;
                    const int32_t j1 = std::min(segmentCount, j0 + columns);
                    const size_t row = static_cast<size_t>(i - first) * width;
                    for (int32_t j = j0; j < j1; ++j) {
                        const bool needed = need(i, j);
                        where[row + static_cast<size_t>(j)] = needed ? kOwn : kNotNeeded;
                        if (needed) blocks[row + static_cast<size_t>(j)] = blockOf(i, j);
                    }
                    return;
                }
                const int32_t j0 = static_cast<int32_t>(item) * columns;
                const int32_t j1 = std::min(segmentCount, j0 + columns);
                bool pending = false;
                for (int32_t i = first; i < last; ++i) {
                    const size_t row = static_cast<size_t>(i - first) * width;
                    for (int32_t j = j0; j < j1; ++j) {
                        int32_t& w = where[row + static_cast<size_t>(j)];
                        if (!need(i, j)) {
                            w = kNotNeeded;
                            continue;
                        }
                        const int32_t guess =
                            i > first && j > j0   ? where[row - width + static_cast<size_t>(j - 1)]
                            : i == first && j > 0 ? lastRow[static_cast<size_t>(j - 1)]
                                                  : -1;
                        w = ClassOf(*reuse.classes, reuse.keys->Key(i, j), guess);
                        if (w >= 0) continue;
                        if (canFound) {
                            w = kPending;
                            pending = true;
                            continue;
                        }
                        w = kOwn;
                        blocks[row + static_cast<size_t>(j)] = blockOf(i, j);
                    }
                }
                pendingInItem[static_cast<size_t>(item)] = pending;
            });
        }
        errors.Rethrow();
        if (control.Cancelled()) return;
        const bool anyPending =
            std::find(pendingInItem.begin(), pendingInItem.end(), 1) != pendingInItem.end();
        if (anyPending) {
            tasks.clear();
            // In the serial loop's order the first pair of a class founds it. Each item lists
            // the first pair of every key new to it; these, in the serial order, found the
            // classes (a key met again finds its class), and every pending pair then finds
            // its class. Where the candidates could fill the table, the founding goes pair by
            // pair below, as the serial loop does.
            if (founders.size() < static_cast<size_t>(items)) founders.resize(static_cast<size_t>(items));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
            for (int64_t item = 0; item < items; ++item) {
                errors.Run([&] {
                    std::vector<Founder>& list = founders[static_cast<size_t>(item)];
                    list.clear();
                    if (!pendingInItem[static_cast<size_t>(item)]) return;
                    std::unordered_map<uint64_t, size_t> firstOfHash;
                    const int32_t j0 = static_cast<int32_t>(item) * columns;
                    const int32_t j1 = std::min(segmentCount, j0 + columns);
                    for (int32_t i = first; i < last; ++i) {
                        const size_t row = static_cast<size_t>(i - first) * width;
                        for (int32_t j = j0; j < j1; ++j) {
                            if (where[row + static_cast<size_t>(j)] != kPending) continue;
                            Founder f{reuse.keys->Key(i, j), 0, i, j};
                            f.hash = f.key.Hash();
                            const auto known = firstOfHash.emplace(f.hash, list.size());
                            // A key seen before in the item is no founder; one whose hash
                            // another key has is listed all the same (the table tells them
                            // apart).
                            if (!known.second && list[known.first->second].key == f.key) continue;
                            list.push_back(f);
                        }
                    }
                });
            }
            errors.Rethrow();
            size_t candidates = 0;
            for (int64_t item = 0; item < items; ++item) candidates += founders[static_cast<size_t>(item)].size();
            const bool atOnce = static_cast<int64_t>(candidates) <= reuse.classes->Room();
            if (atOnce) {
                ordered.clear();
                for (int64_t item = 0; item < items; ++item)
                    for (const Founder& f : founders[static_cast<size_t>(item)]) ordered.push_back(&f);
                std::sort(ordered.begin(), ordered.end(), [](const Founder* a, const Founder* b) {
                    return a->i != b->i ? a->i < b->i : a->j < b->j;
                });
                for (const Founder* f : ordered) {
                    if (reuse.classes->Find(f->key, f->hash) >= 0) continue;
                    tasks.push_back({reuse.classes->Insert(f->key, f->hash), f->i, f->j});
                }
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
                for (int64_t item = 0; item < items; ++item) {
                    errors.Run([&] {
                        if (!pendingInItem[static_cast<size_t>(item)]) return;
                        const int32_t j0 = static_cast<int32_t>(item) * columns;
                        const int32_t j1 = std::min(segmentCount, j0 + columns);
                        for (int32_t i = first; i < last; ++i) {
                            const size_t row = static_cast<size_t>(i - first) * width;
                            for (int32_t j = j0; j < j1; ++j) {
                                int32_t& w = where[row + static_cast<size_t>(j)];
                                if (w != kPending) continue;
                                const int32_t guess =
                                    i > first && j > j0 ? where[row - width + static_cast<size_t>(j - 1)]
                                    : i == first && j > 0 ? lastRow[static_cast<size_t>(j - 1)]
                                                          : -1;
                                w = ClassOf(*reuse.classes, reuse.keys->Key(i, j), guess);
                            }
                        }
                    });
                }
                errors.Rethrow();
            }
            // A row where the table fills ends the chunk: the pairs after it that find no class
            // take their own blocks, and the rows after it are done again as a chunk that can
            // hold them.
            for (int32_t i = first; i < last && !atOnce; ++i) {
                const size_t row = static_cast<size_t>(i - first) * width;
                for (int32_t j = 0; j < segmentCount; ++j) {
                    int32_t& w = where[row + static_cast<size_t>(j)];
                    if (w != kPending) continue;
                    const PairKey key = reuse.keys->Key(i, j);
                    const int32_t guess = j == 0 ? -1
                                          : i > first
                                              ? where[row - width + static_cast<size_t>(j - 1)]
                                              : lastRow[static_cast<size_t>(j - 1)];
                    w = ClassOf(*reuse.classes, key, guess);
                    if (w >= 0) continue;
                    w = reuse.classes->Full() ? kInRow : reuse.classes->Insert(key, key.Hash());
                    tasks.push_back({w, i, j});
                }
                if (reuse.classes->Full()) {
                    last = i + 1;
                    if (rowBlocks.empty()) rowBlocks.resize(width);
                }
            }
            const int64_t taskCount = static_cast<int64_t>(tasks.size());
            // A few blocks (the usual case once the classes of a regular structure are known)
            // are not worth waking the threads for.
            const int taskThreads = taskCount < 64 ? 1 : threads;
#pragma omp parallel for schedule(dynamic, 16) num_threads(taskThreads)
            for (int64_t t = 0; t < taskCount; ++t) {
                errors.Run([&] {
                    if (control.Cancelled()) return;
                    const Task& task = tasks[static_cast<size_t>(t)];
                    PairBlock& b = task.target >= 0 ? reuse.classes->Block(task.target)
                                                    : rowBlocks[static_cast<size_t>(task.j)];
                    b = blockOf(task.i, task.j);
                });
            }
            errors.Rethrow();
            if (control.Cancelled()) return;
        }
        if (reuse.keys) {
            const size_t row = static_cast<size_t>(last - 1 - first) * width;
            std::copy(where.begin() + static_cast<std::ptrdiff_t>(row),
                      where.begin() + static_cast<std::ptrdiff_t>(row + width), lastRow.begin());
        }
        // The matrix rows of the modes on the chunk's segments, each once.
        rows.clear();
        for (int32_t i = first; i < last; ++i)
            for (int32_t x = 0; x < count(i); ++x)
                rows.push_back(on(i)[static_cast<size_t>(x)].mode);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const int64_t rowCount = static_cast<int64_t>(rows.size());
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
        for (int64_t q = 0; q < rowCount; ++q) {
            errors.Run([&] {
                const int32_t m = rows[static_cast<size_t>(q)];
                const int32_t segA = r.modeSegmentA.At(m - 1) - 1,
                              segB = r.modeSegmentB.At(m - 1) - 1;
                // A ground mode has one real segment, named as both A and B.
                const int32_t onSegments[2] = {std::min(segA, segB), std::max(segA, segB)};
                for (int32_t t = 0; t < (segA == segB ? 1 : 2); ++t) {
                    const int32_t i = onSegments[t];
                    if (i < first || i >= last) continue;
                    int32_t x = 0;
                    while (on(i)[static_cast<size_t>(x)].mode != m) ++x;
                    const ModeOnSegment& mm = on(i)[static_cast<size_t>(x)];
                    const size_t row = static_cast<size_t>(i - first) * width;
                    for (int32_t j = 0; j < segmentCount; ++j) {
                        const int32_t w = where[row + static_cast<size_t>(j)];
                        if (w == kNotNeeded) continue;
                        const PairBlock& block = w >= 0 ? reuse.classes->Block(w)
                                                 : w == kInRow
                                                     ? rowBlocks[static_cast<size_t>(j)]
                                                     : blocks[row + static_cast<size_t>(j)];
                        for (int32_t y = 0; y < count(j); ++y) {
                            const ModeOnSegment& n = on(j)[static_cast<size_t>(y)];
                            if (m > n.mode) continue;
                            Z[PackedIndex(m, n.mode, N)] +=
                                mm.sign * n.sign * block(mm.halfBasis, n.halfBasis);
                        }
                    }
                }
            });
        }
        errors.Rethrow();
        if (control.progress) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport > std::chrono::milliseconds(250)) {
                lastReport = now;
                control.progress(static_cast<double>(last) / segmentCount);
            }
        }
    }
}

}  // namespace

bool UseRadiationQuadrature(const SimulationOptions& options, const MediumConstants& medium,
                            const SimulationResults& r) {
    if (options.mediumConductivity != 0 || r.pointCount == 0) return false;
    double lo[3] = {r.pointX.At(0), r.pointY.At(0), r.pointZ.At(0)}, hi[3] = {lo[0], lo[1], lo[2]};
    for (int32_t p = 1; p < r.pointCount; ++p) {
        const double v[3] = {r.pointX.At(p), r.pointY.At(p), r.pointZ.At(p)};
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], v[c]);
            hi[c] = std::max(hi[c], v[c]);
        }
    }
    // Over a perfect ground the images take part in the quadrature: the structure is the
    // antenna with its image.
    if (options.groundType == GroundType::Perfect) lo[2] = std::min(lo[2], -hi[2]);
    double extent2 = 0;
    for (int c = 0; c < 3; ++c) extent2 += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    const double extent = std::sqrt(extent2);
    return medium.gamma.im * extent < kTwoPi * kSmallStructureWavelengths;
}

double FarTestSampleBytesPerSegment() {
    return sizeof(FarTestSamples);
}

int32_t SimpsonIntervalCount(int32_t integrationSteps) {
    return std::max(2, 2 * (integrationSteps / 2));
}

mxComplex WireInternalImpedance(const SimulationOptions& options, const MediumConstants& medium) {
    return WireInternalImpedance(options, medium, options.wireRadius);
}

mxComplex WireInternalImpedance(const SimulationOptions& options, const MediumConstants& medium,
                                double radius) {
    const double sigma = options.wireConductivity;
    if (!(sigma > 0)) return mxComplex();
    const double omega = medium.omega;
    const mxComplex epsW(medium.epsilon0, -sigma * 1e6 / omega);
    const mxComplex kW = omega * std::sqrt(medium.mu0) * sqrt(epsW - medium.epsilonC);
    const mxComplex x = kW * radius;
    return kW * BesselRatio(x) / (kJ * omega * epsW);
}

void SGANT(const SimulationOptions& options, const MediumConstants& medium, SimulationResults& r,
           const StageControl& control) {
    const int32_t segmentCount = r.segmentCount;
    const int32_t N = r.modeCount;
    const mxComplex gamma = medium.gamma;
    const double a = options.wireRadius;

    r.wireInternalImpedance = WireInternalImpedance(options, medium);
    const mxComplex K = r.wireInternalImpedance / (kTwoPi * a * gamma);
    // Wires of their own radius: the constant of each radius, once for a run of segments of
    // one wire.
    double lastRadius = a;
    mxComplex lastK = K;

    std::vector<SegmentData> segments(static_cast<size_t>(segmentCount));
    for (int32_t s = 0; s < segmentCount; ++s) {
        SegmentData& d = segments[static_cast<size_t>(s)];
        d.startPoint = r.segmentStart.At(s);
        d.endPoint = r.segmentEnd.At(s);
        d.start = {r.pointX.At(d.startPoint - 1), r.pointY.At(d.startPoint - 1),
                   r.pointZ.At(d.startPoint - 1)};
        d.end = {r.pointX.At(d.endPoint - 1), r.pointY.At(d.endPoint - 1),
                 r.pointZ.At(d.endPoint - 1)};
        d.length = r.segmentLength.At(s);
        const mxComplex e = exp(gamma * d.length);
        d.cosh = (e + 1.0 / e) / 2;
        d.sinh = (e - 1.0 / e) / 2;
        d.inverseSinh = 1.0 / d.sinh;
        d.axis = (d.end - d.start) / d.length;
        r.segmentCosh.At(s) = d.cosh;
        r.segmentSinh.At(s) = d.sinh;
        d.radius = SegmentRadius(r, s, a);
        if (d.radius != lastRadius) {
            lastRadius = d.radius;
            lastK = d.radius == a ? K
                                  : WireInternalImpedance(options, medium, d.radius) /
                                        (kTwoPi * d.radius * gamma);
        }
        d.K = lastK;
    }

    // The modes on every segment with their half-basis index and orientation sign. A segment
    // carries at most two modes at each end, so its four slots hold them all.
    std::vector<std::array<ModeOnSegment, 4>> modesOn(static_cast<size_t>(segmentCount));
    std::vector<int32_t> modesOnCount(static_cast<size_t>(segmentCount), 0);
    for (int32_t s = 0; s < segmentCount; ++s) {
        const int32_t count = std::min(r.segmentModeCount.At(s), 4);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t m = r.segmentModes.At(4 * s + k);
            const ModeEnd end = ModeEndOnSegment(r, m, s + 1);
            modesOn[static_cast<size_t>(s)][static_cast<size_t>(k)] = {
                m, end.atEnd ? 2 : 1, static_cast<double>(end.sign)};
        }
        modesOnCount[static_cast<size_t>(s)] = count;
    }

    PairContext ctx{segments, medium.eta, gamma, options.wireConductivity > 0,
                    options.integrationSteps};
    for (const SegmentData& d : segments)
        ctx.severalRadii = ctx.severalRadii || d.radius != segments.front().radius;
    ctx.radiationByQuadrature = UseRadiationQuadrature(options, medium, r);
    // ORBELIX_FAR_PAIRS=0 keeps the closed forms for every pair (tests and benchmarks).
    if (const char* far = std::getenv("ORBELIX_FAR_PAIRS"))
        ctx.farPairs = std::strcmp(far, "0") != 0;
    ctx.k = gamma.im;
    ctx.etaReal = medium.eta.re;
    // The far form's test currents, one table for each segment length.
    std::vector<FarTestSamples> farSamples;
    if (ctx.farPairs && ctx.integrationSteps < 1) {
        std::unordered_map<uint64_t, size_t> tableOfLength;
        std::vector<size_t> table(segments.size());
        for (size_t s = 0; s < segments.size(); ++s) {
            uint64_t bits;
            std::memcpy(&bits, &segments[s].length, sizeof bits);
            const auto found = tableOfLength.emplace(bits, farSamples.size());
            if (found.second) farSamples.push_back(MakeFarTestSamples(gamma, segments[s]));
            table[s] = found.first->second;
        }
        for (size_t s = 0; s < segments.size(); ++s) segments[s].farSamples = &farSamples[table[s]];
    }
    const bool ground = HasGround(options);
    // The stage has begun: a fill faster than the first interval still reports once.
    if (control.progress) control.progress(0.0);
    // Over ground the image pass follows the direct one: progress shares the stage between them.
    StageControl directControl = control, imageControl = control;
    if (ground && control.progress) {
        directControl.progress = [&control](double f) { control.progress(f / 2); };
        imageControl.progress = [&control](double f) { control.progress(0.5 + f / 2); };
    }
    // Everything of a segment that its blocks depend on besides the context: its geometry,
    // point numbers and radius (length and radius give its cosh, sinh and loss constant).
    const int64_t classLimit = BlockClassLimit(segmentCount);
    auto keySegments = [](const std::vector<SegmentData>& list) {
        std::vector<KeySegment> out(list.size());
        for (size_t s = 0; s < list.size(); ++s)
            out[s] = {list[s].start,    list[s].end,    list[s].startPoint,
                      list[s].endPoint, list[s].length, list[s].radius};
        return out;
    };
    // Assembles one pass, with pair classes when the segments repeat their shapes.
    auto assemble = [&](const std::vector<SegmentData>& tests, const StageControl& passControl,
                        const auto& blockOf, bool classes_ = true) {
        std::unique_ptr<PairKeys> keys;
        std::unique_ptr<BlockClasses> classes;
        BlockReuse reuse;
        if (classLimit > 0 && classes_) {
            keys = std::make_unique<PairKeys>(keySegments(segments), keySegments(tests));
            if (keys->Worthwhile()) {
                classes = std::make_unique<BlockClasses>(classLimit);
                reuse = {keys.get(), classes.get()};
            }
        }
        if (control.Threads() == 1)
            AssembleBlocksSerial(modesOn, modesOnCount, r, passControl, blockOf, reuse);
        else
            AssembleBlocks(modesOn, modesOnCount, r, passControl, blockOf, reuse);
    };
    auto direct = [&ctx](int32_t i, int32_t j) { return SegmentPairBlock(ctx, i, j); };
    assemble(segments, directControl, direct);
    if (control.Cancelled()) return;

    // Every element then takes the reactions with the images, in the same order of ordered
    // segment pairs, so the matrix over ground is as independent of the thread count.
    if (ground) {
        ImageContext ictx{ctx,
                          {},
                          options.groundType == GroundType::Finite,
                          GroundPermittivityRatio(options, medium),
                          false};
        ictx.radiationByQuadrature = ctx.radiationByQuadrature && !ictx.finite;
        ictx.images.reserve(segments.size());
        for (const SegmentData& d : segments)
            ictx.images.push_back(MirroredSegment(d, r.pointCount));
        ictx.fieldByQuadrature = ictx.finite && ImageFieldByQuadrature(segments, gamma);
        if (ictx.finite && options.groundScreen.Present()) {
            ictx.screen = &options;
            ictx.waveNumber = gamma.im;
        }
        auto image = [&ictx](int32_t i, int32_t j) { return ImagePairBlock(ictx, i, j); };
        // Test segment j is the image of segment j: the keys see the images' point numbers
        // and their geometry relative to the real segments (a finite ground's correction
        // depends on nothing else either; a screen's depends on where the pair is, and its
        // pairs take their own blocks).
        assemble(ictx.images, imageControl, image, ictx.screen == nullptr);
        if (control.Cancelled()) return;
    }

    // Lumped loads act in series at the mode's shared point.
    mxComplexArray& Z = r.impedanceMatrix;
    for (int32_t m = 1; m <= N; ++m) {
        const int32_t index = static_cast<int32_t>(PackedIndex(m, m, N));
        const int32_t endA = ModeEndOnSegment(r, m, r.modeSegmentA.At(m - 1)).endIndex;
        Z.At(index) += r.endLoadImpedance.At(endA);
        // A ground mode's other half is the image, which carries no load of its own.
        if (IsGroundMode(r, m)) continue;
        const int32_t endB = ModeEndOnSegment(r, m, r.modeSegmentB.At(m - 1)).endIndex;
        Z.At(index) += r.endLoadImpedance.At(endB);
    }
}
