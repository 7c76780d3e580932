// The batched sine, cosine and complex exponential against the C library's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/VectorMath.h"

TEST(SinCosBatch, AgreesWithTheLibraryToTheLastPlace) {
    // Reference: std::sin and std::cos (correctly rounded to within half a unit). The batch is
    // within one unit of 1 absolute, for every quadrant and up to the reduction's limit.
    struct Case {
        std::string name;
        double from, to;
    };
    const std::vector<Case> cases = {
        {"first quadrants", -3.2, 3.2},
        {"a lossless structure's phases", -7000, 7000},
        {"up to the reduction's limit", -1e5, 1e5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x;
        const int n = 20011;
        for (int k = 0; k < n; ++k) x.push_back(c.from + (c.to - c.from) * k / (n - 1));
        // The quadrant boundaries themselves.
        for (int k = -8; k <= 8; ++k) x.push_back(k * 0.78539816339744830962);
        std::vector<double> co(x.size()), si(x.size());
        SinCosBatch(x.data(), co.data(), si.data(), static_cast<int>(x.size()));
        double worst = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            worst = std::max(worst, std::fabs(co[k] - std::cos(x[k])));
            worst = std::max(worst, std::fabs(si[k] - std::sin(x[k])));
        }
        EXPECT_LE(worst, 2.3e-16);
    }
}

TEST(SinCosBatch, HandsLargeAndNonFiniteArgumentsToTheLibrary) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {1e6, -3e7, 1e300, inf, nan, 0.5};
    std::vector<double> co(x.size()), si(x.size());
    SinCosBatch(x.data(), co.data(), si.data(), static_cast<int>(x.size()));
    for (size_t k = 0; k < x.size(); ++k) {
        SCOPED_TRACE(std::to_string(x[k]));
        if (std::isfinite(x[k]) && std::fabs(x[k]) > 1e5) {
            EXPECT_EQ(co[k], std::cos(x[k]));
            EXPECT_EQ(si[k], std::sin(x[k]));
        } else if (!std::isfinite(x[k])) {
            EXPECT_TRUE(std::isnan(co[k]));
            EXPECT_TRUE(std::isnan(si[k]));
        }
    }
}

TEST(ExpBatch, IsTheComplexExponential) {
    // e^z = e^x (cos y + j sin y); a purely imaginary z has modulus 1 exactly to rounding.
    std::vector<mxComplex> z;
    for (int k = 0; k < 150; ++k) z.push_back({k % 3 == 0 ? 0.0 : 0.05 * (k - 75), 0.37 * k - 20});
    std::vector<mxComplex> e(z.size());
    ExpBatch(z.data(), e.data(), static_cast<int>(z.size()));
    for (size_t k = 0; k < z.size(); ++k) {
        SCOPED_TRACE(std::to_string(z[k].re) + " + j" + std::to_string(z[k].im));
        const mxComplex want = exp(z[k]);
        EXPECT_NEAR(e[k].re, want.re, 3e-16 * want.Abs());
        EXPECT_NEAR(e[k].im, want.im, 3e-16 * want.Abs());
    }
}

TEST(SinCosSmallBatch, GivesTheBatchsValuesBitForBit) {
    // Reference: SinCosBatch itself, whose reduction leaves arguments below pi / 4 unchanged.
    struct Case {
        std::string name;
        std::vector<double> x;
    };
    std::vector<double> small, mixed, signedZeros = {0.0, -0.0, 1e-300, -1e-300, 0.78, -0.78};
    for (int k = 0; k < 4001; ++k) small.push_back(-0.78 + 1.56 * k / 4000);
    mixed = small;
    mixed[1234] = 0.7854;  // one argument past the polynomials' range: the whole batch reduces
    mixed.push_back(2e5);  // and one for the library
    const std::vector<Case> cases = {
        {"below pi / 4", small}, {"one larger", mixed}, {"limits", signedZeros}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.x.size());
        std::vector<double> co(c.x.size()), si(c.x.size()), wantCo(c.x.size()), wantSi(c.x.size());
        SinCosSmallBatch(c.x.data(), co.data(), si.data(), n);
        SinCosBatch(c.x.data(), wantCo.data(), wantSi.data(), n);
        for (size_t k = 0; k < c.x.size(); ++k) {
            ASSERT_EQ(std::signbit(si[k]), std::signbit(wantSi[k])) << k;
            ASSERT_EQ(co[k], wantCo[k]) << k;
            ASSERT_EQ(si[k], wantSi[k]) << k;
        }
    }
}
