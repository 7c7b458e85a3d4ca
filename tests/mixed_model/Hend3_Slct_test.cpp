// Stepwise model selection of Hend3_ST.
#include "mixed_model/Hend3_ST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"

namespace {

// Column i of the 16 x 16 Sylvester-Hadamard matrix: orthogonal +-1
// columns, column 0 all ones.
std::vector<double> hadamard(int i)
{
    std::vector<double> c(16);
    for (int j = 0; j < 16; ++j) c[j] = (__builtin_popcount(i & j) % 2) ? -1.0 : 1.0;
    return c;
}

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

// y = 10 + 6 h1 + 0 h2 + 3 h3 + 6 h4 + 1.5 h5 + 0 h6 + noise on h7 .. h15
// (coefficients +-1, error SS 144).  Candidates: h1 .. h6 as blocks 0 .. 5.
struct Orthogonal {
    std::vector<double> y = std::vector<double>(16, 0.0);
    std::vector<Matrix> cand;
    Orthogonal()
    {
        const double beta[7] = {10, 6, 0, 3, 6, 1.5, 0};
        for (int i = 0; i <= 6; ++i) {
            const auto h = hadamard(i);
            for (int j = 0; j < 16; ++j) y[j] += beta[i] * h[j];
        }
        for (int i = 7; i < 16; ++i) {
            const auto h = hadamard(i);
            for (int j = 0; j < 16; ++j) y[j] += (i % 2 ? 1.0 : -1.0) * h[j];
        }
        for (int i = 1; i <= 6; ++i) cand.push_back(Matrix{hadamard(i)});
    }
    std::unique_ptr<Hend3_ST> make() const
    {
        auto h = std::make_unique<Hend3_ST>();
        h->PushBackY(y);
        h->Init();
        h->PushBackX(hadamard(0));
        return h;
    }
};

// The selection steps as stated, through the public push / prepare / test
// operations: the reference the cached selection must agree with.
class RefSelection {
public:
    RefSelection(Hend3_ST& h, const std::vector<Matrix>& c) : _h(h), _c(c) {}

    bool entry(std::vector<long>& sel, std::vector<long>& pool, double SL, bool fdr)
    {
        if (pool.empty()) return false;
        for (long s : sel) _h.PushBackX(_c[s]);
        _h.PrepareF_Test();
        std::vector<double> p;
        for (long c : pool) {
            double F = 0;
            p.push_back(_h.F_Test(_c[c], F, true));
        }
        _h.PopBackX(static_cast<long>(sel.size()));
        const double t = fdr ? StatFunc::ControlFDR(p, SL, true) : SL;
        const std::size_t best = std::min_element(p.begin(), p.end()) - p.begin();
        if (!(p[best] < t)) return false;
        sel.push_back(pool[best]);
        pool.erase(pool.begin() + best);
        return true;
    }

    bool stay(std::vector<long>& sel, std::vector<long>& out, double SL, bool fdr)
    {
        if (sel.empty()) return false;
        std::vector<double> p;
        for (std::size_t i = 0; i < sel.size(); ++i) {
            for (std::size_t l = 0; l < sel.size(); ++l)
                if (l != i) _h.PushBackX(_c[sel[l]]);
            _h.PrepareF_Test();
            double F = 0;
            p.push_back(_h.F_Test(_c[sel[i]], F, true));
            _h.PopBackX(static_cast<long>(sel.size()) - 1);
        }
        const double t = fdr ? StatFunc::ControlFDR(p, SL, true) : SL;
        const std::size_t worst = std::max_element(p.begin(), p.end()) - p.begin();
        if (!(p[worst] >= t)) return false;
        out.push_back(sel[worst]);
        sel.erase(sel.begin() + worst);
        ++removals;
        return true;
    }

    std::vector<long> run(long method, double SL_in, double SL_out, bool fdr)
    {
        std::vector<long> all;
        for (std::size_t i = 0; i < _c.size(); ++i) all.push_back(static_cast<long>(i));
        std::vector<long> sel, pool = all, out;
        if (method == 0) {
            while (!pool.empty() && entry(sel, pool, SL_in, fdr)) {
            }
            return sel;
        }
        if (method == 1) {
            sel = all;
            while (!sel.empty() && stay(sel, out, SL_out, fdr)) {
            }
            return sel;
        }
        std::vector<std::vector<long>> history;
        while (!pool.empty()) {
            if (!entry(sel, pool, SL_in, fdr)) break;
            if (std::find(history.begin(), history.end(), sel) != history.end()) {
                ++history_stops;
                break;
            }
            history.push_back(sel);
            while (stay(sel, pool, SL_out, fdr)) {
            }
        }
        return sel;
    }

    long removals = 0;
    long history_stops = 0;

private:
    Hend3_ST& _h;
    const std::vector<Matrix>& _c;
};

}  // namespace

// Orthogonal blocks: each block's sum of squares is 16 beta^2 whatever else
// is fitted, so the P order is the order of |beta|.  By hand: h1 and h4 tie
// (F = 8.96 on 1 and 14 df, P about 0.0097) and the earlier, h1, enters
// first; then h4 (F = 23.1), then h3 (F = 9.6 on 1 and 12 df, P about
// 0.009); h5 (F = 2.75 on 1 and 11 df, P about 0.125) stays out at 0.05.
TEST(Hend3_ST_ModelSlct, OrthogonalBlocksFollowTheHandComputedOrder)
{
    const Orthogonal o;
    auto hp = o.make();
    Hend3_ST& h = *hp;
    EXPECT_EQ(h.ModelSlct(o.cand, 0.05, 0.05, 0, false), (std::vector<long>{0, 3, 2}));
    EXPECT_EQ(h.ModelSlct(o.cand, 0.05, 0.05, 2, false), (std::vector<long>{0, 3, 2}));
    // Backward: h2 and h6 have no effect (P 1) and leave first, then h5;
    // what stays is listed in index order.
    EXPECT_EQ(h.ModelSlct(o.cand, 0.05, 0.05, 1, false), (std::vector<long>{0, 2, 3}));
    // At the level 0.2 h5 (P about 0.125) enters as well.
    EXPECT_EQ(h.Forward(o.cand, 0.2, false), (std::vector<long>{0, 3, 2, 4}));
    // Backward with every P below the level keeps everything.
    Orthogonal strong;
    strong.cand.erase(strong.cand.begin() + 5);  // h6
    strong.cand.erase(strong.cand.begin() + 1);  // h2
    strong.cand.erase(strong.cand.begin() + 3);  // h5
    auto sp = strong.make();
    Hend3_ST& s = *sp;
    EXPECT_EQ(s.Backward(strong.cand, 0.05, false), (std::vector<long>{0, 1, 2}));
}

// Ties: two copies of a block have equal P; in an entry step the earlier in
// the pool enters, in a stay step the earlier in the selected list leaves.
TEST(Hend3_ST_ModelSlct, TiesGoToTheEarlierPosition)
{
    const Orthogonal o;
    auto hp = o.make();
    Hend3_ST& h = *hp;
    const std::vector<Matrix> cand = {o.cand[2], o.cand[0], o.cand[0], o.cand[3]};

    // Blocks 1, 2 (copies of h1) and 3 (h4) share the smallest P.
    std::vector<long> sel, pool = {0, 2, 1, 3};
    ASSERT_TRUE(h.SlctEntry(cand, sel, pool, 0.05, false));
    EXPECT_EQ(sel, (std::vector<long>{2}));
    EXPECT_EQ(pool, (std::vector<long>{0, 1, 3}));

    // Each copy given the other adds no rank: both P are 1, the first goes.
    std::vector<long> in = {3, 1, 2}, out = {7};
    ASSERT_TRUE(h.SlctStay(cand, in, out, 0.05, false));
    EXPECT_EQ(in, (std::vector<long>{3, 2}));
    EXPECT_EQ(out, (std::vector<long>{7, 1}));
    // The survivors are all significant: nothing leaves.
    EXPECT_FALSE(h.SlctStay(cand, in, out, 0.05, false));
    EXPECT_EQ(in, (std::vector<long>{3, 2}));
}

TEST(Hend3_ST_ModelSlct, EmptyAndHopelessCandidateLists)
{
    const Orthogonal o;
    auto hp = o.make();
    Hend3_ST& h = *hp;
    for (long method : {0L, 1L, 2L})
        EXPECT_TRUE(h.ModelSlct({}, 0.05, 0.05, method, true).empty());
    // No P below the entry level.
    const std::vector<Matrix> weak = {o.cand[1], o.cand[4], o.cand[5]};
    EXPECT_TRUE(h.ModelSlct(weak, 0.01, 0.01, 0, false).empty());
    EXPECT_TRUE(h.ModelSlct(weak, 0.01, 0.01, 2, false).empty());
    std::vector<long> sel, pool;
    EXPECT_FALSE(h.SlctEntry(weak, sel, pool, 0.05, false));
    EXPECT_FALSE(h.SlctStay(weak, sel, pool, 0.05, false));
}

// The selection leaves the background and the prepared values as they were.
TEST(Hend3_ST_ModelSlct, BackgroundIsTheSameAfterwards)
{
    const Orthogonal o;
    auto hp = o.make();
    Hend3_ST& h = *hp;
    h.PushBackX(Matrix{hadamard(9), hadamard(10)});
    h.PrepareF_Test();
    double F0 = 0;
    const double P0 = h.F_Test(o.cand[0], F0, true);
    for (long method : {0L, 1L, 2L}) {
        h.ModelSlct(o.cand, 0.05, 0.05, method, method == 2);
        EXPECT_EQ(h.BlockNum(), 2);
        EXPECT_EQ(h.ColNum(), 3);
        double F = 0;
        EXPECT_EQ(h.F_Test(o.cand[0], F, true), P0);
        EXPECT_EQ(F, F0);
    }
}

// On designs with correlated blocks of one to three columns, every method,
// with and without the false-discovery rule, gives exactly what the steps
// give when performed through push, prepare and test, on one thread and on
// three.
TEST(Hend3_ST_ModelSlct, AgreesWithTheStepsThroughPushAndTest)
{
    long removals = 0, history_stops = 0, runs = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> nd(0.0, 1.0);
        const std::size_t n = 40;
        const std::size_t nc = 10;
        Matrix base(4, std::vector<double>(n));
        for (auto& c : base)
            for (auto& v : c) v = nd(rng);
        std::vector<Matrix> cand(nc);
        std::vector<double> y(n);
        for (std::size_t b = 0; b < nc; ++b) {
            const std::size_t q = 1 + rng() % 3;
            for (std::size_t t = 0; t < q; ++t) {
                std::vector<double> col(n);
                // Shared components make the blocks correlated.
                const double w = 0.3 + 0.7 * (rng() % 100) / 100.0;
                for (std::size_t j = 0; j < n; ++j)
                    col[j] = w * base[(b + t) % 4][j] + nd(rng);
                cand[b].push_back(col);
            }
        }
        for (std::size_t j = 0; j < n; ++j)
            y[j] = 1.0 + 0.8 * base[0][j] - 0.6 * base[2][j] + 0.5 * cand[seed % nc][0][j] +
                   nd(rng);
        // Environment-like background: the mean and two indicator columns.
        std::vector<double> e1(n), e2(n);
        for (std::size_t j = 0; j < n; ++j) {
            e1[j] = j % 3 == 1;
            e2[j] = j % 3 == 2;
        }
        for (long method : {0L, 1L, 2L})
            for (bool fdr : {false, true}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " method " << method
                                                << " fdr " << fdr);
                Hend3_ST h;
                h.PushBackY(y);
                h.Init();
                h.PushBackX(std::vector<double>(n, 1.0));
                h.PushBackX(Matrix{e1, e2});
                RefSelection ref(h, cand);
                const double SL_in = fdr ? 0.1 : 0.05, SL_out = fdr ? 0.1 : 0.1;
                const std::vector<long> expect = ref.run(method, SL_in, SL_out, fdr);
                // The fits of a step go to the worker threads when there
                // are several: the same selection for any thread count.
                for (std::size_t threads : {1u, 3u}) {
                    WorkerPool::SetThreads(threads);
                    EXPECT_EQ(h.ModelSlct(cand, SL_in, SL_out, method, fdr), expect)
                        << threads << " threads";
                }
                WorkerPool::SetThreads(0);
                removals += ref.removals;
                history_stops += ref.history_stops;
                ++runs;
            }
    }
    // The designs exercise the stay steps and the stop on a repeated
    // selected list, not only the entries.
    EXPECT_GT(removals, runs / 4);
    EXPECT_GT(history_stops, 0);
}

TEST(Hend3_ST_ModelSlct, RefusesBadMethodsBlocksAndIndexes)
{
    const Orthogonal o;
    auto hp = o.make();
    Hend3_ST& h = *hp;
    EXPECT_EQ(thrown_text([&] { h.ModelSlct(o.cand, 0.05, 0.05, 3, false); }),
              "Illegal method Option! Hend3_ST::ModelSlct");
    EXPECT_EQ(thrown_text([&] { h.ModelSlct(o.cand, 0.05, 0.05, -1, false); }),
              "Illegal method Option! Hend3_ST::ModelSlct");
    std::vector<Matrix> bad = o.cand;
    bad[1].clear();
    EXPECT_EQ(thrown_text([&] { h.ModelSlct(bad, 0.05, 0.05, 2, false); }),
              "Candidate block 1 holds no column! Hend3_ST::ModelSlct");
    bad[1] = Matrix{std::vector<double>(15, 1.0)};
    EXPECT_EQ(thrown_text([&] { h.Stepwise(bad, 0.05, 0.05, false); }),
              "Column 1 of candidate block 1 holds 15 values, but the response holds 16! "
              "Hend3_ST::Stepwise");
    std::vector<long> sel = {0}, pool = {6};
    EXPECT_EQ(thrown_text([&] { h.SlctEntry(o.cand, sel, pool, 0.05, false); }),
              "The candidate index 6 lies outside 0 .. 5! Hend3_ST::SlctEntry");
    EXPECT_EQ(h.BlockNum(), 1);
}
