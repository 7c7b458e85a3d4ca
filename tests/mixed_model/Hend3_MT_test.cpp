/*
 * Checks an F test that handles many responses at once, by comparing one Hend3_MT object with
 * separate Hend3_ST objects fed the same data, and by matching refusal texts and printed output. A
 * test run pushes responses, calls Init, pushes background columns, calls PrepareF_Test and then
 * F_Test on a block, which fills vectors with one entry per response. The comparisons between the
 * two classes are exact, so reordering the floating-point arithmetic in just one of them can fail
 * them.
 */
#include "mixed_model/Hend3_MT.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mixed_model/Hend3_ST.h"

namespace {

// Returns the message f throws, whether it is a C string or a std::string. The marker returned
// when nothing is thrown makes a missing refusal show up as a plain mismatch in EXPECT_EQ; other
// exception types pass through to the test framework.
template <typename F>
std::string thrown_text(F f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "<nothing thrown>";
}

Matrix random_cols(std::mt19937& rng, std::size_t cols, std::size_t n)
{
    std::normal_distribution<double> d(0.0, 1.0);
    Matrix m(cols, std::vector<double>(n));
    for (auto& c : m)
        for (auto& v : c) v = d(rng);
    return m;
}

}  // namespace

// Each response of the multi-response test gets exactly the F, P and sums of
// squares of a single-response test of it on the same design.  150 responses
// fill two whole groups of the response store and part of a third; the
// background (9 columns) and the block (10 columns) span more than one pass
// of columns.
TEST(Hend3_MT_F_Test, EveryResponseGetsItsSingleResponseTest)
{
    // One seeded generator supplies bg, block and ys in turn, so changing the order or size of a
    // draw changes the data after it.
    std::mt19937 rng(5);
    const std::size_t n = 30, R = 150;
    Matrix bg = random_cols(rng, 9, n);
    bg[0].assign(n, 1.0);
    const Matrix block = random_cols(rng, 10, n);
    Matrix ys = random_cols(rng, R, n);
    // The added effect grows with r: response 0 gets none and response 149 gets 1.49 times block
    // column 9, so results stored under the wrong response would not match.
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t j = 0; j < n; ++j) ys[r][j] += 0.01 * r * block[r % 10][j];

    Hend3_MT mt;
    for (const auto& y : ys) mt.PushBackY(y);
    mt.Init();
    mt.PushBackX(Matrix{bg[0]});
    mt.PushBackX(Matrix(bg.begin() + 1, bg.end()));
    EXPECT_EQ(mt.YNum(), static_cast<long>(R));
    mt.PrepareF_Test();
    std::vector<double> F, P, F2;
    mt.F_Test(block, F, P);
    mt.F_Test(block, F2);
    ASSERT_EQ(F.size(), R);
    ASSERT_EQ(P.size(), R);
    EXPECT_EQ(F2, F);
    double df_x = 0, df_e = 0;
    mt.DF(df_x, df_e);
    EXPECT_EQ(df_x, 10.0);
    // 30 observations less a full rank of 9 + 10 = 19 leave 11.
    EXPECT_EQ(df_e, static_cast<double>(n) - 19.0);
    std::vector<double> ssm;
    double rank = 0;
    mt.CalcuSSM(ssm, rank);
    // A rank of 9 after two F tests shows that the tested block does not stay in the design.
    EXPECT_EQ(rank, 9.0);
    ASSERT_EQ(ssm.size(), R);

    for (std::size_t r = 0; r < R; ++r) {
        SCOPED_TRACE(r);
        Hend3_ST st;
        st.PushBackY(ys[r]);
        st.Init();
        st.PushBackX(Matrix{bg[0]});
        st.PushBackX(Matrix(bg.begin() + 1, bg.end()));
        double s = 0, e = 0;
        st.SSX(s, e);
        EXPECT_EQ(ssm[r], s);
        st.PrepareF_Test();
        double f = 0;
        const double p = st.F_Test(block, f, true);
        EXPECT_EQ(F[r], f);
        EXPECT_EQ(P[r], p);
    }
}

TEST(Hend3_MT_F_Test, DegenerateDegreesOfFreedomGiveZeroForEveryResponse)
{
    Hend3_MT mt;
    mt.PushBackY({1, 2, 4, 3});
    mt.PushBackY({5, 1, 0, 2});
    mt.Init();
    mt.PushBackX(std::vector<double>(4, 1.0));
    mt.PrepareF_Test();
    // The stale entry in F and the empty P check that F_Test sizes and overwrites both.
    std::vector<double> F = {9}, P;
    // In the background's span: no added rank.
    mt.F_Test(Matrix{{3, 3, 3, 3}}, F, P);
    EXPECT_EQ(F, (std::vector<double>{0, 0}));
    EXPECT_EQ(P, (std::vector<double>{1, 1}));
    // Rank n: no error degrees of freedom.
    mt.F_Test(Matrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, F, P);
    // The mean and the three unit columns have rank 4, so 4 - 4 = 0 degrees of freedom are left
    // for error.
    EXPECT_EQ(F, (std::vector<double>{0, 0}));
    EXPECT_EQ(P, (std::vector<double>{1, 1}));
}

TEST(Hend3_MT_Errors, BadInputAndMisuseAreRefused)
{
    Hend3_MT mt;
    EXPECT_EQ(thrown_text([&] { mt.PushBackY({}); }), "Y is a empty vector! Hend3_MT::init");
    EXPECT_EQ(thrown_text([&] { mt.PushBackY({1}); }),
              "Y holds fewer than two observations! Hend3_MT::init");
    mt.PushBackY({1, 2, 3});
    EXPECT_EQ(thrown_text([&] { mt.PushBackY({1, 2}); }),
              "The size of Y and _n mismatch! Hend3_MT::init");
    // The expected number is 2 because the refused pushes before it added nothing and only {1, 2,
    // 3} is held. Observations count from 1 as well.
    EXPECT_EQ(thrown_text([&] { mt.PushBackY({1, 2, 1.0 / 0.0}); }),
              "Response 2 holds a value that is not a finite number at observation 3! "
              "Hend3_MT::init");
    mt.PushBackY({3, 1, 2});
    mt.Init();
    mt.PushBackX(std::vector<double>(3, 1.0));
    std::vector<double> F, P;
    EXPECT_EQ(thrown_text([&] { mt.F_Test(Matrix{{1, 0, 1}}, F); }),
              "The F test has not been prepared for these responses! Hend3_MT::F_Test");
    mt.PrepareF_Test();
    EXPECT_EQ(thrown_text([&] { mt.F_Test(Matrix{}, F, P); }),
              "An empty block can not be tested! Hend3_MT::F_Test");
    EXPECT_EQ(thrown_text([&] { mt.PrepareF_Test(std::vector<std::vector<long>>{}); }),
              "Permutation tests need a permutation test object! Hend3_MT::PrepareF_Test");
    // The single-response operations have no single response to work on.
    double ssm = 0, sse = 0, f = 0;
    EXPECT_EQ(thrown_text([&] { mt.SSX(ssm, sse); }),
              "No single response has been given! Hend3_ST::CalcuSSM");
    EXPECT_EQ(thrown_text([&] { mt.F_Test(Matrix{{1, 0, 1}}, f, true); }),
              "No single response has been given! Hend3_ST::F_Test");
    EXPECT_EQ(thrown_text([&] { mt.ModelSlct({}, 0.05, 0.05, 2, false); }),
              "No single response has been given! Hend3_ST::ModelSlct");
    // A response pushed after the preparation is not prepared.
    mt.PushBackY({0, 1, 5});
    EXPECT_EQ(thrown_text([&] { mt.F_Test(Matrix{{1, 0, 1}}, F); }),
              "The F test has not been prepared for these responses! Hend3_MT::F_Test");
}

TEST(Hend3_MT_Output, PrintsResponsesBeforeColumns)
{
    Hend3_MT mt;
    mt.PushBackY({1, 2});
    mt.PushBackY({3, 4.5});
    mt.Init();
    mt.PushBackX(std::vector<double>(2, 1.0));
    std::ostringstream os;
    mt.Output(os);
    // Each data line is one observation: in "1 3 1" the first two values are the responses and the
    // last is the mean column.
    EXPECT_EQ(os.str(),
              "_n = 2\n"
              "factor level number: \n"
              "1 \n"
              "data lines: \n"
              "1 3 1 \n"
              "2 4.5 1 \n");
}
