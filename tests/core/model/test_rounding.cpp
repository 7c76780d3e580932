// Single-precision rounding must survive the optimiser: the numeric stages and the project
// reader depend on it.
#include <gtest/gtest.h>

#include "model/mxComplex.h"

namespace {

// Not inlined into a constant: the values come in at run time, as in the stages.
__attribute__((noinline)) mxComplex RoundPair(double re, double im) {
    return mxComplex(RoundToFloat(re), RoundToFloat(im));
}

TEST(SinglePrecisionRounding, BothPartsAreRoundedEvenWhenPaired) {
    const double re = 37.69911184307752, im = -0.1234567890123;
    const mxComplex pair = RoundPair(re, im);
    EXPECT_EQ(pair.re, static_cast<double>(37.699111938476562f));
    EXPECT_EQ(pair.im, static_cast<double>(static_cast<float>(im)));
    EXPECT_NE(pair.re, re);
    const mxComplex whole = RoundToFloat(mxComplex(re, im));
    EXPECT_EQ(whole, pair);
}

}  // namespace
