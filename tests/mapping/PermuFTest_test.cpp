#include "mapping/PermuFTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/WorkerPool.h"
#include "mapping/ScanFTest.h"
#include "mixed_model/Hend3_ST.h"

namespace {

struct Problem {
    long n;
    std::vector<double> y;
    Matrix X, K;                            // mean design and a cofactor block
    std::vector<std::vector<long>> seqs;
    Matrix cols;                            // columns to test
};

// n observations, N permutations, c test columns of marker-like codes
// (+1, -1 and a few expected values in between).
Problem make(long n, long N, long c, unsigned seed)
{
    Problem p;
    p.n = n;
    std::mt19937 g(seed);
    std::normal_distribution<double> z(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    p.y.resize(static_cast<std::size_t>(n));
    for (auto& v : p.y) v = 10.0 + z(g);
    p.X.assign(2, std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (long j = 0; j < n; ++j) p.X[j % 2][j] = 1.0;   // two population labels
    p.K.assign(2, std::vector<double>(static_cast<std::size_t>(n)));
    for (auto& col : p.K)
        for (auto& v : col) v = u(g) < 0.5 ? 1.0 : -1.0;
    p.cols.assign(static_cast<std::size_t>(c), std::vector<double>(static_cast<std::size_t>(n)));
    for (auto& col : p.cols)
        for (auto& v : col) {
            const double r = u(g);
            v = r < 0.45 ? 1.0 : (r < 0.9 ? -1.0 : 2.0 * u(g) - 1.0);
        }
    p.seqs.assign(static_cast<std::size_t>(N), std::vector<long>(static_cast<std::size_t>(n)));
    for (auto& s : p.seqs) {
        for (long j = 0; j < n; ++j) s[j] = j;
        std::shuffle(s.begin(), s.end(), g);
    }
    return p;
}

// The problem's test columns, and their products with the prepared test's
// responses (Stride() values a column).
std::vector<const double*> column_ptrs(const Problem& p)
{
    std::vector<const double*> ptr;
    for (const auto& c : p.cols) ptr.push_back(c.data());
    return ptr;
}

std::vector<double> products_of(PermuFTest& test, const std::vector<const double*>& ptr)
{
    std::vector<double> prods(ptr.size() * test.Stride());
    test.Products(ptr.data(), ptr.size(), prods.data());
    return prods;
}

class PermuFTestKernels : public ::testing::Test {
protected:
    void TearDown() override { PermuFTest::LimitKernel(2); }
};

// The products are plain sums in increasing order and every register width
// gives them bit for bit; the F values are those of the permutation test of
// the scans (ScanFTest), for blocks of one, two and three columns.
TEST_F(PermuFTestKernels, ProductsAndFEqualThePermutationTestOnEveryWidth)
{
    // Response and column counts that fill no panel and no group exactly.
    const Problem p = make(37, 29, 7, 11);
    ScanFTest ref;
    ref.SetY(p.y);
    ref.PushBackX(p.X);
    ref.PushBackX(p.K);
    ref.PrepareF_Test(p.seqs);

    for (int width = 0; width <= 2; ++width) {
        PermuFTest::LimitKernel(width);
        PermuFTest test;
        test.Prepare(p.y, {&p.X, &p.K}, p.seqs);
        ASSERT_EQ(test.RespNum(), 30);
        ASSERT_GE(test.Stride(), 30u);
        const std::vector<const double*> ptr = column_ptrs(p);
        const std::vector<double> prods = products_of(test, ptr);

        // Response 0 is the residual of y on the background: the residual is
        // orthogonal to the mean design, so its products with X vanish.
        std::vector<const double*> xp = {p.X[0].data(), p.X[1].data()};
        std::vector<double> xprods(2 * test.Stride());
        test.Products(xp.data(), 2, xprods.data());
        EXPECT_NEAR(xprods[0], 0.0, 1e-9);
        EXPECT_NEAR(xprods[test.Stride()], 0.0, 1e-9);

        std::vector<double> F(static_cast<std::size_t>(test.RespNum()));
        for (std::size_t k = 1; k <= 3; ++k) {
            Matrix Q(p.cols.begin() + 2, p.cols.begin() + 2 + static_cast<long>(k));
            std::vector<double> expect;
            ref.F_Test(Q, expect);
            std::vector<const double*> qc, qp;
            for (std::size_t l = 0; l < k; ++l) {
                qc.push_back(p.cols[2 + l].data());
                qp.push_back(prods.data() + (2 + l) * test.Stride());
            }
            Matrix QtQ;
            PermuFTest::CrossProducts(qc.data(), k, p.n, QtQ);
            ASSERT_TRUE(test.BlockF(qp.data(), k, QtQ, F.data()));
            for (long i = 0; i < test.RespNum(); ++i)
                EXPECT_EQ(F[i], expect[i]) << "width " << width << ", block " << k << ", response " << i;
            double df1 = 0, df2 = 0, rdf1 = 0, rdf2 = 0;
            test.DF(df1, df2);
            ref.DF(rdf1, rdf2);
            EXPECT_EQ(df1, static_cast<double>(k));
            EXPECT_EQ(df2, static_cast<double>(p.n) - static_cast<double>(k));
            EXPECT_EQ(df1, rdf1);
            EXPECT_EQ(df2, rdf2);
        }
    }
}

// The products are taken in tiles of panels and groups on the worker
// threads, and with many observations in runs of observations, columns and
// panels that stay in cache; every sum is still the plain sum over the
// observations in increasing order, at every register width, over all
// observations and over a selection, for any number of threads.
TEST_F(PermuFTestKernels, ProductsInTilesAndRunsAreThePlainSums)
{
    struct Case {
        long n, N, c;
        std::size_t threads;
    };
    const Case cases[] = {
        // More observations than a panel of any width keeps in cache whole,
        // and more columns and responses than one run of groups and of
        // panels of the 128- and 256-bit kernels.
        {2900, 210, 64, 1},
        // Few observations: runs of panels that share the cache, tiles of
        // panels by groups that fill no run exactly, on several threads.
        {301, 450, 101, 1},
        {301, 450, 101, 3},
        {301, 450, 101, 7},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.n);
        SCOPED_TRACE(cs.threads);
        WorkerPool::SetThreads(cs.threads);
        const Problem p = make(cs.n, cs.N, cs.c, 5);
        std::vector<double> r;
        {
            Hend3_ST fit;
            fit.PushBackY(p.y);
            fit.Init();
            fit.PushBackX(p.X);
            fit.PushBackX(p.K);
            fit.EstResidue(p.y.data(), r);
        }
        const std::size_t n = static_cast<std::size_t>(p.n);
        auto response = [&](std::size_t i, std::size_t j) {
            return i == 0 ? r[j] : r[static_cast<std::size_t>(p.seqs[i - 1][j])];
        };
        // Every third observation selected; the columns over the selection.
        std::vector<long> sel;
        for (long j = 0; j < p.n; j += 3) sel.push_back(j);
        Matrix packed(p.cols.size(), std::vector<double>(sel.size()));
        for (std::size_t c = 0; c < p.cols.size(); ++c)
            for (std::size_t q = 0; q < sel.size(); ++q) packed[c][q] = p.cols[c][sel[q]];

        for (int width = 0; width <= 2; ++width) {
            PermuFTest::LimitKernel(width);
            PermuFTest test;
            test.Prepare(p.y, {&p.X, &p.K}, p.seqs);
            const std::size_t M = static_cast<std::size_t>(test.RespNum());
            // The selection given as columns over it, or taken from the
            // whole columns.
            for (int road : {0, 1, 2}) {
                const bool selected = road > 0, whole = road == 2;
                const Matrix& cols = selected && !whole ? packed : p.cols;
                test.SelectObs(selected ? sel : std::vector<long>{});
                std::vector<const double*> ptr;
                for (const auto& c : cols) ptr.push_back(c.data());
                std::vector<double> prods(ptr.size() * test.Stride());
                test.Products(ptr.data(), ptr.size(), prods.data(), whole);
                long wrong = 0;
                for (std::size_t c = 0; c < cols.size(); ++c)
                    for (std::size_t i = 0; i < M; ++i) {
                        double s = 0.0;
                        if (selected)
                            for (std::size_t q = 0; q < sel.size(); ++q)
                                s += packed[c][q] * response(i, static_cast<std::size_t>(sel[q]));
                        else
                            for (std::size_t j = 0; j < n; ++j) s += cols[c][j] * response(i, j);
                        if (prods[c * test.Stride() + i] != s) ++wrong;
                    }
                EXPECT_EQ(wrong, 0) << "width " << width << ", road " << road;
            }
        }
    }
    WorkerPool::SetThreads(0);
}

// The scan form keeps the observed F and raises the permutation maxima
// exactly as the F of every response would, also when an F equals the
// running maximum or lies a rounding error away from it.
TEST(PermuFTest, MaximaOfTheScanFormAreThoseOfAllFValues)
{
    const Problem p = make(31, 200, 40, 21);
    PermuFTest test;
    test.Prepare(p.y, {&p.X}, p.seqs);
    const std::vector<const double*> ptr = column_ptrs(p);
    const std::vector<double> prods = products_of(test, ptr);
    std::vector<double> expect(200, 0.0), got(200, 0.0), F(201);
    Matrix QtQ;
    for (std::size_t b = 0; b + 1 < p.cols.size(); ++b) {
        // Blocks of one to eight columns (the widths have kernels of their
        // own); every fourth block repeats the block before it, so that its
        // F values meet maxima they set themselves.
        const std::size_t k = b % 4 == 3 ? 1 + (b - 1) % 8 : 1 + b % 8;
        const std::size_t first = b % 4 == 3 ? b - 1 : b;
        std::vector<const double*> qc, qp;
        for (std::size_t l = 0; l < k && first + l < p.cols.size(); ++l) {
            qc.push_back(ptr[first + l]);
            qp.push_back(prods.data() + (first + l) * test.Stride());
        }
        PermuFTest::CrossProducts(qc.data(), qc.size(), p.n, QtQ);
        test.BlockF(qp.data(), qp.size(), QtQ, F.data());
        for (std::size_t j = 0; j < 200; ++j) expect[j] = std::max(expect[j], F[j + 1]);
        PermuFTest::CrossProducts(qc.data(), qc.size(), p.n, QtQ);
        double F0 = -1.0;
        test.BlockMaxF(qp.data(), qp.size(), QtQ, F0, got);
        EXPECT_EQ(F0, F[0]);
        ASSERT_EQ(got, expect) << "block " << b;
    }
    std::vector<double> wrong(3);
    EXPECT_THROW(test.BlockMaxF(std::vector<const double*>{prods.data()}.data(), 1, QtQ, F[0], wrong),
                 const char*);
}

// The quadratic forms of the maxima run four responses a lane each, in
// runs of 32 and of four, then one by one, and are bitwise those of the
// scalar form at every register width: numbers of permutations that leave
// partial vectors, blocks of one to nine columns and one wider than the
// vector kernels lay out (33 columns).
TEST_F(PermuFTestKernels, MaximaAtEveryWidthAndPartialVector)
{
    const int widest = PermuFTest::KernelInUse();
    for (long N : {35L, 203L}) {
        const Problem p = make(97, N, 40, 5 + static_cast<unsigned>(N));
        for (int width = 0; width <= widest; ++width) {
            SCOPED_TRACE(testing::Message() << N << " permutations, kernel " << width);
            PermuFTest::LimitKernel(width);
            PermuFTest test;
            test.Prepare(p.y, {&p.X}, p.seqs);
            const std::vector<const double*> ptr = column_ptrs(p);
            const std::vector<double> prods = products_of(test, ptr);
            const std::size_t M = static_cast<std::size_t>(N);
            std::vector<double> expect(M, 0.0), got(M, 0.0), F(M + 1);
            Matrix QtQ;
            for (std::size_t k : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 33u, 4u}) {
                std::vector<const double*> qc(ptr.begin(), ptr.begin() + static_cast<long>(k));
                std::vector<const double*> qp;
                for (std::size_t l = 0; l < k; ++l) qp.push_back(prods.data() + l * test.Stride());
                PermuFTest::CrossProducts(qc.data(), k, p.n, QtQ);
                test.BlockF(qp.data(), k, QtQ, F.data());
                for (std::size_t j = 0; j < M; ++j) expect[j] = std::max(expect[j], F[j + 1]);
                PermuFTest::CrossProducts(qc.data(), k, p.n, QtQ);
                double F0 = -1.0;
                test.BlockMaxF(qp.data(), k, QtQ, F0, got);
                EXPECT_EQ(F0, F[0]) << k;
                ASSERT_EQ(got, expect) << "block of " << k;
            }
        }
    }
}

// The cross-products of a block are plain sums in increasing order, taken
// up to eight side by side: bit for bit those of one sum at a time, for
// blocks narrower and wider than eight columns.
TEST(PermuFTest, CrossProductsAreThePlainSums)
{
    const Problem p = make(203, 1, 19, 29);
    const std::vector<const double*> ptr = column_ptrs(p);
    Matrix QtQ(3, std::vector<double>(5, 7.0));   // a shape to be replaced
    for (std::size_t k : {1u, 2u, 7u, 8u, 9u, 17u, 19u}) {
        PermuFTest::CrossProducts(ptr.data(), k, p.n, QtQ);
        ASSERT_EQ(QtQ.size(), k);
        long wrong = 0;
        for (std::size_t i = 0; i < k; ++i) {
            ASSERT_EQ(QtQ[i].size(), k);
            for (std::size_t l = 0; l < k; ++l) {
                double s = 0.0;
                for (long j = 0; j < p.n; ++j) s += p.cols[i][j] * p.cols[l][j];
                if (QtQ[i][l] != s) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "block of " << k;
    }
}

// A batch of blocks: cross-products, inverses and observed F block by
// block, the permutation maxima split among the threads (many blocks: runs
// of blocks fitted and raised by one task each; few: runs of permutations by
// runs of blocks once all are fitted); the maxima are those of every F
// value, from maxima already raised, for any number of threads.
TEST(PermuFTest, BatchMaximaAreThoseOfAllFValuesOnAnyThreads)
{
    const Problem p = make(120, 700, 48, 23);
    const std::vector<const double*> ptr = column_ptrs(p);
    for (std::size_t threads : {1u, 3u, 7u, 15u}) {
        SCOPED_TRACE(threads);
        WorkerPool::SetThreads(threads);
        PermuFTest test;
        test.Prepare(p.y, {&p.X}, p.seqs);
        const std::vector<double> prods = products_of(test, ptr);
        std::vector<double> expect(700, 0.0), got(700, 0.0), F(701);
        for (int pass = 0; pass < 2; ++pass) {
            // Many blocks of one to eight columns at shifting offsets, then
            // a few of eight that meet the maxima of the first pass.
            const std::size_t count = pass == 0 ? 37 : 9;
            std::vector<std::vector<const double*>> qc(count), qp(count);
            std::vector<Matrix> QtQ(count);
            std::vector<PermuFTest::Block> blocks(count);
            std::vector<PermuFTest::BlockResult> results(count);
            std::vector<double> F0(count);
            for (std::size_t b = 0; b < count; ++b) {
                const std::size_t k = pass == 0 ? 1 + b % 8 : 8;
                const std::size_t first = (3 * b + pass) % (p.cols.size() - 8);
                for (std::size_t l = 0; l < k; ++l) {
                    qc[b].push_back(ptr[first + l]);
                    qp[b].push_back(prods.data() + (first + l) * test.Stride());
                }
                Matrix Q;
                PermuFTest::CrossProducts(qc[b].data(), k, p.n, Q);
                test.BlockF(qp[b].data(), k, Q, F.data());
                F0[b] = F[0];
                for (std::size_t j = 0; j < 700; ++j) expect[j] = std::max(expect[j], F[j + 1]);
                blocks[b] = {qp[b].data(), k, &QtQ[b], qc[b].data(), p.n};
            }
            test.BlocksMaxF(blocks.data(), count, results.data(), got);
            for (std::size_t b = 0; b < count; ++b) {
                EXPECT_EQ(results[b].F0, F0[b]) << "block " << b;
                EXPECT_TRUE(results[b].made);
                EXPECT_EQ(results[b].df_x, static_cast<double>(blocks[b].k));
            }
            ASSERT_EQ(got, expect) << "pass " << pass;
        }
    }
    WorkerPool::SetThreads(0);
}

TEST(PermuFTest, DegenerateBlocksGiveZero)
{
    const Problem p = make(20, 5, 1, 3);
    PermuFTest test;
    test.Prepare(p.y, {&p.X}, p.seqs);
    std::vector<double> zero(20, 0.0);
    std::vector<const double*> qc = {zero.data()};
    std::vector<double> prods(test.Stride());
    test.Products(qc.data(), 1, prods.data());
    Matrix QtQ;
    PermuFTest::CrossProducts(qc.data(), 1, 20, QtQ);
    std::vector<double> F(6, -1.0);
    EXPECT_FALSE(test.BlockF(std::vector<const double*>{prods.data()}.data(), 1, QtQ, F.data()));
    for (double f : F) EXPECT_EQ(f, 0.0);

    // Two equal columns add rank 1, not 2.
    std::vector<const double*> two = {p.cols[0].data(), p.cols[0].data()};
    std::vector<double> pr(2 * test.Stride());
    test.Products(two.data(), 2, pr.data());
    PermuFTest::CrossProducts(two.data(), 2, 20, QtQ);
    std::vector<const double*> tp = {pr.data(), pr.data() + test.Stride()};
    EXPECT_TRUE(test.BlockF(tp.data(), 2, QtQ, F.data()));
    double df1 = 0, df2 = 0;
    test.DF(df1, df2);
    EXPECT_EQ(df1, 1.0);
    EXPECT_EQ(df2, 19.0);
}

TEST(PermuFTest, RefusesBadInput)
{
    const Problem p = make(10, 2, 1, 5);
    PermuFTest test;
    std::vector<const double*> qc = {p.cols[0].data()};
    std::vector<double> out(64);
    EXPECT_THROW(test.Products(qc.data(), 1, out.data()), const char*);
    EXPECT_THROW(test.Prepare({}, {&p.X}, p.seqs), const char*);
    std::vector<std::vector<long>> short_seq = {{0, 1, 2}};
    EXPECT_THROW(test.Prepare(p.y, {&p.X}, short_seq), const char*);
    std::vector<std::vector<long>> bad_seq = {std::vector<long>(10, 12)};
    EXPECT_THROW(test.Prepare(p.y, {&p.X}, bad_seq), const char*);
}

}  // namespace
