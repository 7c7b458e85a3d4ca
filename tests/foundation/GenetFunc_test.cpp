/*
 * Checks the conversions between map distance in centimorgans and recombination fraction against
 * closed forms, rounded table values and limits. The forward functions are tested first, then
 * their inverses, also as round trips, and last the dispatcher r, which picks a forward function
 * by the global g_map_function. Refusals are thrown as constant strings, whose texts name the
 * function that refused.
 */
#include "foundation/GenetFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"

namespace {

// Closed forms, written independently of the code under test: Haldane
// r = (1 - e^{-2M}) / 2, its selfed-RIL transform R = 2r / (1 + 2r), Kosambi
// r = tanh(2M) / 2, with M the distance in Morgans.
double haldane_closed(double cm) { return (1 - std::exp(-cm / 50)) / 2; }
// At 50 cM the Haldane fraction is 0.316, which gives 0.632 / 1.632 = 0.387.
double ril_closed(double cm) { return 2 * haldane_closed(cm) / (1 + 2 * haldane_closed(cm)); }
// The argument 2M equals cm / 50, so 50 cM gives tanh(1) / 2 = 0.381.
double kosambi_closed(double cm) { return std::tanh(cm / 50) / 2; }

class MapFunctionSetting : public ::testing::Test {
protected:
    // The test on this fixture changes g_map_function and ends with it at the illegal code -1, so
    // the snapshot is taken before the body runs.
    SettingsSnapshot settings_;
};

TEST(GenetFunc, ClosedFormsAt10_50And100cM) {
    for (double d : {0.0, 10.0, 50.0, 100.0}) {
        EXPECT_NEAR(GenetFunc::haldance(d), haldane_closed(d), 1e-15) << d;
        EXPECT_NEAR(GenetFunc::haldance_wadington(d), ril_closed(d), 1e-15) << d;
        EXPECT_NEAR(GenetFunc::kosambi(d), kosambi_closed(d), 1e-15) << d;
    }
    // Three-decimal values of the standard tables.
    EXPECT_NEAR(GenetFunc::haldance(50), 0.316, 5e-4);
    // The tolerance 5e-4 is half a unit of the third decimal, the rounding error of a tabulated
    // value.
    EXPECT_NEAR(GenetFunc::haldance_wadington(50), 0.387, 5e-4);
    EXPECT_NEAR(GenetFunc::kosambi(50), 0.381, 5e-4);
    EXPECT_NEAR(GenetFunc::haldance(10), 0.091, 5e-4);
    EXPECT_NEAR(GenetFunc::haldance_wadington(10), 0.153, 5e-4);
    EXPECT_NEAR(GenetFunc::kosambi(10), 0.099, 5e-4);
    EXPECT_NEAR(GenetFunc::haldance(100), 0.432, 5e-4);
    EXPECT_NEAR(GenetFunc::kosambi(100), 0.482, 5e-4);
    EXPECT_NEAR(GenetFunc::haldance_wadington(100), 0.464, 5e-4);
    EXPECT_EQ(GenetFunc::haldance(0), 0);
    EXPECT_EQ(GenetFunc::haldance_wadington(0), 0);
    EXPECT_EQ(GenetFunc::kosambi(0), 0);
}

TEST(GenetFunc, VeryLongDistancesApproachOneHalf) {
    // Exact equality holds because at 5000 cM the exponential is e^-100, which is lost when
    // subtracted from 1. Infinity must reach the same limit and not turn into NaN.
    for (double d : {5000.0, 1e5, 1e308, static_cast<double>(INFINITY)}) {
        EXPECT_EQ(GenetFunc::haldance(d), 0.5) << d;
        EXPECT_EQ(GenetFunc::haldance_wadington(d), 0.5) << d;
        EXPECT_EQ(GenetFunc::kosambi(d), 0.5) << d;
        EXPECT_EQ(GenetFunc::kosambi(-d), -0.5) << d;
    }
}

TEST(GenetFunc, NegativeAndUndefinedDistances) {
    // Kosambi is odd and accepts negative distances, unlike the two Haldane forms, which refuse
    // them below.
    EXPECT_DOUBLE_EQ(GenetFunc::kosambi(-10), -GenetFunc::kosambi(10));
    struct Case {
        double (*f)(double);
        double d;
        const char* message;
    };
    // NaN needs its own cases, because a plain test for d < 0 is false for it and would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {GenetFunc::haldance, -1, "Illegal distance value! GenetFunc::haldance"},
        {GenetFunc::haldance, nan, "Illegal distance value! GenetFunc::haldance"},
        {GenetFunc::haldance_wadington, -1e-9, "Illegal distance value! GenetFunc::haldance_wadington"},
        {GenetFunc::haldance_wadington, nan, "Illegal distance value! GenetFunc::haldance_wadington"},
        {GenetFunc::kosambi, nan, "Illegal distance value! GenetFunc::kosambi"},
    };
    for (const Case& c : cases) {
        try {
            c.f(c.d);
            ADD_FAILURE() << "no throw for " << c.message << " at " << c.d;
        } catch (const char* m) {
            EXPECT_STREQ(m, c.message);
        }
    }
}

TEST(GenetFunc, FractionsBackToDistances) {
    // Closed forms: Haldane d = -50 ln(1 - 2r), Kosambi d = 25 ln((1 + 2r) /
    // (1 - 2r)); a fraction of 0.2141 is 27.94 cM under Haldane.
    for (double r : {0.0, 1e-9, 0.0099, 0.2141, 0.4, 0.4999}) {
        EXPECT_NEAR(GenetFunc::haldance_cM(r), -50 * std::log(1 - 2 * r), 1e-12) << r;
        EXPECT_NEAR(GenetFunc::kosambi_cM(r), 25 * std::log((1 + 2 * r) / (1 - 2 * r)), 1e-12) << r;
    }
    EXPECT_NEAR(GenetFunc::haldance_cM(0.2141), 27.95, 0.005);
    EXPECT_NEAR(GenetFunc::haldance_cM(0.0099), 1.00, 0.005);
    // The round trip has a wider tolerance than the direct check, since the logarithm magnifies
    // the rounding error of a fraction near one half.
    for (double d : {0.5, 12.5, 77.0}) {
        EXPECT_NEAR(GenetFunc::haldance_cM(GenetFunc::haldance(d)), d, 1e-11) << d;
        EXPECT_NEAR(GenetFunc::kosambi_cM(GenetFunc::kosambi(d)), d, 1e-11) << d;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fraction of 0.5 corresponds to an infinite distance and larger ones to none at all, so the
    // valid range is 0 up to but excluding 0.5.
    for (double r : {-0.01, 0.5, 0.7, nan}) {
        EXPECT_THROW(GenetFunc::haldance_cM(r), const char*) << r;
        EXPECT_THROW(GenetFunc::kosambi_cM(r), const char*) << r;
    }
}

TEST_F(MapFunctionSetting, RFollowsTheGlobalMapFunction) {
    g_map_function = 0;
    EXPECT_EQ(GenetFunc::r(37.5), GenetFunc::haldance(37.5));
    g_map_function = 1;
    EXPECT_EQ(GenetFunc::r(37.5), GenetFunc::haldance_wadington(37.5));
    try {
        // The message names the Haldane variant and not r, so the refusal comes from the selected
        // function.
        GenetFunc::r(-1);
        ADD_FAILURE() << "no throw";
    } catch (const char* m) {
        EXPECT_STREQ(m, "Illegal distance value! GenetFunc::haldance_wadington");
    }
    g_map_function = 2;
    EXPECT_EQ(GenetFunc::r(37.5), GenetFunc::kosambi(37.5));
    // A negative distance passes under code 2, so r adds no sign check of its own.
    EXPECT_EQ(GenetFunc::r(-10), GenetFunc::kosambi(-10));
    // These are the nearest codes outside the valid range 0 to 2.
    for (long code : {3L, -1L}) {
        g_map_function = code;
        try {
            GenetFunc::r(10);
            ADD_FAILURE() << "no throw for code " << code;
        } catch (const char* m) {
            EXPECT_STREQ(m, "Illegal map GenetFunc! GenetFunc::r");
        }
    }
}

}  // namespace
