// The complex value type and the 3-D vector of the numeric code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/mxComplex.h"
#include "model/mxVector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance applies to each part on its own. A zero of either sign passes, so this helper
// cannot tell -0.0 from 0.0.
void ExpectComplexNear(const mxComplex& got, const mxComplex& expected, double tol) {
    EXPECT_NEAR(got.re, expected.re, tol);
    EXPECT_NEAR(got.im, expected.im, tol);
}

TEST(mxComplex, ArithmeticWithComplexAndRealOperands) {
    const mxComplex a(1, 2), b(3, -4);
    // Results worked out by hand; all are exact in binary floating point.
    EXPECT_EQ(a + b, mxComplex(4, -2));
    EXPECT_EQ(a - b, mxComplex(-2, 6));
    // Real part 1*3 - 2*(-4) = 11, imaginary part 1*(-4) + 2*3 = 2.
    EXPECT_EQ(a * b, mxComplex(11, 2));
    EXPECT_EQ(a + 0.5, mxComplex(1.5, 2));
    EXPECT_EQ(0.5 + a, mxComplex(1.5, 2));
    EXPECT_EQ(a - 0.5, mxComplex(0.5, 2));
    // Subtracting from a real number negates the imaginary part too, unlike a - 0.5 above.
    EXPECT_EQ(0.5 - a, mxComplex(-0.5, -2));
    EXPECT_EQ(a * 2.0, mxComplex(2, 4));
    EXPECT_EQ(2.0 * a, mxComplex(2, 4));
    EXPECT_EQ(a / 2.0, mxComplex(0.5, 1));
    EXPECT_EQ(a / 4, mxComplex(0.25, 0.5));
    EXPECT_EQ(-a, mxComplex(-1, -2));
    EXPECT_EQ(a.Conjugate(), mxComplex(1, -2));
    EXPECT_EQ(conj(b), mxComplex(3, 4));
    EXPECT_EQ(abs(b), 5.0);
    EXPECT_EQ(b.AbsSquared(), 25.0);
}

TEST(mxComplex, DivisionGoesThroughTheSquaredModulus) {
    // The quotients are computed while the table is built; the loop only compares them.
    struct Case {
        const char* name;
        mxComplex got, expected;
    };
    // (1 + 2i) / (3 - 4i) = (1 + 2i)(3 + 4i) / 25 = (-5 + 10i) / 25
    const std::vector<Case> cases = {
        {"complex by complex", mxComplex(1, 2) / mxComplex(3, -4), mxComplex(-0.2, 0.4)},
        {"real by complex", 5.0 / mxComplex(3, -4), mxComplex(0.6, 0.8)},
        {"reciprocal", mxComplex(3, -4).Reciprocal(), mxComplex(0.12, 0.16)},
        {"by i", mxComplex(2, 0) / mxComplex(0, 1), mxComplex(0, -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values such as -0.2 and 0.4 have no exact binary form, so these results need a tolerance
        // where the sums and products above did not.
        ExpectComplexNear(c.got, c.expected, 1e-15);
    }
}

TEST(mxComplex, CompoundAssignments) {
    mxComplex z(1, 1);
    z += mxComplex(1, -2);
    EXPECT_EQ(z, mxComplex(2, -1));
    z -= mxComplex(0.5, 0.5);
    EXPECT_EQ(z, mxComplex(1.5, -1.5));
    // Each step works on the result of the one before. Multiplying by i turns 1.5 - 1.5i by a
    // quarter turn to 1.5 + 1.5i.
    z *= mxComplex(0, 1);
    EXPECT_EQ(z, mxComplex(1.5, 1.5));
    z *= 2.0;
    EXPECT_EQ(z, mxComplex(3, 3));
    z /= 3.0;
    EXPECT_EQ(z, mxComplex(1, 1));
}

TEST(mxComplex, ExponentialAndPrincipalSquareRoot) {
    // kPi is only the double nearest to pi, so its sine is about 1.2e-16 and not zero.
    ExpectComplexNear(exp(mxComplex(0, kPi)), mxComplex(-1, 0), 1e-15);
    ExpectComplexNear(exp(mxComplex(1, kPi / 2)), mxComplex(0, std::exp(1.0)), 1e-15);

    struct Case {
        const char* name;
        mxComplex z, root;
    };
    // The principal root: real part >= 0, on the cut (negative reals) the sign of the
    // imaginary part follows the sign of the zero, as atan2 gives it.
    const std::vector<Case> cases = {
        {"3 + 4i", mxComplex(3, 4), mxComplex(2, 1)},
        {"3 - 4i", mxComplex(3, -4), mxComplex(2, -1)},
        {"-3 + 4i", mxComplex(-3, 4), mxComplex(1, 2)},
        {"-3 - 4i", mxComplex(-3, -4), mxComplex(1, -2)},
        {"-4 on the cut from above", mxComplex(-4, 0.0), mxComplex(0, 2)},
        {"-4 on the cut from below", mxComplex(-4, -0.0), mxComplex(0, -2)},
        {"i", mxComplex(0, 1), mxComplex(std::sqrt(0.5), std::sqrt(0.5))},
        {"positive real", mxComplex(9, 0), mxComplex(3, 0)},
        {"zero", mxComplex(0, 0), mxComplex(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mxComplex r = sqrt(c.z);
        // This check fixes the branch. Squaring cannot: 2i and -2i both give -4, and only the sign
        // of the zero in the argument decides between them.
        ExpectComplexNear(r, c.root, 1e-15);
        // An error e in the root r grows to about 2*|r|*e in its square. With |r| up to 3 and e
        // near 1e-15 that is 6e-15, hence the wider tolerance.
        ExpectComplexNear(r * r, c.z, 1e-14);
    }
}

TEST(mxDoubleVector, OperationsProduceNewVectors) {
    const mxDoubleVector u(1, 2, 3), v(-2, 0.5, 4);
    const mxDoubleVector s = u + v, d = u - v, m = u * 2.0, n = 2.0 * u, q = u / 2.0;
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, 2.5);
    EXPECT_EQ(s.z, 7);
    EXPECT_EQ(d.x, 3);
    EXPECT_EQ(d.y, 1.5);
    EXPECT_EQ(d.z, -1);
    EXPECT_EQ(m.z, 6);
    EXPECT_EQ(n.y, 4);
    EXPECT_EQ(q.x, 0.5);
    // u x v = (2*4 - 3*0.5, 3*(-2) - 1*4, 1*0.5 - 2*(-2)) = (6.5, -10, 4.5)
    const mxDoubleVector c = Cross(u, v);
    EXPECT_EQ(c.x, 6.5);
    EXPECT_EQ(c.y, -10);
    EXPECT_EQ(c.z, 4.5);
    // The cross product is perpendicular to both operands: 6.5 - 20 + 13.5 = 0 with u, and -13 - 5
    // + 18 = 0 with v. All terms are exact in binary, so the comparison with zero can be exact.
    EXPECT_EQ(Dot(c, u), 0.0);
    EXPECT_EQ(Dot(c, v), 0.0);
    // Binding the reference also makes the test fail to compile if mxDoubleVector stops deriving
    // publicly from this base.
    const mxVectorBase<double>& base = c;  // the derived type adds nothing to the base
    EXPECT_EQ(base.x, 6.5);
}

}  // namespace
