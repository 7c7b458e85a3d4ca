/*
 * Checks a permutation F test that turns one trait into several responses: its residual on the
 * background, then that residual reordered by each given sequence. The trait and background are
 * pushed first, PrepareF_Test takes the sequences and replaces the design, and F_Test then fills
 * one F and one P per response. Expected F values come from closed formulas computed here,
 * independent of the tested class. The remaining tests cover the run without permutations and the
 * refusal of bad sequences and wrong call orders.
 */
#include "mixed_model/Hend3_Permu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mixed_model/Hend3_ST.h"

namespace {

// Turns a thrown C string or std::string into text that can be compared; a call that throws
// nothing yields a marker that matches no expected message.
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

const std::vector<double> kY = {3.2, 4.8, 2.9, 6.1, 5.5, 3.7, 7.4, 4.1, 5.0, 6.6};
const std::vector<double> kZ = {1, 3, 2, 5, 4, 1, 6, 2, 3, 5};
const std::vector<double> kX = {0.5, 1.5, -0.5, 2.0, 0.0, -1.0, 2.5, 1.0, -0.5, 1.0};

// The residual of y on the mean and z, by the simple-regression formulas.
std::vector<double> residual_by_hand()
{
    const std::size_t n = kY.size();
    double zb = 0, yb = 0;
    for (std::size_t j = 0; j < n; ++j) {
        zb += kZ[j];
        yb += kY[j];
    }
    zb /= n;
    yb /= n;
    double szz = 0, szy = 0;
    for (std::size_t j = 0; j < n; ++j) {
        szz += (kZ[j] - zb) * (kZ[j] - zb);
        szy += (kZ[j] - zb) * (kY[j] - yb);
    }
    // The slope is 22.44 / 27.6 = 0.813 and the intercept 4.93 - 0.813 * 3.2 = 2.328, so the first
    // residual is 3.2 - 2.328 - 0.813 = 0.059.
    const double b = szy / szz, a = yb - b * zb;
    std::vector<double> r(n);
    for (std::size_t j = 0; j < n; ++j) r[j] = kY[j] - a - b * kZ[j];
    return r;
}

// F of x alone, without intercept, on the response p: (x'p)^2/(x'x) on 1
// and n - 1 degrees of freedom.
double no_intercept_F(const std::vector<double>& p)
{
    double xp = 0, xx = 0, pp = 0;
    for (std::size_t j = 0; j < p.size(); ++j) {
        xp += kX[j] * p[j];
        xx += kX[j] * kX[j];
        pp += p[j] * p[j];
    }
    // Permuting p leaves pp unchanged, so F differs between sequences only through xp.
    const double ssm = xp * xp / xx;
    return ssm / ((pp - ssm) / (p.size() - 1.0));
}

// Builds an object with two background columns, the mean and kZ, but leaves PrepareF_Test to the
// caller, who must pass exactly as many sequences as permutations.
std::unique_ptr<Hend3_Permu> prepared(long permutations)
{
    auto h = std::make_unique<Hend3_Permu>(permutations);
    h->PushBackY(kY);
    h->Init();
    h->PushBackX(std::vector<double>(kY.size(), 1.0));
    h->PushBackX(kZ);
    return h;
}

}  // namespace

// Response 0 is the residual of the trait on the background, response i
// that residual permuted by sequence i (p[j] = r[s[j]]); the test of a
// block is then the block alone against each, without intercept.
TEST(Hend3_Permu_F_Test, ResponsesAreTheResidualAndItsPermutations)
{
    // A reversal, a shift by one and the identity. Under the shift p[0] is r[1] and p[9] is r[0].
    const std::vector<std::vector<long>> seqs = {
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    };
    auto h = prepared(3);
    h->PrepareF_Test(seqs);
    // The two background columns are gone because their effect is already taken out of the
    // residual; the 4 responses are that residual and its 3 permutations.
    EXPECT_EQ(h->ColNum(), 0);
    EXPECT_EQ(h->YNum(), 4);

    std::vector<double> F, P;
    h->F_Test(Matrix{kX}, F, P);
    ASSERT_EQ(F.size(), 4u);
    ASSERT_EQ(P.size(), 4u);
    const std::vector<double> r = residual_by_hand();
    EXPECT_NEAR(F[0], no_intercept_F(r), 1e-9 * F[0]);
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        std::vector<double> p(r.size());
        for (std::size_t j = 0; j < r.size(); ++j) p[j] = r[seqs[i][j]];
        EXPECT_NEAR(F[i + 1], no_intercept_F(p), 1e-9 * F[i + 1]) << "sequence " << i;
        EXPECT_GT(P[i + 1], 0.0);
        EXPECT_LE(P[i + 1], 1.0);
    }
    // The identity sequence reproduces the observed test exactly.
    EXPECT_EQ(F[3], F[0]);
    EXPECT_EQ(P[3], P[0]);
    double df_x = 0, df_e = 0;
    h->DF(df_x, df_e);
    EXPECT_EQ(df_x, 1.0);
    // One fitted column leaves 10 - 1 = 9; nothing is deducted for the two background columns,
    // which is why the hand formula divides by n - 1.
    EXPECT_EQ(df_e, 9.0);
    // The F-only form gives the same F values.
    std::vector<double> F2;
    h->F_Test(Matrix{kX}, F2);
    EXPECT_EQ(F2, F);

    // The residual has no part left along the background: the mean column
    // tests to F 0 against every response.
    h->F_Test(Matrix{std::vector<double>(kY.size(), 1.0)}, F, P);
    // A permutation keeps the sum of the residual, so the mean column explains nothing in the
    // permuted responses either.
    EXPECT_EQ(F, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(P, (std::vector<double>{1, 1, 1, 1}));
}

TEST(Hend3_Permu_F_Test, WithoutPermutationsOnlyTheObservedResidualIsTested)
{
    for (Hend3_Permu* raw : {new Hend3_Permu(), new Hend3_Permu(0)}) {
        // Calls through the base pointer must still reach the permutation version of
        // PrepareF_Test, since the one in Hend3_ST refuses sequences.
        std::unique_ptr<Hend3_ST> h(raw);  // deleted through the base
        h->PushBackY(kY);
        h->Init();
        h->PushBackX(std::vector<double>(kY.size(), 1.0));
        h->PushBackX(kZ);
        h->PrepareF_Test(std::vector<std::vector<long>>{});
        std::vector<double> F, P;
        h->F_Test(Matrix{kX}, F, P);
        ASSERT_EQ(F.size(), 1u);
        EXPECT_NEAR(F[0], no_intercept_F(residual_by_hand()), 1e-9 * F[0]);
    }
}

TEST(Hend3_Permu_Errors, SequencesAreCheckedBeforeUse)
{
    struct Case {
        const char* name;
        std::vector<std::vector<long>> seqs;
        const char* text;
    };
    // A valid sequence, so in the cases that mix it with another the refusal can only come from
    // the other one. Messages number sequences from 1.
    const std::vector<long> id = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<Case> cases = {
        {"too few", {id}, "There are 1 permutation sequences for 2 permutations! Hend3_Permu::PermuY"},
        {"too many", {id, id, id},
         "There are 3 permutation sequences for 2 permutations! Hend3_Permu::PermuY"},
        {"short", {id, {0, 1, 2}},
         "Permutation sequence 2 holds 3 indexes, but there are 10 observations! "
         "Hend3_Permu::PermuY"},
        {"outside", {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, id},
         "Permutation sequence 1 holds the index 10, outside 0 .. 9! Hend3_Permu::PermuY"},
        {"negative", {id, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}},
         "Permutation sequence 2 holds the index -1, outside 0 .. 9! Hend3_Permu::PermuY"},
        {"repeat", {id, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8}},
         "Permutation sequence 2 holds the index 8 twice, so it is no permutation! "
         "Hend3_Permu::PermuY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = prepared(2);
        // The sequences have to be checked before the design is replaced. Otherwise the two
        // columns expected below would be gone and the second preparation would have no background
        // to work from.
        EXPECT_EQ(thrown_text([&] { h->PrepareF_Test(c.seqs); }), c.text);
        // Nothing was changed: a correct preparation still works.
        EXPECT_EQ(h->ColNum(), 2);
        h->PrepareF_Test(std::vector<std::vector<long>>{id, id});
        EXPECT_EQ(h->YNum(), 3);
    }
}

TEST(Hend3_Permu_Errors, MisuseIsRefused)
{
    EXPECT_EQ(thrown_text([] { Hend3_Permu h(-1); }),
              "The number of permutations can not be negative! Hend3_Permu::Hend3_Permu");
    Hend3_Permu empty(1);
    // One sequence for one permutation satisfies the count, which leaves the absent response as
    // the reason for refusal.
    EXPECT_EQ(thrown_text([&] { empty.PrepareF_Test(std::vector<std::vector<long>>{{0}}); }),
              "No response has been given! Hend3_Permu::PermuY");

    auto h = prepared(1);
    const std::vector<std::vector<long>> seqs = {{1, 0, 2, 3, 4, 5, 6, 7, 8, 9}};
    h->PrepareF_Test(seqs);
    // The first preparation has already replaced the trait and the background, so the same valid
    // sequences are refused the second time.
    EXPECT_EQ(thrown_text([&] { h->PrepareF_Test(seqs); }),
              "A permutation test object can be prepared with sequences only once! "
              "Hend3_Permu::PrepareF_Test");
    std::vector<double> F;
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{}, F); }),
              "An empty block can not be tested! Hend3_MT::F_Test");
}
