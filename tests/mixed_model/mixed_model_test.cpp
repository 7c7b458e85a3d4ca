// Loading, bookkeeping, accessors, printers and input checks of the mixed
// model.
#include "mixed_model/mixed_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

// Exposes the fields and building blocks for inspection.
struct Probe : mixed_model {
    using mixed_model::_alpha;
    using mixed_model::_b;
    using mixed_model::_b_p;
    using mixed_model::_b_se;
    using mixed_model::_b_t;
    using mixed_model::_e;
    using mixed_model::_e_p;
    using mixed_model::_e_se;
    using mixed_model::_n;
    using mixed_model::_r;
    using mixed_model::_seed;
    using mixed_model::_U;
    using mixed_model::_U_c;
    using mixed_model::_U_p;
    using mixed_model::_U_r;
    using mixed_model::_U_v;
    using mixed_model::_Uu_c;
    using mixed_model::_var_comp;
    using mixed_model::_var_comp_p;
    using mixed_model::_var_comp_se;
    using mixed_model::_X;
    using mixed_model::_X_c;
    using mixed_model::_Y;
};

// The text of the exception f throws, "" when it throws none.
std::string thrown_text(const std::function<void()>& f)
{
    // Only the two kinds of text are caught. An exception of another type leaves this helper and
    // fails the calling test instead of being taken for a message.
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (const std::string& text) {
        return text;
    }
    return "";
}

Vec iota(long n, double start = 1.0)
{
    // The values are consecutive, so iota(4) gives 1, 2, 3, 4. They are finite and not constant,
    // which makes them usable as observations.
    Vec v(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) v[i] = start + static_cast<double>(i);
    return v;
}

// Indicator block of `levels` columns for n observations, observation i in
// level i % levels.
Matrix indicator(long n, long levels)
{
    // A Matrix is a list of columns, so the first index is the level and the second the
    // observation. With more levels than observations the surplus columns stay zero.
    Matrix U(static_cast<size_t>(levels), Vec(static_cast<size_t>(n), 0.0));
    // For 100 observations and 3 levels, level 0 takes observations 0, 3, ..., 99, which is 34
    // ones, and the other two levels take 33 each.
    for (long i = 0; i < n; ++i) U[i % levels][i] = 1.0;
    return U;
}

TEST(MixedModelLoad, FreshModelDefaults)
{
    Probe m;
    EXPECT_EQ(m._seed, -5251949);
    EXPECT_EQ(m._n, 0);
    EXPECT_EQ(m._X_c, 0);
    EXPECT_EQ(m._r, 0);
    EXPECT_EQ(m._U_c, 0);
    std::ostringstream os;
    // Probe does not expose the three method settings, so their defaults are read from the tail of
    // the diagnostic dump.
    m.output(os);
    EXPECT_NE(os.str().find("_var_est_mtd: 1\n_fix_est_mtd: 1\n_rand_est_mtd: 1\n"),
              std::string::npos);
}

TEST(MixedModelLoad, RandomComponentBookkeeping)
{
    Probe m;
    m.import_data(iota(100));
    m.push_back_U(indicator(100, 3));
    m.push_back_U(indicator(100, 2));
    // One entry per random block in push order, then the number of observations as the closing
    // entry for the residual. _r counts the blocks (2) and _U_c their columns (3 + 2 = 5), so
    // neither includes that closing entry.
    EXPECT_EQ(m._Uu_c, (std::vector<long>{3, 2, 100}));
    EXPECT_EQ(m._r, 2);
    EXPECT_EQ(m._U_c, 5);
    EXPECT_EQ(m._U_v.size(), 5u);
    // Non-zero values per column, running on across the blocks: 34, 33, 33 for the three levels,
    // then 50, 50 for the two.
    EXPECT_EQ(m._U_r, (std::vector<long>{34, 33, 33, 50, 50}));

    // The argument counts whole blocks, not columns. Popping one block takes both of its columns
    // out of the sparse copies and keeps the closing 100 in place.
    m.pop_back_U(1);
    EXPECT_EQ(m._Uu_c, (std::vector<long>{3, 100}));
    EXPECT_EQ(m._r, 1);
    EXPECT_EQ(m._U_c, 3);
    EXPECT_EQ(m._U_v.size(), 3u);
    EXPECT_EQ(m._U_p.size(), 3u);
    EXPECT_EQ(m._U_r.size(), 3u);
}

TEST(MixedModelLoad, SparseCopyKeepsNonZeroValuesInRowOrder)
{
    Probe m;
    m.import_data({1, 2, 3, 4, 5});
    // The negative entry checks that smallness is judged by magnitude, since a plain "greater than
    // tolerance" test would drop -1. The second column checks that an all-zero column keeps its
    // slot with empty lists, so that column numbers still match between _U and the sparse copies.
    m.push_back_U({{0, 2.5, 0, -1, 1e-17}, {0, 0, 0, 0, 0}});
    EXPECT_EQ(m._U_v[0], (Vec{2.5, -1}));  // 1e-17 counts as zero
    // Row positions count from zero: 2.5 sits in row 1 and -1 in row 3.
    EXPECT_EQ(m._U_p[0], (std::vector<long>{1, 3}));
    EXPECT_EQ(m._U_r[0], 2);
    EXPECT_TRUE(m._U_v[1].empty());
    EXPECT_TRUE(m._U_p[1].empty());
    EXPECT_EQ(m._U_r[1], 0);
}

TEST(MixedModelLoad, FixedColumnsAppendAndPop)
{
    Probe m;
    m.import_data({1, 2, 3});
    // The block overload appends each of its columns, the vector overload a single one, so the two
    // calls give 2 + 1 = 3.
    m.push_back_X(Matrix{{1, 1, 1}, {0, 1, 0}});
    m.push_back_X(Vec{5, 6, 7});
    EXPECT_EQ(m._X_c, 3);
    EXPECT_EQ(m._X[2], (Vec{5, 6, 7}));
    // Here the argument counts columns from the end, whichever call pushed them. The pop takes {5,
    // 6, 7} and the second column of the earlier block, leaving one column.
    m.pop_back_X(2);
    EXPECT_EQ(m._X_c, 1);
    EXPECT_EQ(m._X.size(), 1u);
    m.pop_back_X(1);
    EXPECT_EQ(m._X_c, 0);
}

TEST(MixedModelLoad, CopiesSoCallerChangesDoNotReachTheModel)
{
    Probe m;
    Vec y{1, 2, 3};
    Vec x{4, 5, 6};
    m.import_data(y);
    m.push_back_X(x);
    // Growing y from 3 to 1000 values forces a new buffer, and x is emptied as well. A model that
    // had kept references or pointers to its arguments would fail the comparisons below.
    y.assign(1000, 9.0);
    x.clear();
    x.shrink_to_fit();
    EXPECT_EQ(m._Y, (Vec{1, 2, 3}));
    EXPECT_EQ(m._X[0], (Vec{4, 5, 6}));
}

TEST(MixedModelLoad, RemoveOneObsFromEveryColumn)
{
    Probe m;
    m.import_data({1, 2, 3, 4});
    m.push_back_X(Vec{1, 1, 1, 1});
    m.push_back_U({{1, 0, 0, 1}, {0, 1, 1, 0}});
    // Observations are numbered from zero, so this removes the first one. Later row positions must
    // move down by one: column 0 had ones in rows 0 and 3, loses the first and keeps the other as
    // row 2, while rows 1 and 2 of column 1 become 0 and 1. The closing entry of _Uu_c drops from
    // 4 to 3 as well.
    m.RemoveOneObs(0);
    EXPECT_EQ(m._n, 3);
    EXPECT_EQ(m._Y, (Vec{2, 3, 4}));
    EXPECT_EQ(m._X[0], (Vec{1, 1, 1}));
    EXPECT_EQ(m._U[0], (Vec{0, 0, 1}));
    EXPECT_EQ(m._Uu_c, (std::vector<long>{2, 3}));
    EXPECT_EQ(m._U_p[0], (std::vector<long>{2}));
    EXPECT_EQ(m._U_p[1], (std::vector<long>{0, 1}));
}

TEST(MixedModelLoad, FailureTexts)
{
    const Vec y{1, 2, 3};
    struct Case {
        const char* name;
        std::function<void(Probe&)> call;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty y", [](Probe& m) { m.import_data({}); },
         "\"Y\" is a empty vector! mixed_model::import"},
        {"empty X", [](Probe& m) { m.push_back_X(Matrix{}); },
         "\"X\" is empty! mixed_model::push_back_X"},
        {"X first column", [](Probe& m) { m.push_back_X(Matrix{{1, 2}}); },
         "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X"},
        {"X column", [](Probe& m) { m.push_back_X(Vec{1, 2}); },
         "The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X"},
        {"empty U", [](Probe& m) { m.push_back_U(Matrix{}); },
         "Empty Ui! mixed_model::push_back_U"},
        {"U first column", [](Probe& m) { m.push_back_U(Matrix{{1, 2, 3, 4}}); },
         "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U"},
        {"pop X", [](Probe& m) { m.pop_back_X(2); },
         "\"size\" exceed the size of \"_X\"! mixed_model::pop_back_X"},
        {"pop U", [](Probe& m) { m.pop_back_U(1); },
         "\"size\" exceed the size of \"_U\"! mixed_model::pop_back_U"},
        {"b pos", [](Probe& m) { double a, b, c; m.b(a, b, c, 1); },
         "\"pos\" exceed the size of \"_b\"! mixed_model::output_b"},
        {"b empty", [](Probe& m) { Vec v; m._b.clear(); m.b(v); }, "No b found! mixed_model::b"},
        {"b p empty", [](Probe& m) { Vec v, p; m._b_p.clear(); m.b(v, p); },
         "No b probability found! mixed_model::b"},
        {"e pos", [](Probe& m) { Vec a, b, c; m.e(a, b, c, 1); },
         "pos exceed the size of _e! mixed_model::output_e"},
        {"e r", [](Probe& m) { Vec a; m.e(1, a); },
         "r is too large, no random effect in this position! mixed_model::e"},
        {"e empty", [](Probe& m) { Matrix a; m._e.clear(); m.e(a); }, "No e found! mixed_model::e"},
        {"e p empty", [](Probe& m) { Matrix a, p; m._e_p.clear(); m.e(a, p); },
         "No e probability found! mixed_model::e"},
        {"var empty", [](Probe& m) { Vec v; m._var_comp.clear(); m.var_cmp(v); },
         "No variance found! mixed_model::var_cmp"},
        {"var p empty", [](Probe& m) { Vec v, p; m._var_comp_p.clear(); m.var_cmp(v, p); },
         "No variance probability found! mixed_model::var_cmp"},
        {"print var", [](Probe& m) { std::ostringstream os; m.output_var_comp(os, 1, 4, 10, true); },
         "\"pos\" exceed the size of \"_var_comp\"! mixed_model::output_var_comp"},
        {"print b", [](Probe& m) { std::ostringstream os; m.output_b(os, 1, 4, 10, true, true); },
         "\"pos\" exceed the size of \"_b\"! mixed_model::output_b"},
        {"print e", [](Probe& m) { std::ostringstream os; m.output_e(os, 1, 4, 10, true); },
         "pos exceed the size of _e! mixed_model::output_e"},
    };
    // Each case gets a fresh model, because several of them clear a result vector that other cases
    // need.
    for (const Case& c : cases) {
        Probe m;
        // The empty-import case runs on an unloaded model. The others start from 3 observations,
        // one fixed column and no random block, so popping 2 fixed columns or 1 random block is
        // the smallest request that must fail.
        if (std::string(c.name) != "empty y") {
            m.import_data(y);
            m.push_back_X(Vec{1, 1, 1});
            // Results are written straight into the fields, so no fit has to run. Each list holds
            // a single entry, which makes position 1 the first one out of range.
            m._b = {2};
            m._b_se = {0.5};
            m._b_p = {0.01};
            m._var_comp = {1};
            m._var_comp_p = {0.2};
            m._e = {{0.1, 0.2, 0.3}};
        }
        // No expected text is empty, so a call that throws nothing fails here too. The case name
        // identifies the failing row.
        EXPECT_EQ(thrown_text([&] { c.call(m); }), c.text) << c.name;
    }
}

TEST(MixedModelLoad, BadInputIsRejectedWithoutChangingTheModel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Probe m;
    // These four calls must come before the valid import below: the pushes are expected to fail
    // for want of observations, and a rejected import must not supply any.
    EXPECT_EQ(thrown_text([&] { m.import_data({4.0}); }),
              "\"Y\" holds fewer than two observations! mixed_model::import");
    // Messages number entries and block columns from 1, so the NaN at index 1 is reported as entry
    // 2.
    EXPECT_EQ(thrown_text([&] { m.import_data({1, nan, 3}); }),
              "Entry 2 of \"Y\" is not a finite number! mixed_model::import");
    EXPECT_EQ(thrown_text([&] { m.push_back_X(Vec{1, 1, 1}); }),
              "No observation has been imported! mixed_model::push_back_X");
    EXPECT_EQ(thrown_text([&] { m.push_back_U(Matrix{{1, 1, 1}}); }),
              "No observation has been imported! mixed_model::push_back_U");
    m.import_data({1, 2, 3});
    // Every column is checked, not only the first.
    EXPECT_EQ(thrown_text([&] { m.push_back_X(Matrix{{1, 1, 1}, {1, 1}}); }),
              "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X");
    EXPECT_EQ(thrown_text([&] { m.push_back_U(Matrix{{1, 0, 0}, {0, 1}}); }),
              "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U");
    EXPECT_EQ(thrown_text([&] { m.push_back_X(Vec{1, inf, 1}); }),
              "Entry 2 of \"X_col\" is not a finite number! mixed_model::push_back_X");
    // The first column is valid and only the second is bad. The whole block has to be checked
    // before anything is appended, or the zero column count expected below would not hold.
    EXPECT_EQ(thrown_text([&] { m.push_back_X(Matrix{{1, 1, 1}, {0, 0, nan}}); }),
              "Entry 3 of fixed block column 2 is not a finite number! mixed_model::push_back_X");
    EXPECT_EQ(thrown_text([&] { m.push_back_U(Matrix{{1, 0, 0}, {-inf, 1, 0}}); }),
              "Entry 1 of random block column 2 is not a finite number! mixed_model::push_back_U");
    // Unlike the entry numbers in the messages, this argument counts from zero, so 3 is the first
    // observation that does not exist among three.
    EXPECT_EQ(thrown_text([&] { m.RemoveOneObs(3); }),
              "Observation 3 does not exist, the model holds 3 observations! "
              "mixed_model::RemoveOneObs");
    EXPECT_EQ(m._X_c, 0);
    EXPECT_EQ(m._r, 0);
    EXPECT_EQ(m._U_c, 0);
    // Only the residual entry is left, so none of the rejected random blocks was recorded.
    EXPECT_EQ(m._Uu_c, (std::vector<long>{3}));
    // With a column of three values loaded, a new response of another length no longer fits the
    // design and must be refused.
    m.push_back_X(Vec{1, 1, 1});
    EXPECT_EQ(thrown_text([&] { m.import_data({1, 2}); }),
              "The size of \"Y\" and the design mismatch! mixed_model::import");
}

TEST(MixedModelResults, PositionsCountFromTheLastPushed)
{
    Probe m;
    m.import_data({1, 2, 3, 4});
    m.push_back_X(Vec{1, 1, 1, 1});
    m.push_back_X(Vec{0, 1, 0, 1});
    m.push_back_X(Vec{1, 0, 0, 0});
    m.push_back_U(indicator(4, 2));
    m.push_back_U(indicator(4, 4));
    m._b = {10, 20, 30};
    m._b_se = {1, 2, 3};
    m._b_p = {0.1, 0.2, 0.3};
    // The third list belongs to the residual, with one value per observation. Standard errors and
    // probabilities are given for the two random blocks only.
    m._e = {{1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}};
    m._e_se = {{0.1, 0.2}, {0.3, 0.4, 0.5, 0.6}};
    m._e_p = {{0.01, 0.02}, {0.03, 0.04, 0.05, 0.06}};
    m._var_comp = {1.5, 2.5, 3.5};

    double est, se, p;
    // Position p reads index 2 - p of the three coefficients: position 0 gives 30, the last
    // pushed, and position 2 gives 10, the first, which is also what Miu returns.
    m.b(est, se, p, 0);
    EXPECT_EQ(est, 30);
    EXPECT_EQ(se, 3);
    EXPECT_EQ(p, 0.3);
    m.b(est, se, p, 2);
    EXPECT_EQ(est, 10);
    EXPECT_EQ(est, m.Miu());
    EXPECT_EQ(m.Ve(), 3.5);

    // The outputs start too long, too short and empty, to check that the call sets their size to
    // that of the block and leaves no old values behind.
    Vec ve{99, 99, 99, 99, 99, 99, 99}, vse{42}, vp;
    // Random blocks count from 1 at the last pushed, so with two blocks position 1 reads _e[1],
    // position 2 reads _e[0] and position 3 is out of range.
    m.e(ve, vse, vp, 1);
    EXPECT_EQ(ve, (Vec{3, 4, 5, 6}));
    EXPECT_EQ(vse, (Vec{0.3, 0.4, 0.5, 0.6}));
    EXPECT_EQ(vp, (Vec{0.03, 0.04, 0.05, 0.06}));
    m.e(ve, vse, vp, 2);
    EXPECT_EQ(ve, (Vec{1, 2}));
    EXPECT_NE(thrown_text([&] { m.e(ve, vse, vp, 3); }), "");

    // This overload counts from the front instead: 0 is the first pushed block, and 2, one past
    // the random blocks, gives the residuals.
    m.e(0, ve);
    EXPECT_EQ(ve, (Vec{1, 2}));
    m.e(2, ve);
    EXPECT_EQ(ve, (Vec{7, 8, 9, 10}));
}

TEST(MixedModelPrinters, DiagnosticDump)
{
    Probe m;
    m.import_data({1.5, 2});
    m.push_back_X(Vec{1, 1});
    m.push_back_U({{1, 0}});
    std::ostringstream os;
    m.output(os);
    // The comparison is exact, trailing blanks included. Observations print in the stream's plain
    // format (1.5 2), design values with two decimals.
    EXPECT_EQ(os.str(),
              "_n: 2\n_r: 1\n_Y: 1.5 2 \n_X_c: 1\n_X\n1.00 1.00 \n_r: 1\n_U: \n1.00 0.00 \n"
              "_U_v: \n1.00 \n_U_p: \n0 \n_U_r: \n1 \n_Uu_c: \n1 2 \n_U_c: 1\n"
              "_var_est_mtd: 1\n_fix_est_mtd: 1\n_rand_est_mtd: 1\n");
}

TEST(MixedModelPrinters, EffectFieldsWidthsAndPrecisions)
{
    Probe m;
    m.import_data({2, 3, 4});
    m.push_back_X(Vec{1, 1, 1});
    m.push_back_X(Vec{0, 1, 0});
    m.push_back_U({{1, 0, 0}, {0, 1, 1}});
    m._b = {1.25, -0.5};
    m._b_se = {0.125, 0.25};
    m._b_t = {10, -2};
    m._b_p = {0.0000123, 0.5};
    m._e = {{0.75, -0.25}, {0, 0, 0}};
    m._e_se = {{0.5, 0.5}};
    m._e_p = {{0.1, 0.9}};
    // The residual variance is above the print bound |y0| * 1e-5 = 2e-5,
    // the random one below it.
    m._var_comp = {1.9e-5, 3.5};
    m._var_comp_se = {0.001, 0.75};
    m._var_comp_p = {0.3, 0.001};

    std::ostringstream os;
    // The fixed format set here stays on the stream for the whole test, since os.str("") clears
    // only the text.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(3);
    m.output_b(os, 0, 3, 10, true, true);
    // Four fields of width 10 for the last pushed coefficient: estimate, standard error, signed t
    // value and probability, the last with six decimals.
    EXPECT_EQ(os.str(), "    -0.500     0.250    -2.000  0.500000");
    // The six decimals of the probability must not leak into what the caller prints next.
    EXPECT_EQ(os.precision(), 3);

    os.str("");
    // With both flags off only the estimate and the probability appear. The estimate keeps three
    // decimals, as the stream's precision is 3, although 2 is passed.
    m.output_b(os, 1, 2, 9, false, false);
    EXPECT_EQ(os.str(), "    1.250 0.000012");

    os.str("");
    m.output_var_comp(os, 0, 4, 8, true);
    EXPECT_EQ(os.str(), "    3.50    0.750.001000");
    os.str("");
    // Position 1 is the first component, 1.9e-5, which lies below the bound. Zeros and a
    // probability of 1 replace the stored values: the stored error 0.001 would show as 0.0010 at
    // four decimals, and the stored probability is 0.3.
    m.output_var_comp(os, 1, 4, 8, true);
    EXPECT_EQ(os.str(), "  0.0000  0.00001.000000");

    os.str("");
    os.precision(2);
    // Each level prints estimate, error and probability in turn. A field width is only a minimum,
    // so the eight characters of 0.100000 overrun the width of 7 and follow the error without a
    // blank.
    m.output_e(os, 1, 2, 7, true);
    EXPECT_EQ(os.str(), "   0.75   0.500.100000  -0.25   0.500.900000");
}

}  // namespace
