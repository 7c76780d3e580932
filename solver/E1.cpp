// Complex exponential integral in double precision.
//
// Three regions. Near the origin, and to the left of the imaginary axis close to the negative
// real axis, the power series -gamma_E - ln z - sum (-z)^k / (k k!) converges with little
// cancellation. Elsewhere the continued fraction of e^z E1(z) (the even part of the Laplace
// integral's fraction, whose n-th convergent is the n-point Gauss-Laguerre sum) converges
// quickly, and far out on the left the asymptotic series is exact to rounding. The closed-form
// reactions take small differences of E1 values (a short antenna's resistance is a part in a
// million of its reactance), so every region is carried to full double precision.
#include "solver/E1.h"

#include <cmath>

#include "solver/Medium.h"

namespace {

constexpr double kEulerGamma = 0.57721566490153286;
constexpr double kEpsilon = 1e-16;

// 1 / k for the series, so that its steps multiply instead of divide.
struct Reciprocals {
    double v[512];
    Reciprocals() {
        v[0] = 0;
        for (int k = 1; k < 512; ++k) v[k] = 1.0 / k;
    }
};
const Reciprocals kInverse;

// -gamma_E - ln z - sum_k (-z)^k / (k k!), summed until the terms no longer change the sum.
mxComplex Series(const mxComplex& z) {
    const mxComplex minusZ = -z;
    const double r = z.Abs();
    mxComplex sum, term(1.0, 0.0);  // term = (-z)^k / k!
    for (int k = 1; k < 500; ++k) {
        term = term * minusZ * kInverse.v[k];
        const mxComplex add = term * kInverse.v[k];
        sum += add;
        if (k > r && (k & 3) == 0 && add.AbsSquared() <= kEpsilon * kEpsilon * sum.AbsSquared())
            break;
    }
    return {-kEulerGamma - std::log(r) - sum.re, -z.Arg() - sum.im};
}

// e^z E1(z) = 1 / (z + 1 - 1 / (z + 3 - 4 / (z + 5 - ...))) by the forward (Wallis) recurrence of
// the convergents' numerators and denominators: no division but the one every eighth step that
// tests convergence. Right of the line x = 4.5 - |z| it settles within about 50 steps.
mxComplex ScaledContinuedFraction(const mxComplex& z) {
    // Convergents A_k / B_k of z + 1 - 1 / (z + 3 - ...); e^z E1(z) = B_k / A_k.
    mxComplex aPrev(1.0, 0.0), a = z + 1.0;
    mxComplex bPrev(0.0, 0.0), b(1.0, 0.0);
    mxComplex value = b / a;
    for (int k = 1; k < 1000; ++k) {
        const double ak = -static_cast<double>(k) * k;
        const mxComplex bk = z + (2.0 * k + 1.0);
        const mxComplex aNext = bk * a + ak * aPrev;
        const mxComplex bNext = bk * b + ak * bPrev;
        aPrev = a;
        a = aNext;
        bPrev = b;
        b = bNext;
        if (k % 8 != 0) continue;
        const double scale = 1.0 / a.Abs();
        aPrev *= scale;
        a *= scale;
        bPrev *= scale;
        b *= scale;
        const mxComplex next = b / a;
        const bool settled =
            (next - value).AbsSquared() <= 16 * kEpsilon * kEpsilon * next.AbsSquared();
        value = next;
        if (settled) break;
    }
    return value;
}

// e^z E1(z) = 1 / z * sum_k (-1)^k k! / z^k, stopped at its smallest term (below 1e-17 for
// |z| >= 40); the branch term -j pi sgn(y) e^z of the principal value left of the origin is
// below the last digit there.
mxComplex ScaledAsymptotic(const mxComplex& z) {
    mxComplex sum(1.0, 0.0), term(1.0, 0.0);
    double last = 1.0;
    for (int k = 1; k < 200; ++k) {
        const mxComplex next = term * (-static_cast<double>(k)) / z;
        const double size = next.Abs();
        if (size >= last) break;
        term = next;
        last = size;
        sum += term;
        if (size <= kEpsilon * sum.Abs()) break;
    }
    return sum / z;
}

}  // namespace

mxComplex E1(const mxComplex& z) {
    // Evaluated in the upper half plane (y = 0 taken from above) and mirrored below:
    // E1(conj z) = conj E1(z).
    const mxComplex w(z.re, std::fabs(z.im));
    const double r = w.Abs();
    mxComplex e;
    // The series loses about e^(|z| + x) to cancellation: it is taken where that stays below
    // e^4.5; out on the left, beyond |z| = 40, the asymptotic series is exact instead.
    if (r <= 2 || (r + w.re <= 4.5 && r < 40))
        e = Series(w);
    else if (r + w.re <= 4.5) {
        e = exp(-w) * ScaledAsymptotic(w);
        e.im -= kPi;
    } else
        e = exp(-w) * ScaledContinuedFraction(w);
    return z.im < 0 ? e.Conjugate() : e;
}

mxComplex ScaledE1(const mxComplex& z) {
    const mxComplex w(z.re, std::fabs(z.im));
    const double r = w.Abs();
    mxComplex e;
    if (r <= 2 || (r + w.re <= 4.5 && r < 40))
        e = exp(w) * Series(w);
    else if (r + w.re <= 4.5)
        e = ScaledAsymptotic(w) - exp(w) * mxComplex(0.0, kPi);
    else
        e = ScaledContinuedFraction(w);
    return z.im < 0 ? e.Conjugate() : e;
}

double BranchTurn(const mxComplex& z1, const mxComplex& z2) {
    const double turn = z1.Arg() + (z2 / z1).Arg() - z2.Arg();
    if (std::fabs(turn) < 1) return 0.0;
    return turn > 0 ? kTwoPi : -kTwoPi;
}

mxComplex DE(const mxComplex& z1, const mxComplex& z2) {
    mxComplex d = E1(z1) - E1(z2);
    d.im += BranchTurn(z1, z2);
    return d;
}
