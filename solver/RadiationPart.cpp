#include "solver/RadiationPart.h"

#include <cmath>

#include "solver/Medium.h"

namespace {

// 8-point Gauss-Legendre nodes and weights on [-1, 1], by symmetric pairs.
constexpr double kNode[4] = {0.18343464249564980494, 0.52553240991632898582, 0.79666647741362673959,
                             0.96028985649753623168};
constexpr double kWeight[4] = {0.36268378337836198297, 0.31370664587788728734,
                               0.22238103445337447054, 0.10122853629037625915};
constexpr int kPoints = 8;
constexpr double kFourPi = 12.566370614359172;

// Nodes and weights on [0, length].
void Rule(double length, double x[kPoints], double w[kPoints]) {
    for (int i = 0; i < 4; ++i) {
        x[2 * i] = length * (1 - kNode[i]) / 2;
        x[2 * i + 1] = length * (1 + kNode[i]) / 2;
        w[2 * i] = w[2 * i + 1] = length * kWeight[i] / 2;
    }
}

// sin(x) - x, by its series where the two cancel.
double SinMinusArgument(double x) {
    if (std::fabs(x) > 0.5) return std::sin(x) - x;
    const double x2 = x * x;
    double term = -x * x2 / 6, sum = term;
    for (int n = 4; std::fabs(term) > 1e-18 * std::fabs(sum); n += 2) {
        term *= -x2 / (n * (n + 1));
        sum += term;
    }
    return sum;
}

// The half-basis currents f1 (1 at the start) and f2 (1 at the end) of a segment and their
// derivatives along it, at the quadrature nodes.
struct HalfBasis {
    double f[2][kPoints], df[2][kPoints];
};

HalfBasis HalfBasisAt(const double x[kPoints], double length, double k) {
    HalfBasis h;
    const double s = std::sin(k * length);
    for (int q = 0; q < kPoints; ++q) {
        h.f[0][q] = std::sin(k * (length - x[q])) / s;
        h.f[1][q] = std::sin(k * x[q]) / s;
        h.df[0][q] = -k * std::cos(k * (length - x[q])) / s;
        h.df[1][q] = k * std::cos(k * x[q]) / s;
    }
    return h;
}

}  // namespace

void RadiationReaction(const mxDoubleVector& pi, const mxDoubleVector& ui, double li,
                       const mxDoubleVector& pj, const mxDoubleVector& uj, double lj, double a2,
                       double k, double eta, double out[2][2]) {
    double xi[kPoints], wi[kPoints], xj[kPoints], wj[kPoints];
    Rule(li, xi, wi);
    Rule(lj, xj, wj);
    const HalfBasis hi = HalfBasisAt(xi, li, k), hj = HalfBasisAt(xj, lj, k);
    const double cosPsi = ui.Dot(uj);
    double vector[2][2] = {}, charge[2][2] = {};
    for (int p = 0; p < kPoints; ++p) {
        const mxDoubleVector ri = pi + xi[p] * ui;
        for (int q = 0; q < kPoints; ++q) {
            const mxDoubleVector d = ri - (pj + xj[q] * uj);
            const double R = std::sqrt(d.Dot(d) + a2);
            const double x = k * R;
            // sin(kR) / (4 pi R) and the same without its constant part k / (4 pi).
            const double full = x > 0 ? k * std::sin(x) / (kFourPi * x) : k / kFourPi;
            const double reduced = x > 0 ? k * SinMinusArgument(x) / (kFourPi * x) : 0.0;
            const double w = wi[p] * wj[q];
            for (int m = 0; m < 2; ++m)
                for (int n = 0; n < 2; ++n) {
                    vector[m][n] += w * hi.f[m][p] * hj.f[n][q] * full;
                    charge[m][n] += w * hi.df[m][p] * hj.df[n][q] * reduced;
                }
        }
    }
    // Re of (gamma eta (ui . uj) f f + (eta / gamma) f' f') e^(-gamma R) / (4 pi R) with
    // gamma = jk: eta (k (ui . uj) f f - f' f' / k) sin(kR) / (4 pi R).
    for (int m = 0; m < 2; ++m)
        for (int n = 0; n < 2; ++n)
            out[m][n] = eta * (k * cosPsi * vector[m][n] - charge[m][n] / k);
}
