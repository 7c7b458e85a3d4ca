#include "mapping/ScanFTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LeastSquares.h"
#include "foundation/MatFunc.h"
#include "foundation/MulAddCount.h"
#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"
#include "mixed_model/Hend3_Permu.h"
#include "mixed_model/Hend3_ST.h"

namespace {

struct Design {
    std::vector<double> y;
    Matrix mean, bg, block1, block2, collinear;
};

// n observations: a mean column, two background columns, a one-column and a
// two-column block, and a block inside the span of the background.
Design make_design(long n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> N(0.0, 1.0);
    Design d;
    d.mean.assign(1, std::vector<double>(static_cast<std::size_t>(n), 1.0));
    d.bg.assign(2, std::vector<double>(static_cast<std::size_t>(n)));
    d.block1.assign(1, std::vector<double>(static_cast<std::size_t>(n)));
    d.block2.assign(2, std::vector<double>(static_cast<std::size_t>(n)));
    d.collinear.assign(1, std::vector<double>(static_cast<std::size_t>(n)));
    d.y.resize(static_cast<std::size_t>(n));
    for (long j = 0; j < n; ++j) {
        for (auto& c : d.bg) c[j] = N(rng);
        d.block1[0][j] = N(rng);
        d.block2[0][j] = N(rng);
        d.block2[1][j] = 0.5 * d.block2[0][j] + N(rng);
        d.collinear[0][j] = 2.0 * d.bg[0][j] - d.bg[1][j] + 3.0;
        d.y[j] = 1.0 + 0.8 * d.bg[0][j] + 0.4 * d.block1[0][j] + N(rng);
    }
    return d;
}

// The F values of every block against the observed and the N permuted
// responses by the permutation test object (on the mean and background of
// d), and each permutation's largest F over the blocks.
struct Reference {
    std::vector<double> max;
    std::vector<std::vector<double>> F;
};
// The permutation test object on the mean and background of d.
void prepare(Hend3_Permu& ref, const Design& d, const std::vector<std::vector<long>>& seqs)
{
    ref.PushBackY(d.y);
    ref.Init();
    ref.PushBackX(d.mean);
    ref.PushBackX(d.bg);
    ref.PrepareF_Test(seqs);
}

Reference reference(const Design& d, const std::vector<std::vector<long>>& seqs,
                    const std::vector<Matrix>& blocks, long N)
{
    Hend3_Permu ref(N);
    prepare(ref, d, seqs);
    Reference out;
    out.max.assign(static_cast<std::size_t>(N), 0.0);
    for (const Matrix& q : blocks) {
        std::vector<double> F;
        ref.F_Test(q, F);
        for (long j = 0; j < N; ++j) out.max[j] = std::max(out.max[j], F[j + 1]);
        out.F.push_back(F);
    }
    return out;
}

// The scan's test on the same response, background and permutations.
void prepare(ScanFTest& fast, const Design& d, const std::vector<std::vector<long>>& seqs)
{
    fast.SetY(d.y);
    fast.PushBackX(d.mean);
    fast.PushBackX(d.bg);
    fast.PrepareF_Test(seqs);
}

// N shuffled copies of the observations 0 .. n - 1, as the populations
// make them.
std::vector<std::vector<long>> shuffled_lists(long n, long N)
{
    std::vector<long> idx(static_cast<std::size_t>(n));
    for (long j = 0; j < n; ++j) idx[j] = j;
    std::vector<std::vector<long>> seqs;
    MatFunc::ShuffleVec(idx, N, seqs);
    return seqs;
}

TEST(ScanFTestSingle, EqualsThePartialFTestOfTheFittingConstantsObject)
{
    const Design d = make_design(60, 1);
    Hend3_ST ref;
    ref.PushBackY(d.y);
    ref.Init();
    ref.PushBackX(d.mean);
    ref.PushBackX(d.bg);
    ref.PrepareF_Test();

    ScanFTest fast;
    fast.SetY(d.y);
    fast.PushBackX(d.mean);
    fast.PushBackX(d.bg);
    fast.PrepareF_Test();

    for (const Matrix* Q : {&d.block1, &d.block2, &d.collinear}) {
        double F_ref = -1.0, F_fast = -2.0;
        const double P_ref = ref.F_Test(*Q, F_ref, true);
        const double P_fast = fast.F_Test(*Q, F_fast, true);
        EXPECT_EQ(F_fast, F_ref);
        EXPECT_EQ(P_fast, P_ref);
        double a, b, c, e;
        ref.DF(a, b);
        fast.DF(c, e);
        EXPECT_EQ(a, c);
        EXPECT_EQ(b, e);
    }
    // A block in the span of the background adds no rank: F 0, P 1.
    double F = -1.0;
    EXPECT_EQ(fast.F_Test(d.collinear, F, true), 1.0);
    EXPECT_EQ(F, 0.0);
}

TEST(ScanFTestSingle, NoErrorDegreesOfFreedomIsDegenerate)
{
    // Four observations, the mean and three more columns: the design's rank
    // equals the number of observations, so F = 0 and P = 1.
    std::vector<double> y = {1.0, 2.0, 4.0, 7.5};
    const Matrix mean(1, std::vector<double>(4, 1.0));
    const Matrix Q3 = {{0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};
    ScanFTest t;
    t.SetY(y);
    t.PushBackX(mean);
    t.PrepareF_Test();
    double F = -1.0;
    EXPECT_EQ(t.F_Test(Q3, F, true), 1.0);
    EXPECT_EQ(F, 0.0);
    double df_x, df_e;
    t.DF(df_x, df_e);
    EXPECT_EQ(df_x, 3.0);
    EXPECT_EQ(df_e, 0.0);
}

class ScanFTestKernels : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { ScanFTest::AllowWideKernel(true); }
};

INSTANTIATE_TEST_SUITE_P(WideAndNarrow, ScanFTestKernels, ::testing::Bool());

TEST_P(ScanFTestKernels, EqualsThePermutationTestObject)
{
    ScanFTest::AllowWideKernel(GetParam());
    const long n = 80, N = 300;
    const Design d = make_design(n, 2);
    const std::vector<std::vector<long>> seqs = shuffled_lists(n, N);

    Hend3_Permu ref(N);
    prepare(ref, d, seqs);

    ScanFTest fast;
    prepare(fast, d, seqs);
    ASSERT_EQ(fast.PermuNum(), N);

    // Enough blocks for a batch wider than one pass of the kernels.
    std::vector<Matrix> blocks = {d.block1, d.block2, d.collinear, d.block1};
    for (int i = 0; i < 14; ++i) {
        Matrix q = d.block1;
        for (double& v : q[0]) v += 0.1 * i * v * v;
        blocks.push_back(q);
    }
    std::vector<double> max_ref(N, 0.0), max_fast(N, 0.0), obs;
    fast.F_TestMax(blocks, blocks.size(), obs, max_fast);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::vector<double> Fr, Ff;
        ref.F_Test(blocks[b], Fr);
        fast.F_Test(blocks[b], Ff);
        ASSERT_EQ(Fr.size(), static_cast<std::size_t>(N + 1));
        ASSERT_EQ(Ff.size(), Fr.size());
        for (std::size_t i = 0; i < Fr.size(); ++i) EXPECT_EQ(Ff[i], Fr[i]) << b << " " << i;
        EXPECT_EQ(obs[b], Fr[0]);
        for (long j = 0; j < N; ++j)
            if (Fr[j + 1] > max_ref[j]) max_ref[j] = Fr[j + 1];
        double a, c, e, g;
        ref.DF(a, c);
        fast.DF(e, g);
        EXPECT_EQ(a, e);
        EXPECT_EQ(c, g);
    }
    EXPECT_EQ(max_fast, max_ref);
}

// The kernels at their edges: passes of 1 to 19 columns and wider (the
// wide kernel packs groups of six and the last group is narrower), row
// counts around its runs of 256 rows, response counts that leave a last
// strip alone or a strip partly empty, and enough work to split the strips
// and the packing of the columns among the worker threads.  Every F is the permutation test object's
// bitwise, so every product is the plain sum over the observations in
// increasing order, whatever the thread count.
TEST_P(ScanFTestKernels, EveryPassShapeEqualsThePermutationTestObject)
{
    ScanFTest::AllowWideKernel(GetParam());
    struct Shape {
        long n, N;
        std::vector<std::size_t> widths;   // of the blocks tested together
    } shapes[] = {
        {9, 2, {1}},
        {9, 3, {1, 2}},
        {40, 6, {3, 4, 5, 6, 1}},
        {256, 7, {7, 6, 6}},
        {257, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {513, 12, {2, 2, 2, 5, 8}},
        {300, 203, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 9}},
        // Enough values that the columns are packed on the worker threads.
        {520, 40, std::vector<std::size_t>(33, 2)},
    };
    std::mt19937_64 rng(77);
    std::normal_distribution<double> Z(0.0, 1.0);
    for (const Shape& sh : shapes) {
        const Design d = make_design(sh.n, static_cast<unsigned>(sh.n + sh.N));
        const std::vector<std::vector<long>> seqs = shuffled_lists(sh.n, sh.N);
        std::vector<Matrix> blocks;
        for (std::size_t w : sh.widths) {
            Matrix q(w, std::vector<double>(static_cast<std::size_t>(sh.n)));
            for (auto& col : q)
                for (double& v : col) v = Z(rng);
            blocks.push_back(q);
        }
        const Reference r = reference(d, seqs, blocks, sh.N);
        const std::vector<double>& max_ref = r.max;
        const std::vector<std::vector<double>>& F_ref = r.F;
        for (std::size_t threads : {1, 3}) {
            WorkerPool::SetThreads(threads);
            ScanFTest fast;
            prepare(fast, d, seqs);
            std::vector<double> max_fast(static_cast<std::size_t>(sh.N), 0.0), obs;
            fast.F_TestMax(blocks, blocks.size(), obs, max_fast);
            EXPECT_EQ(max_fast, max_ref) << "n " << sh.n << " N " << sh.N << " threads " << threads;
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                EXPECT_EQ(obs[b], F_ref[b][0]) << "n " << sh.n << " block " << b;
                std::vector<double> F;
                fast.F_Test(blocks[b], F);
                EXPECT_EQ(F, F_ref[b]) << "n " << sh.n << " N " << sh.N << " block " << b;
            }
        }
        WorkerPool::SetThreads(0);
    }
}

// The interval blocks of the selection: block i holds copies of markers i
// and i + 1, so neighbouring blocks share a column, which the batch takes
// once (and counts once); a shared column in the other place of the block,
// a block repeating one column, a block sharing a column only with the one
// two before it, and enough blocks that the batch is split (the first block
// of a new batch has no earlier block to share with).  Every F and every
// permutation maximum is the permutation test object's, for both kernels and
// several thread counts.
TEST_P(ScanFTestKernels, BlocksSharingAColumnEqualThePermutationTestObject)
{
    ScanFTest::AllowWideKernel(GetParam());
    const long n = 90, N = 45;
    const Design d = make_design(n, 11);
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> code(0, 1);
    const std::vector<std::vector<long>> seqs = shuffled_lists(n, N);
    for (const long markers : {31L, 161L}) {
        Matrix mk(static_cast<std::size_t>(markers), std::vector<double>(static_cast<std::size_t>(n)));
        for (auto& col : mk)
            for (double& v : col) v = code(rng) == 0 ? -1.0 : 1.0;
        std::vector<Matrix> blocks;
        for (long i = 0; i + 1 < markers; ++i) blocks.push_back({mk[i], mk[i + 1]});
        blocks.push_back({mk[4], mk[markers - 1]});   // shares the second column in first place
        blocks.push_back({mk[7], mk[7]});
        blocks.push_back({mk[8]});
        blocks.push_back({mk[3], mk[4]});             // shares mk[4] with the block two before

        const Reference r = reference(d, seqs, blocks, N);
        const std::vector<double>& max_ref = r.max;
        const std::vector<std::vector<double>>& F_ref = r.F;
        for (std::size_t threads : {1, 3}) {
            WorkerPool::SetThreads(threads);
            ScanFTest fast;
            prepare(fast, d, seqs);
            std::vector<double> max_fast(static_cast<std::size_t>(N), 0.0), obs;
            MulAddCount::Reset();
            fast.F_TestMax(blocks, blocks.size(), obs, max_fast);
            if (markers == 31) {
                // One batch: the markers once each, then mk[4] (its block
                // before holds other columns), mk[7] twice and mk[8], mk[3], mk[4].
                const std::uint64_t distinct = static_cast<std::uint64_t>(markers) + 1 + 2 + 1 + 2;
                EXPECT_EQ(MulAddCount::Get(MulAddCount::ScanProducts),
                          distinct * static_cast<std::uint64_t>(n * (N + 1)));
            }
            EXPECT_EQ(max_fast, max_ref) << markers << " markers, threads " << threads;
            for (std::size_t b = 0; b < blocks.size(); ++b)
                EXPECT_EQ(obs[b], F_ref[b][0]) << markers << " markers, block " << b;
        }
        WorkerPool::SetThreads(0);
    }
}

TEST(ScanFTestPermu, BlockAloneAgainstTheResidualWithoutIntercept)
{
    // Background the mean only: r is the centred trait and the observed F is
    // (n - 1) S / (RSS0 - S) with S = (r'Q)^2 / (Q'Q), RSS0 = r'r.
    const long n = 40;
    const Design d = make_design(n, 3);
    double ybar = 0.0;
    for (double v : d.y) ybar += v;
    ybar /= n;
    double rq = 0.0, qq = 0.0, rr = 0.0;
    for (long j = 0; j < n; ++j) {
        const double r = d.y[j] - ybar;
        rq += r * d.block1[0][j];
        qq += d.block1[0][j] * d.block1[0][j];
        rr += r * r;
    }
    const double S = rq * rq / qq;
    const double expect = (n - 1) * S / (rr - S);

    // Identical permutation lists: every permuted F equals the observed one.
    std::vector<long> ident(static_cast<std::size_t>(n));
    for (long j = 0; j < n; ++j) ident[j] = j;
    const std::vector<std::vector<long>> seqs(5, ident);
    ScanFTest t;
    t.SetY(d.y);
    t.PushBackX(d.mean);
    t.PrepareF_Test(seqs);
    std::vector<double> F;
    t.F_Test(d.block1, F);
    ASSERT_EQ(F.size(), 6u);
    EXPECT_NEAR(F[0], expect, 1e-10 * expect);
    for (double f : F) EXPECT_EQ(f, F[0]);
    double df_x, df_e;
    t.DF(df_x, df_e);
    EXPECT_EQ(df_x, 1.0);
    EXPECT_EQ(df_e, n - 1.0);
}

TEST(ScanFTestPermu, BadPermutationListsAreRefused)
{
    const Design d = make_design(10, 4);
    ScanFTest t;
    t.SetY(d.y);
    t.PushBackX(d.mean);
    EXPECT_THROW(t.PrepareF_Test(std::vector<std::vector<long>>(2, std::vector<long>(9, 0))),
                 const char*);
    EXPECT_THROW(t.PrepareF_Test(std::vector<std::vector<long>>(1, std::vector<long>(10, 10))),
                 const char*);
    EXPECT_THROW(t.SetY(std::vector<double>()), const char*);
    // The two-step form: no lists, or lists of a response of another length.
    ScanFTest u;
    u.SetY(d.y);
    u.PushBackX(d.mean);
    EXPECT_THROW(u.PreparePermuF_Test(), const char*);
    const std::vector<std::vector<long>> lists(3, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    u.SetPermutations(lists);
    u.PreparePermuF_Test();
    EXPECT_EQ(u.PermuNum(), 3);
    const std::vector<double> shorter(d.y.begin(), d.y.begin() + 8);
    u.SetY(shorter);
    u.PushBackX(Matrix(1, std::vector<double>(8, 1.0)));
    EXPECT_THROW(u.PreparePermuF_Test(), const char*);
}

// ---------------------------------------------------------------- environments

// ind individuals observed in E environments (records individual-major, so
// the environments interleave, or environment-major); with absent >= 0 that
// environment has no record and its indicator column is all zero.  The
// background is the mean, the environment indicators and two marker columns
// crossed with every environment; the blocks are those of the scans and some
// that test the cell rules: columns crossed with one environment (negative
// codes give -0.0 outside it, exact zeros inside it too), a column spanning
// two environments, an uncrossed column, mixtures, a block of zeros, and a
// wide block of one environment's columns.
struct EnvDesign {
    std::vector<double> y;
    Matrix mean, U, cof;
    std::vector<Matrix> blocks;
};

EnvDesign make_env_design(long ind, long E, bool interleaved, long absent, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> N(0.0, 1.0);
    std::uniform_int_distribution<int> code(0, 4);
    std::vector<long> env;
    std::vector<long> who;
    for (long a = 0; a < (interleaved ? ind : E); ++a)
        for (long b = 0; b < (interleaved ? E : ind); ++b) {
            const long e = interleaved ? b : a;
            if (e == absent) continue;
            env.push_back(e);
            who.push_back(interleaved ? a : b);
        }
    const std::size_t n = env.size();
    // Per individual: two marker codes and a QTL coefficient in -1, -0.5, 0, 0.5, 1.
    std::vector<double> m1(static_cast<std::size_t>(ind)), m2(m1), xa(m1), xb(m1);
    for (long i = 0; i < ind; ++i) {
        m1[i] = code(rng) * 0.5 - 1.0;
        m2[i] = code(rng) * 0.5 - 1.0;
        xa[i] = code(rng) * 0.5 - 1.0;
        xb[i] = N(rng);
    }
    EnvDesign d;
    d.mean.assign(1, std::vector<double>(n, 1.0));
    d.U.assign(static_cast<std::size_t>(E), std::vector<double>(n, 0.0));
    d.cof.assign(static_cast<std::size_t>(2 * E), std::vector<double>(n, 0.0));
    d.y.resize(n);
    Matrix xA(1, std::vector<double>(n)), xB(xA);
    for (std::size_t j = 0; j < n; ++j) {
        const long e = env[j];
        const long i = who[j];
        d.U[e][j] = 1.0;
        d.cof[2 * e][j] = m1[i];
        d.cof[2 * e + 1][j] = m2[i];
        xA[0][j] = xa[i];
        xB[0][j] = xb[i];
        d.y[j] = 10.0 + e + 0.6 * m1[i] + (e == 1 ? 0.8 : 0.2) * xa[i] + N(rng);
    }
    auto crossed = [&](const std::vector<double>& x, long e) {
        std::vector<double> c(n);
        for (std::size_t j = 0; j < n; ++j) c[j] = x[j] * d.U[e][j];
        return c;
    };
    Matrix byEnv, byEnvB;
    for (long e = 0; e < E; ++e) {
        byEnv.push_back(crossed(xA[0], e));
        byEnvB.push_back(crossed(xB[0], e));
    }
    std::vector<double> two(n);
    for (std::size_t j = 0; j < n; ++j) two[j] = xA[0][j] * (d.U[0][j] + d.U[E - 1][j]);
    d.blocks = {byEnv, {byEnv[E - 1]}, xA, {two}, {byEnvB[0], xB[0]}, byEnvB,
                {std::vector<double>(n, 0.0)}, {byEnv[0], byEnv[0]}};
    Matrix wide;
    for (int i = 0; i < 14; ++i) {
        std::vector<double> c = byEnvB[0];
        for (double& v : c) v = v * (1.0 + 0.1 * i) + 0.05 * i * v * v;
        wide.push_back(c);
    }
    d.blocks.push_back(wide);
    for (int i = 0; i < 10; ++i) d.blocks.push_back(byEnv);
    return d;
}

struct EnvCase {
    long ind, E;
    bool interleaved;
    long absent;
};

const EnvCase kEnvCases[] = {
    {40, 3, true, -1},    // the scan's layout: individuals, each in every environment
    {40, 3, false, -1},   // environments one after the other
    {30, 4, true, 2},     // an environment without records
    {50, 2, true, -1},
};

TEST_P(ScanFTestKernels, EnvironmentCrossedBlocksEqualThePermutationTestObject)
{
    ScanFTest::AllowWideKernel(GetParam());
    for (const EnvCase& c : kEnvCases) {
        const EnvDesign d = make_env_design(c.ind, c.E, c.interleaved, c.absent, 7);
        const long n = static_cast<long>(d.y.size()), N = 37;
        const std::vector<std::vector<long>> seqs = shuffled_lists(n, N);

        // One object through several backgrounds, as a scan re-prepares it:
        // uncrossed blocks only, then every block on a smaller background,
        // on one without the environment indicators (no cells) and again on
        // the full background.  The first takes the lists with the
        // background, the others the lists set once.
        const std::vector<Matrix> uncrossed = {d.blocks[2], d.blocks[2]};
        const struct {
            bool cofactors, envs;
            const std::vector<Matrix>* blocks;
        } rounds[] = {{true, true, &uncrossed},
                      {false, true, &d.blocks},
                      {true, false, &d.blocks},
                      {true, true, &d.blocks}};
        ScanFTest fast;
        fast.SetY(d.y);
        bool first = true;
        for (const auto& round : rounds) {
            Hend3_Permu ref(N);
            ref.PushBackY(d.y);
            ref.Init();
            ref.PushBackX(d.mean);
            fast.ClearBackground();
            fast.PushBackX(d.mean);
            if (round.envs) {
                ref.PushBackX(d.U);
                fast.PushBackX(d.U);
            }
            if (round.cofactors) {
                ref.PushBackX(d.cof);
                fast.PushBackX(d.cof);
            }
            ref.PrepareF_Test(seqs);
            if (first)
                fast.PrepareF_Test(seqs);
            else
                fast.PreparePermuF_Test();
            first = false;

            const std::vector<Matrix>& blocks = *round.blocks;
            std::vector<double> max_ref(N, 0.0), max_fast(N, 0.0), obs;
            fast.F_TestMax(blocks, blocks.size(), obs, max_fast);
            ASSERT_EQ(obs.size(), blocks.size());
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                std::vector<double> Fr, Ff;
                ref.F_Test(blocks[b], Fr);
                fast.F_Test(blocks[b], Ff);
                ASSERT_EQ(Ff.size(), Fr.size());
                for (std::size_t i = 0; i < Fr.size(); ++i)
                    EXPECT_EQ(Ff[i], Fr[i]) << c.E << " envs, block " << b << ", response " << i;
                EXPECT_EQ(obs[b], Fr[0]) << b;
                for (long j = 0; j < N; ++j) max_ref[j] = std::max(max_ref[j], Fr[j + 1]);
                double a, e, g, h;
                ref.DF(a, e);
                fast.DF(g, h);
                EXPECT_EQ(a, g) << b;
                EXPECT_EQ(e, h) << b;
            }
            EXPECT_EQ(max_fast, max_ref) << c.E << " envs";
        }
    }
}

TEST(ScanFTestSingle, EnvironmentCrossedBlocksEqualTheFittingConstantsObject)
{
    for (const EnvCase& c : kEnvCases) {
        const EnvDesign d = make_env_design(c.ind, c.E, c.interleaved, c.absent, 8);
        Hend3_ST ref;
        ref.PushBackY(d.y);
        ref.Init();
        ref.PushBackX(d.mean);
        ref.PushBackX(d.U);
        ref.PushBackX(d.cof);
        ref.PrepareF_Test();
        ScanFTest fast;
        fast.SetY(d.y);
        fast.PushBackX(d.mean);
        fast.PushBackX(d.U);
        fast.PushBackX(d.cof);
        fast.PrepareF_Test();
        for (std::size_t b = 0; b < d.blocks.size(); ++b) {
            double Fr = -1.0, Ff = -2.0;
            const double Pr = ref.F_Test(d.blocks[b], Fr, true);
            const double Pf = fast.F_Test(d.blocks[b], Ff, true);
            EXPECT_EQ(Ff, Fr) << c.E << " envs, block " << b;
            EXPECT_EQ(Pf, Pr) << c.E << " envs, block " << b;
            double a, e, g, h;
            ref.DF(a, e);
            fast.DF(g, h);
            EXPECT_EQ(a, g) << b;
            EXPECT_EQ(e, h) << b;
        }
    }
}

// ---------------------------------------------------------------- the Schur road

// A background and the blocks tested against it.  fast: the road must be
// taken (a plain test far from every rank or rounding limit); exact: it must
// not (the full design's rank could be decided otherwise, or the test is
// degenerate); neither: either way, the values must agree.  A background
// without full rank leaves every test to the exact fit.
struct SchurBlock {
    std::string what;
    Matrix Q;
    bool fast = false, exact = false;
};

struct SchurCase {
    std::string what;
    std::vector<double> y;
    Matrix bg;
    bool full_rank = true;
    std::vector<SchurBlock> blocks;
};

std::vector<double> normal_column(std::mt19937_64& rng, std::size_t n)
{
    std::normal_distribution<double> N(0.0, 1.0);
    std::vector<double> c(n);
    for (double& v : c) v = N(rng);
    return c;
}

// Marker-like codes -1, 0, 1.
std::vector<double> code_column(std::mt19937_64& rng, std::size_t n)
{
    std::uniform_int_distribution<int> code(-1, 1);
    std::vector<double> c(n);
    for (double& v : c) v = code(rng);
    return c;
}

// The blocks every background is tested with: k = 1..8 columns, partly
// correlated with the background; a zero block; a copy of a background
// column, alone and next to a new column; a column doubled inside the block;
// a block in the span of the background; columns near a background column
// (close enough that the full design's smallest singular value lies at the
// rank tolerance, and farther off); and a block wider than the road takes.
void add_blocks(SchurCase& c, std::mt19937_64& rng)
{
    const std::size_t n = c.y.size();
    const Matrix& bg = c.bg;
    auto mix = [&](std::vector<double> x) {
        const auto& b = bg[rng() % bg.size()];
        for (std::size_t j = 0; j < n; ++j) x[j] += 0.4 * b[j];
        return x;
    };
    for (std::size_t k = 1; k <= 8; ++k) {
        Matrix Q;
        for (std::size_t l = 0; l < k; ++l)
            Q.push_back(mix(l % 2 ? code_column(rng, n) : normal_column(rng, n)));
        c.blocks.push_back({"random " + std::to_string(k), Q, true, false});
    }
    const std::vector<double> fresh = normal_column(rng, n);
    const std::vector<double>& b0 = bg.back();
    c.blocks.push_back({"zeros", Matrix(2, std::vector<double>(n, 0.0)), false, true});
    c.blocks.push_back({"background column", {b0}, false, true});
    c.blocks.push_back({"background column and a new one", {fresh, b0}, false, true});
    c.blocks.push_back({"doubled column", {fresh, fresh}, false, true});
    std::vector<double> span(n, 0.0);
    for (std::size_t i = 0; i < bg.size(); ++i)
        for (std::size_t j = 0; j < n; ++j) span[j] += (0.5 + 0.25 * i) * bg[i][j];
    c.blocks.push_back({"in the span", {span, fresh}, false, true});
    const struct {
        double delta;
        const char* what;
    } nears[] = {{1e-12, "1e-12"}, {1e-7, "1e-7"}, {7e-6, "7e-6"}, {1e-3, "1e-3"}};
    for (const auto& d : nears) {
        std::vector<double> near = b0;
        for (std::size_t j = 0; j < n; ++j) near[j] += d.delta * fresh[j];
        c.blocks.push_back({std::string("near a background column by ") + d.what, {near}, false,
                            d.delta < 1e-3});
    }
    Matrix wide;
    for (int l = 0; l < 9; ++l) wide.push_back(normal_column(rng, n));
    c.blocks.push_back({"nine columns", wide, false, true});
}

// y: a mean far from zero, effects of background columns and of noise.
std::vector<double> trait(std::mt19937_64& rng, const Matrix& bg, std::size_t n)
{
    std::vector<double> y = normal_column(rng, n);
    for (std::size_t j = 0; j < n; ++j) {
        y[j] += 20.0;
        for (std::size_t i = 0; i < bg.size() && i < 3; ++i) y[j] += 0.5 * bg[i][j];
    }
    return y;
}

std::vector<SchurCase> schur_cases()
{
    std::vector<SchurCase> cases;
    std::mt19937_64 rng(77);
    // Random backgrounds: the mean and w columns, half of them marker codes.
    for (std::size_t w : {0, 3, 12, 40}) {
        SchurCase c;
        c.what = "mean and " + std::to_string(w) + " columns";
        const std::size_t n = 200;
        c.bg.push_back(std::vector<double>(n, 1.0));
        for (std::size_t i = 0; i < w; ++i)
            c.bg.push_back(i % 2 ? code_column(rng, n) : normal_column(rng, n));
        c.y = trait(rng, c.bg, n);
        add_blocks(c, rng);
        cases.push_back(c);
    }
    // Rank-deficient backgrounds: a cofactor given twice and a zero column;
    // the mean next to indicators that sum to it.
    {
        SchurCase c;
        c.full_rank = false;
        c.what = "doubled cofactor and a zero column";
        const std::size_t n = 150;
        c.bg.push_back(std::vector<double>(n, 1.0));
        for (int i = 0; i < 5; ++i) c.bg.push_back(code_column(rng, n));
        c.bg.push_back(c.bg[2]);
        c.bg.push_back(std::vector<double>(n, 0.0));
        c.bg.push_back(code_column(rng, n));
        c.y = trait(rng, c.bg, n);
        add_blocks(c, rng);
        cases.push_back(c);
    }
    {
        SchurCase c;
        c.full_rank = false;
        c.what = "mean and group indicators";
        const std::size_t n = 120;
        c.bg.push_back(std::vector<double>(n, 1.0));
        for (std::size_t g = 0; g < 3; ++g) {
            std::vector<double> ind(n, 0.0);
            for (std::size_t j = g; j < n; j += 3) ind[j] = 1.0;
            c.bg.push_back(ind);
        }
        for (int i = 0; i < 4; ++i) c.bg.push_back(normal_column(rng, n));
        c.y = trait(rng, c.bg, n);
        add_blocks(c, rng);
        cases.push_back(c);
    }
    // Environment designs: the environment indicators (one of them all zero
    // when an environment has no record) and crossed cofactors, so products
    // are taken over the cells, with the mean (the indicators sum to it) and
    // without; the blocks are those of the environment tests above (crossed
    // with one or every environment, zeros, a doubled column, fourteen
    // columns) next to the common ones.
    for (const EnvCase& e : kEnvCases)
        for (bool mean : {true, false}) {
            const EnvDesign d = make_env_design(e.ind, e.E, e.interleaved, e.absent, 8);
            SchurCase c;
            c.what = std::to_string(e.E) + " environments" +
                     (e.absent >= 0 ? ", one empty" : "") + (mean ? ", the mean" : "");
            c.full_rank = !mean && e.absent < 0;
            c.y = d.y;
            if (mean) c.bg = d.mean;
            for (const auto& u : d.U) c.bg.push_back(u);
            for (const auto& k : d.cof) c.bg.push_back(k);
            for (std::size_t b = 0; b < d.blocks.size(); ++b) {
                const Matrix& Q = d.blocks[b];
                bool zero = true;
                for (const auto& col : Q)
                    for (double v : col) zero = zero && v == 0.0;
                const bool doubled = Q.size() == 2 && Q[0] == Q[1];
                c.blocks.push_back({"environment block " + std::to_string(b), Q, false,
                                    zero || doubled || Q.size() > 8});
            }
            add_blocks(c, rng);
            cases.push_back(c);
        }
    return cases;
}

// Both roads on every case: the degrees of freedom are the same; where the
// fast road is taken its F and P are those of two nested least squares fits
// computed independently, to 1e-9, and close to the exact road's (whose own
// error, from its inverse, reaches some 1e-5 on these designs); where it is
// not taken they are the exact ones bitwise.
TEST(ScanFTestSchur, AgreesWithTheExactFitAndFallsBackWhereTheRankIsInDoubt)
{
    long fast_tests = 0;
    for (const SchurCase& c : schur_cases()) {
        ScanFTest exact, fast;
        exact.SetY(c.y);
        exact.PushBackX(c.bg);
        exact.PrepareF_Test();
        fast.SetY(c.y);
        fast.PushBackX(c.bg);
        fast.SetSchurRoute(true);
        fast.PrepareF_Test();
        const ls::Fit reduced = ls::fit(c.bg, c.y);
        for (const SchurBlock& b : c.blocks) {
            SCOPED_TRACE(c.what + ": " + b.what);
            double Fe = -1.0, Ff = -2.0;
            const double Pe = exact.F_Test(b.Q, Fe, true);
            const double Pf = fast.F_Test(b.Q, Ff, true);
            EXPECT_FALSE(exact.LastTestSchur());
            double a, e, g, h;
            exact.DF(a, e);
            fast.DF(g, h);
            EXPECT_EQ(g, a);
            EXPECT_EQ(h, e);
            if (b.fast && c.full_rank) {
                EXPECT_TRUE(fast.LastTestSchur());
            }
            if (b.exact || !c.full_rank) {
                EXPECT_FALSE(fast.LastTestSchur());
            }
            if (fast.LastTestSchur()) {
                ++fast_tests;
                ls::Columns X = c.bg;
                X.insert(X.end(), b.Q.begin(), b.Q.end());
                const ls::Fit full = ls::fit(X, c.y);
                ASSERT_EQ(static_cast<double>(full.rank - reduced.rank), a);
                const double F_ls = ls::partial_F(reduced, full, c.y.size());
                EXPECT_NEAR(Ff, F_ls, 1e-9 * F_ls);
                EXPECT_NEAR(Pf, StatFunc::F_prob(a, e, F_ls), 1e-9 * Pf);
                EXPECT_NEAR(Ff, Fe, 1e-4 * Fe);
                EXPECT_NEAR(Pf, Pe, 1e-4 * Pe);
            } else {
                EXPECT_EQ(Ff, Fe);
                EXPECT_EQ(Pf, Pe);
            }
        }
    }
    EXPECT_GT(fast_tests, 50);
}

// A background whose cross-products have a singular value between the
// margins around the rank tolerance (two columns 1e-5 apart, a singular
// value near 1e-8) leaves every test to the exact fit.
TEST(ScanFTestSchur, BackgroundNearTheRankToleranceKeepsTheExactFit)
{
    std::mt19937_64 rng(5);
    const std::size_t n = 100;
    Matrix bg = {std::vector<double>(n, 1.0), normal_column(rng, n)};
    std::vector<double> near = bg[1];
    const std::vector<double> noise = normal_column(rng, n);
    for (std::size_t j = 0; j < n; ++j) near[j] += 1e-5 * noise[j];
    bg.push_back(near);
    const std::vector<double> y = trait(rng, bg, n);
    ScanFTest exact, fast;
    for (ScanFTest* t : {&exact, &fast}) {
        t->SetY(y);
        t->PushBackX(bg);
    }
    fast.SetSchurRoute(true);
    exact.PrepareF_Test();
    fast.PrepareF_Test();
    for (std::size_t k = 1; k <= 3; ++k) {
        Matrix Q;
        for (std::size_t l = 0; l < k; ++l) Q.push_back(normal_column(rng, n));
        double Fe = -1.0, Ff = -2.0;
        EXPECT_EQ(fast.F_Test(Q, Ff, true), exact.F_Test(Q, Fe, true));
        EXPECT_FALSE(fast.LastTestSchur());
        EXPECT_EQ(Ff, Fe);
    }
}

// The F of the fast road against the textbook one from two nested least
// squares fits computed independently: F = ((RSS_r - RSS_f) / df_x) /
// (RSS_f / df_e).
TEST(ScanFTestSchur, EqualsTheFOfTwoNestedLeastSquaresFits)
{
    std::mt19937_64 rng(11);
    const std::size_t n = 50;
    const Matrix bg = {std::vector<double>(n, 1.0), normal_column(rng, n), code_column(rng, n),
                       normal_column(rng, n)};
    const Matrix Q = {normal_column(rng, n), code_column(rng, n)};
    std::vector<double> y = trait(rng, bg, n);
    for (std::size_t j = 0; j < n; ++j) y[j] += 0.3 * Q[0][j] - 0.2 * Q[1][j];

    ScanFTest fast;
    fast.SetY(y);
    fast.PushBackX(bg);
    fast.SetSchurRoute(true);
    fast.PrepareF_Test();
    double F = -1.0;
    const double P = fast.F_Test(Q, F, true);
    ASSERT_TRUE(fast.LastTestSchur());

    ls::Columns full = bg;
    full.insert(full.end(), Q.begin(), Q.end());
    const ls::Fit r = ls::fit(bg, y), f = ls::fit(full, y);
    ASSERT_EQ(r.rank, 4);
    ASSERT_EQ(f.rank, 6);
    const double F_ls = ((r.sse - f.sse) / 2.0) / (f.sse / 44.0);
    EXPECT_NEAR(F, F_ls, 1e-9 * F_ls);
    EXPECT_NEAR(P, StatFunc::F_prob(2.0, 44.0, F_ls), 1e-9 * P);
    double df_x, df_e;
    fast.DF(df_x, df_e);
    EXPECT_EQ(df_x, 2.0);
    EXPECT_EQ(df_e, 44.0);
}

// The road is a setting of each object, off by default, read when the
// background is fitted; the permutation mode never takes it.
TEST(ScanFTestSchur, IsASettingOfEachObjectReadWhenTheBackgroundIsFitted)
{
    const Design d = make_design(60, 3);
    ScanFTest a, b;
    EXPECT_FALSE(a.SchurRoute());
    for (ScanFTest* t : {&a, &b}) {
        t->SetY(d.y);
        t->PushBackX(d.mean);
        t->PushBackX(d.bg);
    }
    b.SetSchurRoute(true);
    EXPECT_TRUE(b.SchurRoute());
    a.PrepareF_Test();
    b.PrepareF_Test();
    double Fa = -1.0, Fb = -1.0;
    a.F_Test(d.block2, Fa, false);
    b.F_Test(d.block2, Fb, false);
    EXPECT_FALSE(a.LastTestSchur());
    EXPECT_TRUE(b.LastTestSchur());

    // Switched on after the fit: the exact road until the next fit.
    a.SetSchurRoute(true);
    a.F_Test(d.block2, Fa, false);
    EXPECT_FALSE(a.LastTestSchur());
    a.PrepareF_Test();
    a.F_Test(d.block2, Fa, false);
    EXPECT_TRUE(a.LastTestSchur());
    a.SetSchurRoute(false);
    a.PrepareF_Test();
    a.F_Test(d.block2, Fa, false);
    EXPECT_FALSE(a.LastTestSchur());

    std::vector<std::vector<long>> seqs(3, std::vector<long>(60));
    for (auto& s : seqs)
        for (long j = 0; j < 60; ++j) s[j] = (j * 7 + 1) % 60;
    b.PrepareF_Test(seqs);
    std::vector<double> Fs;
    b.F_Test(d.block2, Fs);
    b.PrepareF_Test();
    b.F_Test(d.block2, Fb, false);
    EXPECT_TRUE(b.LastTestSchur());
}

}  // namespace
