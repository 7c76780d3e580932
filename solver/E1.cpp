// Complex exponential integral by regions.
//
// Far from the origin E1 is the Laplace-type integral e^-z * int_0^inf e^-t / (z + t) dt,
// summed by Gauss-Laguerre rules; to the left of the imaginary axis, where that integrand has
// a pole near the path, rational approximations of e^z z E1(z) take over; near the origin
// the power series converges quickly. The middle regions are evaluated in the upper half
// plane and mirrored (E1(conj z) = conj E1(z)); their intermediate values are held at single
// precision, which is all the reaction formulas need.
#include "solver/E1.h"

#include <cmath>

#include "solver/Medium.h"

namespace {

struct LaguerreNode {
    double t;
    double w;
};

constexpr LaguerreNode kLaguerre7[] = {
    {0.193044, 0.409319},  {1.02666, 0.421831},   {2.56788, 0.147126},   {4.90035, 0.0206335},
    {8.18215, 0.00107401}, {12.7342, 1.58654e-5}, {19.3957, 3.17031e-8},
};

constexpr LaguerreNode kLaguerre6[] = {
    {0.22284667, 0.4589646},  {1.1889321, 0.41700083},   {2.9927363, 0.11337338},
    {5.7751436, 0.010399197}, {9.8374674, 0.0002610172}, {15.982874, 8.9854791e-07},
};

constexpr LaguerreNode kLaguerre15[] = {
    {0.093307812, 0.21823487},  {0.49269174, 0.34221018},   {1.2155954, 0.26302758},
    {2.2699495, 0.12642582},    {3.6676227, 0.040206865},   {5.4253366, 0.0085638778},
    {7.5659162, 0.0012124361},  {10.120229, 0.00011167439}, {13.130282, 6.4599268e-06},
    {16.654408, 2.2263169e-07}, {20.776479, 4.2274304e-09}, {25.623894, 3.9218973e-11},
    {31.407519, 1.4565153e-13}, {38.530683, 1.4830271e-16}, {48.026086, 1.6005949e-20},
};

// Monic cubic and quintic coefficients, constant term first.
const mxComplex kN3[] = {
    {-10.161976, -0.32981014}, {-4.7219591, 31.028836}, {7.9729681, 8.1657657}};
const mxComplex kD3[] = {{-21.069574, 22.236961}, {2.204649, 39.124892}, {8.9728244, 8.1636799}};
const mxComplex kN5[] = {{22.495842, 21.103107},
                         {74.411568, -379.59787},
                         {-414.31576, -97.48922},
                         {-78.754339, 129.00672},
                         {11.254744, 17.949226}};
const mxComplex kD5[] = {{160.21761, -129.10931},
                         {-238.62195, -557.05574},
                         {-500.94687, 13.524801},
                         {-68.487854, 146.96721},
                         {12.254778, 17.949528}};

constexpr double kEulerGamma = 0.577216;

// Monic polynomial z^n + c[n-1] z^(n-1) + ... + c[0] by Horner's rule.
template <int n>
mxComplex MonicPolynomial(const mxComplex& z, const mxComplex (&c)[n]) {
    mxComplex p = z + c[n - 1];
    for (int k = n - 2; k >= 0; --k) p = p * z + c[k];
    return p;
}

// e^-z * sum w_i / (z + t_i) with every term held at single precision.
template <int n>
mxComplex RoundedLaguerre(const mxComplex& z, const mxComplex& expMinusZ,
                          const LaguerreNode (&rule)[n]) {
    mxComplex sum;
    for (const LaguerreNode& node : rule) sum += RoundToFloat(node.w / (z + node.t));
    return expMinusZ * sum;
}

// e^-z * N(z) / (z D(z)) with N, D and the divisor z held at single precision.
template <int n>
mxComplex Rational(const mxComplex& z, const mxComplex& expMinusZ, const mxComplex (&num)[n],
                   const mxComplex (&den)[n]) {
    const mxComplex nz = RoundToFloat(MonicPolynomial(z, num));
    const mxComplex dz = RoundToFloat(MonicPolynomial(z, den));
    return expMinusZ * nz / (RoundToFloat(z) * dz);
}

}  // namespace

mxComplex E1(const mxComplex& z) {
    const double x = z.re, y = z.im;
    const double ay = std::fabs(y);

    if ((z.Abs() > 10 && x >= 0) || (x <= 0 && ay > 10)) {
        mxComplex sum;
        for (const LaguerreNode& node : kLaguerre7) sum += node.w / (z + node.t);
        return exp(-z) * sum;
    }

    const bool laguerre6 = ay - x >= 17.5 || ay >= 6.5 || x + ay >= 5.5 || x >= 3;
    if (!laguerre6 && x > -9 && ay - x < 2.5 && x + ay < 1.5) {
        // E1(z) = -gamma_E - ln z - sum_k (-z)^k / (k k!), summed from the highest term down.
        const int terms = static_cast<int>(std::floor(3 * z.Abs() + 6));
        mxComplex t(1.0 / terms, 0.0);
        for (int k = terms - 1; k >= 1; --k) t = 1.0 / k - z * t / (k + 1);
        const mxComplex zt = z * t;
        const double logPart = RoundToFloat(std::log(z.Abs()) + kEulerGamma);
        const double argPart = RoundToFloat(z.Arg());
        return {zt.re - logPart, zt.im - argPart};
    }

    // Upper half plane; mirrored below.
    const mxComplex w(x, ay);
    const double ex = std::exp(-x);
    const mxComplex expMinusW(ex * RoundToFloat(std::cos(ay)), -ex * RoundToFloat(std::sin(ay)));
    mxComplex e;
    if (laguerre6)
        e = RoundedLaguerre(w, expMinusW, kLaguerre6);
    else if (x <= -9)
        e = Rational(w, expMinusW, kN3, kD3);
    else if (ay - x >= 2.5)
        e = Rational(w, expMinusW, kN5, kD5);
    else
        e = RoundedLaguerre(w, expMinusW, kLaguerre15);
    return y < 0 ? e.Conjugate() : e;
}

mxComplex DE(const mxComplex& z1, const mxComplex& z2) {
    mxComplex d = E1(z1) - E1(z2);
    const double turn = z1.Arg() + (z2 / z1).Arg() - z2.Arg();
    if (std::fabs(turn) >= 1) d.im += turn > 0 ? kTwoPi : -kTwoPi;
    return d;
}
