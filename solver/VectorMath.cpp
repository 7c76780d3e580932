#include "solver/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

// pi / 2 in three parts of 33, 33 and 53 bits: n times either of the first two is exact for
// |n| < 2^20, so x - n pi / 2 is formed to well below a unit of the reduced argument.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPiOver2a = 1.57079632673412561417e+00;
constexpr double kPiOver2b = 6.07710050630396597660e-11;
constexpr double kPiOver2c = 2.02226624879595063154e-21;
constexpr double kRoundShift = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
constexpr double kLargest = 1e5;

// Minimax polynomials of sin and cos on [-pi/4, pi/4].
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;

// No floating-point traps are enabled here, so the compiler may evaluate both sides of the
// selects (which it otherwise refuses for the ordered comparisons); the values are unchanged.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(ORBELIX_GENERIC_ONLY)
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
#endif
int Kernel(const double* x, double* c, double* s, int count) {
    int outside = 0;  // arguments left to the library (counted exactly, in any order)
#pragma omp simd reduction(+ : outside)
    for (int k = 0; k < count; ++k) {
        const double xk = x[k];
        const bool inside = std::fabs(xk) <= kLargest;
        outside += inside ? 0 : 1;
        const double v = inside ? xk : 0.0;
        const double shifted = v * kTwoOverPi + kRoundShift;
        const double n = shifted - kRoundShift;
        const double y = ((v - n * kPiOver2a) - n * kPiOver2b) - n * kPiOver2c;
        const double z = y * y;
        const double sy = y + y * z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
        const double rc = z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
        const double hz = 0.5 * z;
        const double w = 1.0 - hz;
        const double cy = w + (((1.0 - w) - hz) + rc);
        // The quadrant n mod 4, in doubles (exact: n is an integer below 2^17).
        const double quarter = n * 0.25;
        const double nearest = (quarter + kRoundShift) - kRoundShift;
        const double lower = nearest - 1.0;
        const double below = nearest > quarter ? lower : nearest;
        const double q = n - 4.0 * below;
        // sin: sy, cy, -sy, -cy and cos: cy, -sy, -cy, sy for q = 0, 1, 2, 3.
        const bool odd = (q == 1.0) | (q == 3.0);
        const double sinSign = q >= 2.0 ? -1.0 : 1.0;
        const double cosSign = ((q == 1.0) | (q == 2.0)) ? -1.0 : 1.0;
        const double sinPart = odd ? cy : sy;
        const double cosPart = odd ? sy : cy;
        s[k] = sinSign * sinPart;
        c[k] = cosSign * cosPart;
    }
    return outside;
}

// The same for |x| <= kSmall: there the reduction gives n = 0 and y = x, the quadrant 0, and
// the polynomials alone give the same values bit for bit.
constexpr double kSmall = 0.78;  // below pi / 4: x * 2 / pi rounds to 0

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(ORBELIX_GENERIC_ONLY)
__attribute__((target_clones("avx2", "default"), optimize("no-trapping-math")))
#endif
int SmallKernel(const double* x, double* c, double* s, int count) {
    int outside = 0;
#pragma omp simd reduction(+ : outside)
    for (int k = 0; k < count; ++k) {
        const double xk = x[k];
        const bool inside = std::fabs(xk) <= kSmall;
        outside += inside ? 0 : 1;
        const double y = inside ? xk : 0.0;
        const double z = y * y;
        const double sy = y + y * z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
        const double rc = z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
        const double hz = 0.5 * z;
        const double w = 1.0 - hz;
        s[k] = sy;
        c[k] = w + (((1.0 - w) - hz) + rc);
    }
    return outside;
}

}  // namespace

void SinCosSmallBatch(const double* x, double* c, double* s, int count) {
    if (SmallKernel(x, c, s, count) != 0) SinCosBatch(x, c, s, count);
}

void SinCosBatch(const double* x, double* c, double* s, int count) {
    if (Kernel(x, c, s, count) == 0) return;
    for (int k = 0; k < count; ++k)
        if (!(std::fabs(x[k]) <= kLargest)) {
            c[k] = std::cos(x[k]);
            s[k] = std::sin(x[k]);
        }
}

void ExpBatch(const mxComplex* z, mxComplex* out, int count) {
    constexpr int kChunk = 64;
    double x[kChunk], c[kChunk], s[kChunk];
    for (int first = 0; first < count; first += kChunk) {
        const int n = std::min(kChunk, count - first);
        for (int k = 0; k < n; ++k) x[k] = z[first + k].im;
        SinCosBatch(x, c, s, n);
        for (int k = 0; k < n; ++k) {
            const double re = z[first + k].re;
            if (re == 0.0)
                out[first + k] = {c[k], s[k]};
            else {
                const double e = std::exp(re);
                out[first + k] = {e * c[k], e * s[k]};
            }
        }
    }
}

void ExpBatch(const double* re, const double* im, double* outRe, double* outIm, int count) {
    SinCosBatch(im, outRe, outIm, count);
    for (int k = 0; k < count; ++k)
        if (re[k] != 0.0) {
            const double e = std::exp(re[k]);
            outRe[k] *= e;
            outIm[k] *= e;
        }
}
