/*
 * Pins the scalar helpers at the edges where a rewrite could change results unnoticed: a
 * difference equal to the tolerance, signed zeros, NaN and infinity. Most results are compared
 * exactly, and signbit tells 0.0 from -0.0, which compare equal.
 */
#include "foundation/CommFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CommFunc, ToleranceIsTheDoubleEpsilon) {
    EXPECT_EQ(CommFunc::DoubleErr, std::numeric_limits<double>::epsilon());
    EXPECT_EQ(CommFunc::DoubleErr, std::ldexp(1.0, -52));
}

TEST(CommFunc, FloatEqualIsAnAbsoluteTest) {
    struct Case {
        double a, b;
        bool equal, not_equal;
    };
    // The gap between 1 and the next double, so 1 + eps is exact and the first case lies right on
    // the boundary.
    const double eps = std::ldexp(1.0, -52);
    const Case cases[] = {
        {1, 1 + eps, false, true},        // difference equals the tolerance
        {1, 1, true, false},
        {0, 1e-16, true, false},
        {1e-300, 2e-300, true, false},
        {0.0, -0.0, true, false},
        {1e20, 1e20 + 1e5, false, true},  // absolute, not relative
        {kNaN, 0, false, false},
        {0, kNaN, false, false},
        {INFINITY, INFINITY, false, false},
    };
    // Both functions are checked because neither is the negation of the other: a NaN difference,
    // which infinity minus infinity also gives, makes both false.
    for (const Case& c : cases) {
        EXPECT_EQ(CommFunc::FloatEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(CommFunc::FloatNotEqual(c.a, c.b), c.not_equal) << c.a << " vs " << c.b;
    }
}

TEST(CommFunc, AbsAndSqr) {
    EXPECT_EQ(CommFunc::Abs(-2.5), 2.5L);
    EXPECT_FALSE(std::signbit(CommFunc::Abs(-0.0)));
    EXPECT_EQ(CommFunc::Sqr(-3.0), 9.0);
}

TEST(CommFunc, MaxAndMinReturnTheFirstArgumentOnTiesAndNaN) {
    EXPECT_EQ(CommFunc::Max(1.0, 2.0), 2.0);
    EXPECT_EQ(CommFunc::Min(1.0, 2.0), 1.0);
    EXPECT_FALSE(std::signbit(CommFunc::Max(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(CommFunc::Max(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(CommFunc::Min(-0.0, 0.0)));
    // Comparisons with NaN are false, so the first argument comes back; swapping the operands
    // would change the result.
    EXPECT_EQ(CommFunc::Min(2.0, kNaN), 2.0);
    EXPECT_TRUE(std::isnan(CommFunc::Min(kNaN, 2.0)));
    EXPECT_EQ(CommFunc::Max(2.0, kNaN), 2.0);
    EXPECT_TRUE(std::isnan(CommFunc::Max(kNaN, 2.0)));
}

TEST(CommFunc, SignTransfersTheSignOfTheSecondArgument) {
    // -0.0 counts as non-negative, while NaN below falls to the negative side.
    EXPECT_EQ(CommFunc::Sign(3, -0.0), 3);
    EXPECT_EQ(CommFunc::Sign(-3, 1), 3);
    EXPECT_EQ(CommFunc::Sign(3, -1), -3);
    EXPECT_EQ(CommFunc::Sign(-3, -1), -3);
    EXPECT_EQ(CommFunc::Sign(3, kNaN), -3);
}

}  // namespace
