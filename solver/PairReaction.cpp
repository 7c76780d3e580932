// Reaction between two piecewise-sinusoidal filaments in closed form.
//
// The field of a sinusoidal current filament is exact in terms of spherical waves from its
// two ends and its current discontinuities; integrating it against a sinusoidal test
// current gives sums of exponential integrals of gamma times distance combinations. The
// skew form measures both filaments from the feet of their common perpendicular; the parallel
// form measures the test filament along the source axis. Only the end terms that survive when
// the two halves of a mode are added are kept, so single entries are not complete reactions.
#include "solver/PairReaction.h"

#include <cmath>

#include "solver/E1.h"

namespace {

constexpr double kEightPi = 25.132741228718345;
constexpr double kSixteenPi = 50.26548245743669;

const mxComplex kJ(0.0, 1.0);

void SkewReaction(double s1, double s2, double t1, double t2, double D, const mxComplex& Ss,
                  const mxComplex& St, double c, const mxComplex& eta, const mxComplex& gamma,
                  PairBlock& B) {
    const double sinPsi = std::sqrt(1 - c * c);
    const double R0 = D / sinPsi;
    const double Q0 = c * R0;
    const mxComplex Es1 = exp(gamma * s1), Es2 = exp(gamma * s2);
    const mxComplex Et1 = exp(gamma * t1), Et2 = exp(gamma * t2);

    mxComplex acc[2][2];
    mxComplex A[2], Bend[2];
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? s1 : s2;
        const double sgn = k == 0 ? -1.0 : 1.0;
        const double R1 = std::sqrt(s * s + t1 * t1 + D * D - 2 * s * t1 * c);
        const double R2 = std::sqrt(s * s + t2 * t2 + D * D - 2 * s * t2 * c);
        for (int m = 0; m < 2; ++m) {
            const double p = m == 0 ? -1.0 : 1.0;
            for (int n = 0; n < 2; ++n) {
                const double q = n == 0 ? -1.0 : 1.0;
                // Coordinates of the complex image points.
                const double u = q * R0 + p * Q0;
                const double x1 = q * t1 + p * s + R1;
                const double x2 = q * t2 + p * s + R2;
                const mxComplex F1 = DE(gamma * mxComplex(x1, -u), gamma * mxComplex(x2, -u));
                const mxComplex F2 = DE(gamma * mxComplex(x1, u), gamma * mxComplex(x2, u));
                const mxComplex jgu = kJ * gamma * u;
                acc[m][n] += sgn * (F1 * exp(-jgu) + F2 * exp(jgu));
            }
        }
        const double sc = s * c;
        const mxComplex Ec = exp(gamma * sc);
        const mxComplex G1 = DE(gamma * (sc + R1 - t1), gamma * (sc + R2 - t2));
        const mxComplex G2 = DE(gamma * (t1 + R1 - sc), gamma * (t2 + R2 - sc));
        A[k] = 2 * Ss * G2 / Ec;
        Bend[k] = 2 * Ss * G1 * Ec;
    }

    const mxComplex W = eta / (kSixteenPi * Ss * St);
    const mxComplex &acc11 = acc[0][0], &acc12 = acc[0][1], &acc21 = acc[1][0], &acc22 = acc[1][1];
    B(1, 1) = W * ((A[0] + acc22 * Es2 - acc12 / Es2) * Et2 +
                   (acc11 / Es2 - acc21 * Es2 - Bend[0]) / Et2);
    B(1, 2) = W * ((acc12 / Es2 - acc22 * Es2 - A[0]) * Et1 +
                   (Bend[0] + acc21 * Es2 - acc11 / Es2) / Et1);
    B(2, 1) = W * ((acc12 / Es1 - acc22 * Es1 - A[1]) * Et2 +
                   (Bend[1] + acc21 * Es1 - acc11 / Es1) / Et2);
    B(2, 2) = W * ((A[1] + acc22 * Es1 - acc12 / Es1) * Et1 +
                   (acc11 / Es1 - acc21 * Es1 - Bend[1]) / Et1);
}

void ParallelReaction(double s1, double s2, double t1, double t2, double D, const mxComplex& C,
                      const mxComplex& Ss, mxComplex St, double c, const mxComplex& eta,
                      const mxComplex& gamma, PairBlock& B) {
    // An antiparallel test filament is mirrored onto the source axis; its half-basis currents
    // then run against the axis, which turns the sign of its sinh once more.
    if (c < 0) {
        t1 = -t1;
        t2 = -t2;
        St = -St;
    }
    const double s[2] = {s1, s2};
    const double t[2] = {t1, t2};
    mxComplex H1[2], H2[2];
    for (int i = 0; i < 2; ++i) {
        mxComplex minus[2], plus[2];
        for (int j = 0; j < 2; ++j) {
            const double u = t[j] - s[i];
            const double R = std::sqrt(u * u + D * D);
            // R - u and R + u, the one that cancels taken from their product D^2.
            const double rMinusU = u > 0 ? D * D / (R + u) : R - u;
            const double rPlusU = u < 0 ? D * D / (R - u) : R + u;
            minus[j] = gamma * rMinusU;
            plus[j] = gamma * rPlusU;
        }
        H1[i] = DE(minus[0], minus[1]);
        H2[i] = DE(plus[0], plus[1]);
    }
    // G_i(t) = H2_i e^(gamma (t - s_i)) + H1_i e^(-gamma (t - s_i)), each of the four values
    // evaluated once and used by two entries.
    mxComplex G[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            G[i][j] = H2[i] * exp(gamma * (t[j] - s[i])) + H1[i] * exp(gamma * (s[i] - t[j]));
    const mxComplex W = -eta / (kEightPi * Ss * St);
    B(1, 1) = W * (G[1][1] - C * G[0][1]);
    B(1, 2) = W * (C * G[0][0] - G[1][0]);
    B(2, 1) = W * (G[0][1] - C * G[1][1]);
    B(2, 2) = W * (C * G[1][0] - G[0][0]);
}

}  // namespace

void PairReaction(double s1, double s2, double t1, double t2, double D, const mxComplex& C,
                  const mxComplex& Ss, const mxComplex& St, double c, const mxComplex& eta,
                  const mxComplex& gamma, PairBlock& B) {
    // A filament given from its far end to its near end runs backwards: its sinh changes sign.
    const mxComplex ss = s1 > s2 ? -Ss : Ss;
    const mxComplex st = t1 > t2 ? -St : St;
    if (std::fabs(c) <= 0.997)
        SkewReaction(s1, s2, t1, t2, D, ss, st, c, eta, gamma, B);
    else
        ParallelReaction(s1, s2, t1, t2, D, C, ss, st, c, eta, gamma, B);
}
