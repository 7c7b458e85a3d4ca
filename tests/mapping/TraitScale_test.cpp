// The standardised unit of a trait: mean 0 and standard deviation 1 for
// values of any magnitude, exactly the same values for a trait in another
// power-of-two unit, a model's results put back in the trait's unit, and a
// clear message for effects no double can hold in that unit.
#include "mapping/TraitScale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "mixed_model/mixed_model.h"

namespace {

std::vector<double> base_values()
{
    return {3.0, -1.5, 2.25, 7.0, 0.5, -4.0, 1.0};
}

TEST(TraitScale, StandardisedValuesHaveMeanZeroAndUnitSpreadAtAnyMagnitude)
{
    const struct {
        double factor, offset;
    } cases[] = {{1.0, 0.0}, {1e-9, 0.0}, {1e9, 0.0}, {1.0, 1e8}, {1e300, 0.0},
                 {1e-310, 0.0}, {4.0, 0.0}, {1e150, -1e153}};
    const std::vector<double> x = base_values();
    double mean = 0.0, ss = 0.0;
    for (double v : x) mean += v / x.size();
    for (double v : x) ss += (v - mean) * (v - mean);
    const double sd = std::sqrt(ss / x.size());
    std::vector<double> unit1 = x;
    TraitScale::Standardise("y", unit1);
    for (const auto& c : cases) {
        std::vector<double> y = x;
        for (double& v : y) v = v * c.factor + c.offset;
        const TraitScale u = TraitScale::Standardise("y", y);
        double m = 0.0, s = 0.0;
        for (double v : y) m += v / y.size();
        for (double v : y) s += v * v / y.size();
        EXPECT_NEAR(m, 0.0, 1e-7) << c.factor << " " << c.offset;   // the centre's rounding
        EXPECT_NEAR(s, 1.0, 1e-9) << c.factor << " " << c.offset;
        EXPECT_NEAR(u.scale / (sd * c.factor), 1.0, 1e-9) << c.factor;
        EXPECT_NEAR(u.centre, mean * c.factor + c.offset, 1e-9 * std::fabs(u.centre) + 1e-300);
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], unit1[i], 1e-6) << c.factor << " " << c.offset << " " << i;
    }
    // A power-of-two unit gives the very same standardised values.
    std::vector<double> y = x;
    for (double& v : y) v = std::ldexp(v, 700);
    TraitScale::Standardise("y", y);
    EXPECT_EQ(y, unit1);
}

TEST(TraitScale, RestorePutsAFitBackInTheTraitsUnit)
{
    // A fit of the standardised trait on the mean and one column gives the
    // mean plus centre and the slope times scale; t and P stay.
    std::vector<double> y = {10.0, 12.5, 9.0, 14.0, 11.0, 13.5};
    const std::vector<double> x = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0};
    std::vector<double> z = y;
    const TraitScale u = TraitScale::Standardise("y", z);
    mixed_model raw, std_model;
    for (auto* m : {&raw, &std_model}) m->set_method(1, 1, 1);
    raw.import_data(y);
    std_model.import_data(z);
    for (auto* m : {&raw, &std_model}) {
        m->push_back_X(std::vector<double>(6, 1.0));
        m->push_back_X(x);
        m->var_est();
        m->fixed_eff_est(true);
    }
    u.Restore(std_model, 1, "y");
    double e1, s1, p1, e2, s2, p2;
    raw.b(e1, s1, p1, 0);
    std_model.b(e2, s2, p2, 0);
    EXPECT_NEAR(e2, e1, 1e-12 * std::fabs(e1));
    EXPECT_NEAR(s2, s1, 1e-12 * s1);
    EXPECT_NEAR(p2, p1, 1e-12);
    EXPECT_NEAR(std_model.Miu(), raw.Miu(), 1e-12 * raw.Miu());
    EXPECT_NEAR(std_model.Ve(), raw.Ve(), 1e-12 * raw.Ve());

    // Effects beyond the range of a double in the trait's unit are refused
    // by the trait's name.
    TraitScale huge;
    huge.scale = 1e308;
    try {
        huge.Restore(std_model, 1, "yield");
        FAIL() << "no error";
    } catch (const std::string& text) {
        EXPECT_NE(text.find("\"yield\""), std::string::npos) << text;
    }
}

}  // namespace
