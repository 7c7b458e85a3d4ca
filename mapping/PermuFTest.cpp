#include "mapping/PermuFTest.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/CommFunc.h"
#include "foundation/MulAddCount.h"
#include "foundation/WorkerPool.h"
#include "mixed_model/Hend3_ST.h"

namespace {

// Vectors of doubles handled lane by lane: every lane's sum is the plain sum
// over the observations in increasing order, whatever the width.
typedef double v2d __attribute__((vector_size(16)));
#if defined(__GNUC__) && defined(__x86_64__)
#define PERMU_FTEST_X86 1
#include <immintrin.h>
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
#endif

// v := s in every lane (a reference, not a return value: vector returns
// would depend on the target's calling convention).
template <typename V, std::size_t W>
inline __attribute__((always_inline)) void bcast(V& v, double s)
{
    double lanes[W];
#pragma GCC unroll 8
    for (std::size_t l = 0; l < W; ++l) lanes[l] = s;
    std::memcpy(&v, lanes, sizeof v);
}

// out[c * stride + r] (+)= sum over j0 <= j < j1 of packed[j * CB + c] *
// panel[j * W * NV + r] for the cnt columns of one packed group against the
// W * NV responses of one panel, the CB * NV accumulators held in registers
// through the pass.  From j0 = 0 the sums start at 0; later passes go on
// from the sums the earlier ones stored, so every sum is the plain sum over
// j in increasing order however the observations are split.  The lanes of
// the columns past cnt (zero columns that fill the group) are not stored.
//
// With an index list, observation j of the packed columns is observation
// idx[j] of the panel (the selected observations).
template <typename V, std::size_t W, std::size_t NV, std::size_t CB>
inline __attribute__((always_inline)) void micro(const double* panel, const long* idx,
                                                 const double* packed, std::size_t j0,
                                                 std::size_t j1, std::size_t cnt, double* out,
                                                 std::size_t stride)
{
    V acc[CB][NV];
    if (j0 == 0) {
#pragma GCC unroll 16
        for (std::size_t c = 0; c < CB; ++c)
#pragma GCC unroll 16
            for (std::size_t v = 0; v < NV; ++v) bcast<V, W>(acc[c][v], 0.0);
    } else {
#pragma GCC unroll 16
        for (std::size_t c = 0; c < CB; ++c)
#pragma GCC unroll 16
            for (std::size_t v = 0; v < NV; ++v) {
                if (c < cnt)
                    std::memcpy(&acc[c][v], out + c * stride + v * W, sizeof(V));
                else
                    bcast<V, W>(acc[c][v], 0.0);
            }
    }
    for (std::size_t j = j0; j < j1; ++j) {
        V r[NV];
#pragma GCC unroll 16
        for (std::size_t v = 0; v < NV; ++v)
            std::memcpy(&r[v], panel + ((idx ? static_cast<std::size_t>(idx[j]) : j) * NV + v) * W,
                        sizeof(V));
        // The column value as a scalar operand: broadcast straight from
        // memory (a broadcast built from lanes becomes a cross-lane shuffle
        // on the multiplier's ports).
#pragma GCC unroll 16
        for (std::size_t c = 0; c < CB; ++c) {
            const double q = packed[j * CB + c];
#pragma GCC unroll 16
            for (std::size_t v = 0; v < NV; ++v) acc[c][v] += q * r[v];
        }
    }
#pragma GCC unroll 16
    for (std::size_t c = 0; c < CB; ++c)
        if (c < cnt)
#pragma GCC unroll 16
            for (std::size_t v = 0; v < NV; ++v)
                std::memcpy(out + c * stride + v * W, &acc[c][v], sizeof(V));
}

// The panels of a run that the products take together (few observations):
// they stay in the second-level cache while one packed group after another,
// held in the first-level cache, is run over them.
constexpr std::size_t kPanelRunBytes = 256 * 1024;

// The products of the groups g_lo .. g_hi - 1 of the batch with the panels
// p0 .. p1 - 1.  While a panel over all the observations fits the
// second-level cache with room to spare, the panels are taken in runs that
// fit it together (kPanelRunBytes) and the groups outer within a run: a
// run's panels are read from memory once and every group once per run, so
// that the threads that share the last-level cache do not stream every
// group once per panel.  Beyond
// that (many observations, wide registers) the loops are blocked so that
// their data stay in cache however many observations and columns there
// are: the columns in runs of groups and the panels in runs whose sums fit
// the second-level cache together with the runs' columns over a run of
// observations; the observations in runs whose rows of one panel fit the
// first-level cache, in increasing order for every sum.  A panel's rows of
// one run are read once and reused by every group of the run of columns.
template <typename V, std::size_t W, std::size_t NV, std::size_t CB>
inline __attribute__((always_inline)) void products(const double* R, std::size_t p0,
                                                    std::size_t p1, std::size_t g_lo,
                                                    std::size_t g_hi, std::size_t rows,
                                                    const long* idx, std::size_t n,
                                                    const double* packed, std::size_t ncols,
                                                    double* out, std::size_t stride)
{
    constexpr std::size_t P = W * NV;
    // A panel's rows of a run of observations: 16 KB; a run of groups over
    // them: at most 128 KB; the sums of a run of panels with a run of
    // groups: at most 96 KB.
    constexpr std::size_t ObsRun = 2048 / P;
    constexpr std::size_t GroupRun = (128 * 1024 / 8) / (CB * ObsRun);
    constexpr std::size_t PanelRun = std::max<std::size_t>(1, (96 * 1024 / 8) / (GroupRun * CB * P));
    if (n * P * sizeof(double) <= 128 * 1024) {
        const std::size_t run = std::max<std::size_t>(1, kPanelRunBytes / (n * P * sizeof(double)));
        for (std::size_t q0 = p0; q0 < p1; q0 += run) {
            const std::size_t q1 = std::min(p1, q0 + run);
            for (std::size_t g = g_lo; g < g_hi; ++g) {
                const std::size_t cnt = std::min(CB, ncols - g * CB);
                for (std::size_t p = q0; p < q1; ++p) {
                    const double* panel = R + p * rows * P;
                    double* o = out + g * CB * stride + p * P;
                    if (idx != nullptr)
                        micro<V, W, NV, CB>(panel, idx, packed + g * n * CB, 0, n, cnt, o, stride);
                    else
                        micro<V, W, NV, CB>(panel, nullptr, packed + g * n * CB, 0, n, cnt, o,
                                            stride);
                }
            }
        }
        return;
    }
    for (std::size_t g0 = g_lo; g0 < g_hi; g0 += GroupRun) {
        const std::size_t g1 = std::min(g_hi, g0 + GroupRun);
        for (std::size_t q0 = p0; q0 < p1; q0 += PanelRun) {
            const std::size_t q1 = std::min(p1, q0 + PanelRun);
            for (std::size_t j0 = 0; j0 < n; j0 += ObsRun) {
                const std::size_t j1 = std::min(n, j0 + ObsRun);
                for (std::size_t p = q0; p < q1; ++p) {
                    const double* panel = R + p * rows * P;
                    for (std::size_t g = g0; g < g1; ++g) {
                        const std::size_t cnt = std::min(CB, ncols - g * CB);
                        double* o = out + g * CB * stride + p * P;
                        if (idx != nullptr)
                            micro<V, W, NV, CB>(panel, idx, packed + g * n * CB, j0, j1, cnt, o,
                                                stride);
                        else
                            micro<V, W, NV, CB>(panel, nullptr, packed + g * n * CB, j0, j1, cnt,
                                                o, stride);
                    }
                }
            }
        }
    }
}

// Kernel shapes (register width, vectors per panel, columns per group).
//
// A kernel takes the panels p0 .. p1 - 1; the panels of one batch are split
// among the worker threads (each panel's sums are the same whichever thread
// takes it).
struct Shape {
    std::size_t panel;   // responses per panel
    std::size_t group;   // columns per group
};
constexpr Shape kShapes[3] = {{2 * 3, 4}, {4 * 2, 6}, {8 * 3, 8}};

void products_128(const double* R, std::size_t p0, std::size_t p1, std::size_t g0,
    std::size_t g1, std::size_t rows,
    const long* idx, std::size_t n, const double* packed, std::size_t ncols, double* out,
    std::size_t stride)
{
    products<v2d, 2, 3, 4>(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, stride);
}

#ifdef PERMU_FTEST_X86
__attribute__((target("avx2"))) void products_256(const double* R, std::size_t p0, std::size_t p1, std::size_t g0,
    std::size_t g1, std::size_t rows,
    const long* idx, std::size_t n, const double* packed, std::size_t ncols, double* out,
    std::size_t stride)
{
    products<v4d, 4, 2, 6>(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, stride);
}

__attribute__((target("avx512f"))) void products_512(const double* R, std::size_t p0, std::size_t p1, std::size_t g0,
    std::size_t g1, std::size_t rows,
    const long* idx, std::size_t n, const double* packed, std::size_t ncols, double* out,
    std::size_t stride)
{
    products<v8d, 8, 3, 8>(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, stride);
}
#endif

int widest_available()
{
#ifdef PERMU_FTEST_X86
    static const int w = __builtin_cpu_supports("avx512f") ? 2
                         : __builtin_cpu_supports("avx2")  ? 1
                                                           : 0;
    return w;
#else
    return 0;
#endif
}

int g_kernel_limit = 2;

// Batches of fewer multiply-adds than this run on the calling thread; larger
// ones are split into at most this many runs of panels (or of responses):
// enough that the threads finish their shares close together.
constexpr std::size_t kParallelWork = 1u << 18;
constexpr std::size_t kPanelTasks = 256;
// Responses whose quadratic forms are computed together.
constexpr std::size_t kSsmChunk = 64;
// The widest inverse the vector kernels lay out flat (32 columns).
constexpr std::size_t kSsmFlat = 1024;
// F lies below a maximum m whenever |ssm| df_e < m df_x |sst - ssm| kBelow
// (see BlocksMaxF).
constexpr double kBelow = 1.0 - 1e-9;

// The F value of the permutation test from the model sum of squares of the
// block, with its degenerate mean squares (0 or beyond 1e28) giving 0.
inline double F_from_SS(double ssm, double sst, double df_x, double df_e)
{
    const double eps = CommFunc::DoubleErr;
    const double ms_x = std::fabs(ssm - 0.0) / df_x;
    const double ms_e = std::fabs(sst - ssm) / df_e;
    const bool zero = std::fabs(ms_x) < eps || std::fabs(ms_x) > 1e28 || std::fabs(ms_e) < eps ||
                      std::fabs(ms_e) > 1e28;
    return zero ? 0.0 : ms_x / ms_e;
}

bool df_degenerate(double df_x, double df_e)
{
    return CommFunc::FloatEqual(df_x, 0.0) || CommFunc::Abs(df_x) > 1e28 ||
           CommFunc::FloatEqual(df_e, 0.0) || CommFunc::Abs(df_e) > 1e28;
}

}  // namespace

void PermuFTest::LimitKernel(int widest)
{
    g_kernel_limit = widest;
}

int PermuFTest::KernelInUse()
{
    return std::max(0, std::min(g_kernel_limit, widest_available()));
}

PermuFTest::PermuFTest()
    : _n(0), _resp_num(0), _panel(0), _panel_num(0), _stride(0), _kernel(0), _n_sel(0),
      _df_x(0.0), _df_e(0.0)
{
}

void PermuFTest::Prepare(const std::vector<double>& y, const std::vector<const Matrix*>& background,
                         const std::vector<std::vector<long>>& seqs)
{
    if (y.empty()) throw "Y is a empty vector! PermuFTest::Prepare";
    const long n = static_cast<long>(y.size());
    // The residual of the trait on the background, by the fitting-constants
    // object itself, so that it is the very residual of the permutation test.
    std::vector<double> r;
    {
        Hend3_ST fit;
        fit.PushBackY(y);
        fit.Init();
        for (const Matrix* block : background)
            if (block != nullptr) fit.PushBackX(*block);
        fit.EstResidue(y.data(), r);
    }
    for (const auto& s : seqs) {
        if (static_cast<long>(s.size()) != n)
            throw "A permutation list does not hold one index per observation! "
                  "PermuFTest::Prepare";
        for (long j = 0; j < n; ++j)
            if (s[j] < 0 || s[j] >= n)
                throw "A permutation list holds an index outside the observations! "
                      "PermuFTest::Prepare";
    }

    _n = n;
    _kernel = KernelInUse();
    _panel = kShapes[_kernel].panel;
    _resp_num = static_cast<long>(seqs.size()) + 1;
    _panel_num = (static_cast<std::size_t>(_resp_num) + _panel - 1) / _panel;
    _stride = _panel_num * _panel;
    const std::size_t un = static_cast<std::size_t>(n);
    _R.assign(_panel_num * un * _panel, 0.0);
    _SST.assign(static_cast<std::size_t>(_resp_num), 0.0);
    auto fill = [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            const std::size_t p = i / _panel;
            const std::size_t ii = i % _panel;
            double* base = _R.data() + p * un * _panel + ii;
            double sst = 0.0;
            for (std::size_t j = 0; j < un; ++j) {
                const double v = i == 0 ? r[j] : r[static_cast<std::size_t>(seqs[i - 1][j])];
                base[j * _panel] = v;
                sst += v * v;
            }
            _SST[i] = sst;
        }
    };
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    MulAddCount::Add(MulAddCount::Responses, M * un);
    const std::size_t tasks = M * un < kParallelWork ? 1 : std::min(M, kPanelTasks);
    if (tasks <= 1)
        fill(0, M);
    else
        WorkerPool::Run(tasks, [&](std::size_t t) { fill(M * t / tasks, M * (t + 1) / tasks); });
    _sel.clear();
    _n_sel = n;
    _df_x = 0.0;
    _df_e = 0.0;
}

void PermuFTest::Products(const double* const* cols, std::size_t ncols, double* out,
                          bool whole_columns)
{
    if (_resp_num == 0) throw "The permutation test is not prepared! PermuFTest::Products";
    if (ncols == 0) return;
    const std::size_t CB = kShapes[_kernel].group;
    const std::size_t n = static_cast<std::size_t>(_n_sel);
    const std::size_t rows = static_cast<std::size_t>(_n);
    const long* idx = _n_sel < _n ? _sel.data() : nullptr;
    const std::size_t groups = (ncols + CB - 1) / CB;
    if (_packed.size() < groups * n * CB) _packed.resize(groups * n * CB);
    auto pack = [&](std::size_t g) {
        double* dst = _packed.data() + g * n * CB;
        for (std::size_t c = 0; c < CB; ++c) {
            const std::size_t col = g * CB + c;
            if (col < ncols) {
                const double* src = cols[col];
                if (whole_columns && idx != nullptr)
                    for (std::size_t j = 0; j < n; ++j)
                        dst[j * CB + c] = src[static_cast<std::size_t>(idx[j])];
                else
                    for (std::size_t j = 0; j < n; ++j) dst[j * CB + c] = src[j];
            } else {
                for (std::size_t j = 0; j < n; ++j) dst[j * CB + c] = 0.0;
            }
        }
    };
    const double* R = _R.data();
    const double* packed = _packed.data();
    const int kernel = _kernel;
    auto run = [&, R, packed, kernel](std::size_t p0, std::size_t p1, std::size_t g0,
                                      std::size_t g1) {
        switch (kernel) {
#ifdef PERMU_FTEST_X86
        case 2: products_512(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, _stride); break;
        case 1: products_256(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, _stride); break;
#endif
        default: products_128(R, p0, p1, g0, g1, rows, idx, n, packed, ncols, out, _stride); break;
        }
    };
    MulAddCount::Add(MulAddCount::PairProducts,
                     ncols * n * static_cast<std::size_t>(_resp_num));
    // The panels and the groups go to the worker threads in the tiles of a
    // grid: runs of panels that fit the second-level cache together (for few
    // observations) by runs of groups, enough tiles that the threads finish
    // close together.  Every sum lies within one tile, so the tiles change
    // no value.  Small batches stay on this thread.
    const std::size_t work = ncols * n * _stride;
    auto pack_all = [&] {
        for (std::size_t g = 0; g < groups; ++g) pack(g);
    };
    if (work < kParallelWork) {
        pack_all();
        run(0, _panel_num, 0, groups);
        return;
    }
    const std::size_t panel_bytes = n * _panel * sizeof(double);
    const std::size_t per_run =
        panel_bytes <= 128 * 1024 ? std::max<std::size_t>(1, kPanelRunBytes / panel_bytes) : 1;
    const std::size_t panel_runs = std::min((_panel_num + per_run - 1) / per_run, kPanelTasks);
    // As many runs of groups as give up to 16 tiles per thread: the tiles
    // differ in size by a panel and a group, and many of them even out.
    const std::size_t threads = WorkerPool::Threads();
    const std::size_t group_runs = std::max<std::size_t>(
        1, std::min({groups, kPanelTasks / panel_runs, (16 * threads + panel_runs - 1) / panel_runs}));
    const std::size_t tasks = panel_runs * group_runs;
    if (tasks <= 1) {
        pack_all();
        run(0, _panel_num, 0, groups);
        return;
    }
    // A run of groups is packed by the first tile that takes it; the other
    // tiles of that run wait for it (the tiles are handed out panel run by
    // panel run, so the first run's tiles pack the groups side by side).
    // The packer is a running task, so a wait always ends; no pass over the
    // columns precedes the products.
    std::unique_ptr<std::atomic<int>[]> packed_state(new std::atomic<int>[group_runs]);
    for (std::size_t gr = 0; gr < group_runs; ++gr) packed_state[gr].store(0);
    auto ensure_packed = [&](std::size_t gr) {
        std::atomic<int>& state = packed_state[gr];
        if (state.load(std::memory_order_acquire) == 2) return;
        int idle = 0;
        if (state.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
            for (std::size_t g = groups * gr / group_runs; g < groups * (gr + 1) / group_runs; ++g)
                pack(g);
            state.store(2, std::memory_order_release);
            return;
        }
        while (state.load(std::memory_order_acquire) != 2) WorkerPool::Relax();
    };
    WorkerPool::Run(tasks, [&](std::size_t t) {
        const std::size_t pr = t / group_runs, gr = t % group_runs;
        ensure_packed(gr);
        run(_panel_num * pr / panel_runs, _panel_num * (pr + 1) / panel_runs,
            groups * gr / group_runs, groups * (gr + 1) / group_runs);
    });
}

void PermuFTest::SelectObs(const std::vector<long>& obs)
{
    if (_resp_num == 0) throw "The permutation test is not prepared! PermuFTest::SelectObs";
    if (obs.empty() || static_cast<long>(obs.size()) == _n) {
        _sel.clear();
        _n_sel = _n;
        return;
    }
    for (std::size_t k = 0; k < obs.size(); ++k)
        if (obs[k] < 0 || obs[k] >= _n || (k > 0 && obs[k] <= obs[k - 1]))
            throw "The selected observations are not ascending indexes of the trait! "
                  "PermuFTest::SelectObs";
    _sel = obs;
    _n_sel = static_cast<long>(obs.size());
}

bool PermuFTest::BlockF(const double* const* prods, std::size_t k, Matrix& QtQ, double* F)
{
    if (_resp_num == 0) throw "The permutation test is not prepared! PermuFTest::BlockF";
    if (k == 0) throw "An empty block can not be tested! PermuFTest::BlockF";
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    const double rank = MatFunc::SVDInversion(QtQ, 1e-8);
    _df_e = static_cast<double>(_n) - rank;
    _df_x = static_cast<double>(CommFunc::Abs(rank - 0.0));
    if (df_degenerate(_df_x, _df_e)) {
        std::fill(F, F + M, 0.0);
        return false;
    }
    MulAddCount::Add(MulAddCount::QuadForms, (k * k + k) * M);
    const double df_x = _df_x, df_e = _df_e;
    const double* sst = _SST.data();
    // The model sum of squares of response i is the quadratic form of the
    // block's products with the inverse, summed as (sum_m v_m G[m][l]) v_l
    // over l, each sum from 0 in increasing index.
    if (k == 1) {
        const double g = QtQ[0][0];
        const double* v = prods[0];
        for (std::size_t i = 0; i < M; ++i) {
            const double inner = 0.0 + v[i] * g;
            const double ssm = 0.0 + inner * v[i];
            F[i] = F_from_SS(ssm, sst[i], df_x, df_e);
        }
    } else if (k == 2) {
        const double g00 = QtQ[0][0], g01 = QtQ[0][1], g10 = QtQ[1][0], g11 = QtQ[1][1];
        const double* v0 = prods[0];
        const double* v1 = prods[1];
        for (std::size_t i = 0; i < M; ++i) {
            const double in0 = (0.0 + v0[i] * g00) + v1[i] * g10;
            const double in1 = (0.0 + v0[i] * g01) + v1[i] * g11;
            const double ssm = (0.0 + in0 * v0[i]) + in1 * v1[i];
            F[i] = F_from_SS(ssm, sst[i], df_x, df_e);
        }
    } else {
        for (std::size_t i = 0; i < M; ++i) {
            double ssm = 0.0;
            for (std::size_t l = 0; l < k; ++l) {
                double inner = 0.0;
                for (std::size_t m = 0; m < k; ++m) inner += prods[m][i] * QtQ[m][l];
                ssm += inner * prods[l][i];
            }
            F[i] = F_from_SS(ssm, sst[i], df_x, df_e);
        }
    }
    return true;
}

namespace {

// ssm[j] := the model sum of squares of response i0 + j, j < c: the quadratic
// form of the block's products with the inverse, (sum_m v_m G[m][l]) v_l
// summed over l, each sum from 0 in increasing index (for k = 1 and 2 the
// same operations as BlockF's).  The loops over the responses run on the
// widest registers the processor has, one lane per response: lane by lane
// the same multiplications and additions, so the sums are bitwise those of
// one response at a time.
template <int Width>
inline __attribute__((always_inline)) void chunk_ssm_body(const double* const* prods,
                                                          std::size_t k, const Matrix& G,
                                                          std::size_t i0, std::size_t c,
                                                          double* ssm)
{
    double inner[kSsmChunk];
    for (std::size_t j = 0; j < c; ++j) ssm[j] = 0.0;
    for (std::size_t l = 0; l < k; ++l) {
        for (std::size_t j = 0; j < c; ++j) inner[j] = 0.0;
        for (std::size_t m = 0; m < k; ++m) {
            const double g = G[m][l];
            const double* v = prods[m] + i0;
            for (std::size_t j = 0; j < c; ++j) inner[j] += v[j] * g;
        }
        const double* v = prods[l] + i0;
        for (std::size_t j = 0; j < c; ++j) ssm[j] += inner[j] * v[j];
    }
}

void chunk_ssm_128(const double* const* prods, std::size_t k, const Matrix& G, std::size_t i0,
                   std::size_t c, double* ssm)
{
    chunk_ssm_body<0>(prods, k, G, i0, c, ssm);
}

#ifdef PERMU_FTEST_X86
// The same sums with the inner sums of R vectors of four responses held in
// registers through the loop over m, and the model sums of squares stored
// once per l: the loop is then bound by its multiplications and additions
// rather than by the stores of the inner sums.
template <std::size_t R>
__attribute__((target("avx2"))) inline __attribute__((always_inline)) void ssm_vectors_256(
    const double* const* prods, std::size_t k, const double* g, std::size_t i0, double* ssm)
{
    for (std::size_t r = 0; r < R; ++r) _mm256_storeu_pd(ssm + 4 * r, _mm256_setzero_pd());
    for (std::size_t l = 0; l < k; ++l) {
        __m256d in[R];
        for (std::size_t r = 0; r < R; ++r) in[r] = _mm256_setzero_pd();
        for (std::size_t m = 0; m < k; ++m) {
            const __m256d gm = _mm256_set1_pd(g[m * k + l]);
            const double* v = prods[m] + i0;
            for (std::size_t r = 0; r < R; ++r)
                in[r] = _mm256_add_pd(in[r], _mm256_mul_pd(_mm256_loadu_pd(v + 4 * r), gm));
        }
        const double* v = prods[l] + i0;
        for (std::size_t r = 0; r < R; ++r) {
            const __m256d t = _mm256_mul_pd(in[r], _mm256_loadu_pd(v + 4 * r));
            _mm256_storeu_pd(ssm + 4 * r, _mm256_add_pd(_mm256_loadu_pd(ssm + 4 * r), t));
        }
    }
}

__attribute__((target("avx2"))) void chunk_ssm_256(const double* const* prods, std::size_t k,
                                                   const Matrix& G, std::size_t i0,
                                                   std::size_t c, double* ssm)
{
    // The inverse laid out flat (the loops read it k times per vector).
    double flat[kSsmFlat];
    if (k * k > kSsmFlat) {
        chunk_ssm_body<1>(prods, k, G, i0, c, ssm);
        return;
    }
    for (std::size_t m = 0; m < k; ++m)
        for (std::size_t l = 0; l < k; ++l) flat[m * k + l] = G[m][l];
    std::size_t j = 0;
    for (; j + 32 <= c; j += 32) ssm_vectors_256<8>(prods, k, flat, i0 + j, ssm + j);
    for (; j + 4 <= c; j += 4) ssm_vectors_256<1>(prods, k, flat, i0 + j, ssm + j);
    if (j < c) chunk_ssm_body<1>(prods, k, G, i0 + j, c - j, ssm + j);
}

__attribute__((target("avx512f"))) void chunk_ssm_512(const double* const* prods,
                                                      std::size_t k, const Matrix& G,
                                                      std::size_t i0, std::size_t c,
                                                      double* ssm)
{
    chunk_ssm_body<2>(prods, k, G, i0, c, ssm);
}
#endif

#ifdef PERMU_FTEST_X86
// The first j < c, in whole vectors of four, at which the bound of the
// maxima's test fails (|ssm| df_e < top df_x |sst - ssm| (1 - 1e-9) does not
// hold), with the same multiplications, absolute values and ordered
// comparison lane by lane; c rounded down to four when it holds throughout.
__attribute__((target("avx2"))) std::size_t below_bounds_256(const double* ssm, const double* sst,
                                                            const double* top, double df_x,
                                                            double df_e, std::size_t c)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d dx = _mm256_set1_pd(df_x), de = _mm256_set1_pd(df_e);
    const __m256d shrink = _mm256_set1_pd(kBelow);
    std::size_t j = 0;
    for (; j + 4 <= c; j += 4) {
        const __m256d q = _mm256_loadu_pd(ssm + j);
        const __m256d lhs = _mm256_mul_pd(_mm256_andnot_pd(sign, q), de);
        const __m256d e = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_loadu_pd(sst + j), q));
        const __m256d rhs =
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(top + j), dx), e), shrink);
        if (_mm256_movemask_pd(_mm256_cmp_pd(lhs, rhs, _CMP_LT_OQ)) != 0xF) break;
    }
    return j;
}
#endif

inline void chunk_ssm(int kernel, const double* const* prods, std::size_t k, const Matrix& G,
                      std::size_t i0, std::size_t c, double* ssm)
{
    switch (kernel) {
#ifdef PERMU_FTEST_X86
    case 2: chunk_ssm_512(prods, k, G, i0, c, ssm); break;
    case 1: chunk_ssm_256(prods, k, G, i0, c, ssm); break;
#endif
    default: chunk_ssm_128(prods, k, G, i0, c, ssm); break;
    }
}

}  // namespace

bool PermuFTest::BlockMaxF(const double* const* prods, std::size_t k, Matrix& QtQ, double& F0,
                           std::vector<double>& max_F)
{
    const Block block{prods, k, &QtQ};
    BlockResult result;
    BlocksMaxF(&block, 1, &result, max_F);
    F0 = result.F0;
    return result.made;
}

void PermuFTest::BlocksMaxF(const Block* blocks, std::size_t count, BlockResult* results,
                            std::vector<double>& max_F)
{
    if (_resp_num == 0) throw "The permutation test is not prepared! PermuFTest::BlockMaxF";
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    if (max_F.size() != M - 1)
        throw "The list of permutation maxima does not fit the permutations! PermuFTest::BlockMaxF";
    for (std::size_t b = 0; b < count; ++b)
        if (blocks[b].k == 0) throw "An empty block can not be tested! PermuFTest::BlockMaxF";
    const double* sst = _SST.data();
    // The cross-products, inverses, degrees of freedom and observed F values
    // of the blocks, each block by itself.
    const long n_obs = _n;
    auto fit_block = [&](std::size_t b) {
        BlockResult& res = results[b];
        const Block& blk = blocks[b];
        if (blk.cols != nullptr) CrossProducts(blk.cols, blk.k, blk.n, *blk.QtQ);
        const double rank = MatFunc::SVDInversion(*blk.QtQ, 1e-8);
        res.df_e = static_cast<double>(n_obs) - rank;
        res.df_x = static_cast<double>(CommFunc::Abs(rank - 0.0));
        res.F0 = 0.0;
        // A degenerate test gives F = 0 for every response, which raises no
        // maximum.
        res.made = !df_degenerate(res.df_x, res.df_e);
        if (res.made) {
            double ssm;
            chunk_ssm(0, blk.prods, blk.k, *blk.QtQ, 0, 1, &ssm);
            res.F0 = F_from_SS(ssm, sst[0], res.df_x, res.df_e);
        }
    };
    // F = (|ssm| / df_x) / (|sst - ssm| / df_e) lies below the maximum m
    // whenever |ssm| df_e < m df_x |sst - ssm| (1 - 1e-9): the few rounding
    // errors of either side are far below the margin, an overflow on the
    // right means an error mean square beyond 1e28 (F = 0), an underflow on
    // the left a block mean square below the tolerance (F = 0).  Only the
    // others are computed exactly.  A maximum is the same whatever the order
    // of the blocks, so the permutations are split among the worker threads.
    const double shrink = kBelow;
    double* mx = max_F.data() - 1;   // mx[i]: the maximum of response i
    const int kernel = _kernel;
    // The maxima of responses r0 .. r1 - 1 over the blocks b0 .. b1 - 1,
    // raised in m (m[i - r0]: response i); the responses raised are listed
    // in raised when it is given.
    auto raise_range = [&](std::size_t r0, std::size_t r1, std::size_t b0, std::size_t b1,
                           double* m, std::vector<std::size_t>* raised) {
        double ssm[kSsmChunk];
        for (std::size_t b = b0; b < b1; ++b) {
            const BlockResult& res = results[b];
            if (!res.made) continue;
            const double df_x = res.df_x, df_e = res.df_e;
            for (std::size_t i0 = r0; i0 < r1; i0 += kSsmChunk) {
                const std::size_t c = std::min(kSsmChunk, r1 - i0);
                chunk_ssm(kernel, blocks[b].prods, blocks[b].k, *blocks[b].QtQ, i0, c, ssm);
                // Whole vectors of responses whose F values lie below their
                // maxima are passed over four at a time; the others one by
                // one.
                std::size_t j = 0;
                while (j < c) {
                    std::size_t end = c;
#ifdef PERMU_FTEST_X86
                    if (kernel >= 1) {
                        j += below_bounds_256(ssm + j, sst + i0 + j, m + (i0 - r0) + j, df_x,
                                              df_e, c - j);
                        end = std::min(c, j + 4);
                    }
#endif
                    for (; j < end; ++j) {
                        const std::size_t i = i0 + j;
                        double& top = m[i - r0];
                        if (std::fabs(ssm[j]) * df_e <
                            top * df_x * std::fabs(sst[i] - ssm[j]) * shrink)
                            continue;
                        const double F = F_from_SS(ssm[j], sst[i], df_x, df_e);
                        if (F > top) {
                            top = F;
                            if (raised != nullptr) raised->push_back(i);
                        }
                    }
                }
            }
        }
    };
    // A task over a run of blocks raises the maxima of its responses in an
    // array of its own, started from the maxima as they stood before the
    // batch, and then joins the ones it raised into the maxima under a lock:
    // a maximum is the same whatever the order of the blocks and of the
    // joins, and the start only lets a task skip F values that could raise
    // nothing (after the first rows few F values raise a maximum, so the
    // joins hold the lock briefly).
    const std::size_t perms = M - 1;
    std::vector<double> before;
    std::mutex join_lock;
    auto raise_joined = [&](std::size_t r0, std::size_t r1, std::size_t b0, std::size_t b1) {
        thread_local std::vector<double> own;
        thread_local std::vector<std::size_t> raised;
        own.assign(before.begin() + static_cast<long>(r0 - 1),
                   before.begin() + static_cast<long>(r1 - 1));
        raised.clear();
        raise_range(r0, r1, b0, b1, own.data(), &raised);
        if (raised.empty()) return;
        std::lock_guard<std::mutex> lock(join_lock);
        for (std::size_t i : raised)
            if (own[i - r0] > mx[i]) mx[i] = own[i - r0];
    };
    std::size_t fit_work = 0, work = 0;
    for (std::size_t b = 0; b < count; ++b) {
        const std::size_t k = blocks[b].k;
        fit_work += k * k * (k + (blocks[b].cols != nullptr ? static_cast<std::size_t>(blocks[b].n) : 0));
        work += k * k * M;
    }
    const std::size_t threads = WorkerPool::Threads();
    const bool parallel = threads > 1 && work >= kParallelWork;
    // Many blocks: a task fits a run of blocks and raises their maxima over
    // every permutation at once, with no wait between.
    const bool fused = parallel && count >= 2 * threads && fit_work >= kParallelWork / 4;
    if (fused) {
        const std::size_t block_runs = std::min(count, 4 * threads);
        before = max_F;
        WorkerPool::Run(block_runs, [&](std::size_t br) {
            const std::size_t b0 = count * br / block_runs, b1 = count * (br + 1) / block_runs;
            for (std::size_t b = b0; b < b1; ++b) fit_block(b);
            raise_joined(1, M, b0, b1);
        });
    } else if (count < 2 || fit_work < kParallelWork / 4) {
        for (std::size_t b = 0; b < count; ++b) fit_block(b);
    } else {
        WorkerPool::Run(count, fit_block);
    }
    if (count > 0) {
        _df_x = results[count - 1].df_x;
        _df_e = results[count - 1].df_e;
    }
    std::size_t quad = 0, cross = 0;
    for (std::size_t b = 0; b < count; ++b) {
        const std::size_t k = blocks[b].k;
        if (results[b].made) quad += (k * k + k) * M;
        if (blocks[b].cols != nullptr) cross += k * (k + 1) / 2 * static_cast<std::size_t>(blocks[b].n);
    }
    MulAddCount::Add(MulAddCount::QuadForms, quad);
    MulAddCount::Add(MulAddCount::BlockCross, cross);
    if (fused) return;
    // Otherwise, once every block is fitted: runs of whole chunks of
    // permutations (a shorter run would take its quadratic forms more
    // slowly) by runs of blocks, so that every thread has a few tasks.  A
    // task of one run of blocks raises the maxima themselves; with several
    // runs each raises its copy.
    if (!parallel) {
        raise_range(1, M, 0, count, mx + 1, nullptr);
        return;
    }
    const std::size_t runs = (perms + kSsmChunk - 1) / kSsmChunk;
    const std::size_t block_runs =
        std::max<std::size_t>(1, std::min(count, (4 * threads + runs - 1) / runs));
    if (block_runs == 1) {
        WorkerPool::Run(runs, [&](std::size_t t) {
            const std::size_t r0 = 1 + t * kSsmChunk, r1 = std::min(M, r0 + kSsmChunk);
            raise_range(r0, r1, 0, count, mx + r0, nullptr);
        });
        return;
    }
    before = max_F;
    WorkerPool::Run(runs * block_runs, [&](std::size_t t) {
        const std::size_t rr = t / block_runs, br = t % block_runs;
        const std::size_t r0 = 1 + rr * kSsmChunk, r1 = std::min(M, r0 + kSsmChunk);
        raise_joined(r0, r1, count * br / block_runs, count * (br + 1) / block_runs);
    });
}

namespace {

#ifdef PERMU_FTEST_X86
// The cross-products of the k columns with the observations laid out row by
// row (k values a row, padded with zeros to whole vectors of four): a tile
// of four rows of the matrix by eight (or four) columns takes its 32 (16)
// sums in registers, one lane per sum, each the plain sum over the
// observations in increasing order.  The tiles cover the upper triangle;
// each sum goes to both of its places.
__attribute__((target("avx2"))) void cross_products_256(const double* const* cols,
                                                       std::size_t k, std::size_t n,
                                                       Matrix& QtQ)
{
    const std::size_t kp = (k + 3) / 4 * 4;
    thread_local std::vector<double> rows;
    rows.resize(n * kp);
    // Four columns at a time, four observations at a time transposed in
    // registers; the columns past the last are zeros.
    const std::size_t n4 = n / 4 * 4;
    for (std::size_t c0 = 0; c0 < kp; c0 += 4) {
        const double* src[4];
        for (std::size_t q = 0; q < 4; ++q) src[q] = c0 + q < k ? cols[c0 + q] : nullptr;
        double* dst = rows.data() + c0;
        for (std::size_t j = 0; j < n4; j += 4) {
            __m256d r[4];
            for (std::size_t q = 0; q < 4; ++q)
                r[q] = src[q] != nullptr ? _mm256_loadu_pd(src[q] + j) : _mm256_setzero_pd();
            const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
            const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
            const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
            const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
            _mm256_storeu_pd(dst + j * kp, _mm256_permute2f128_pd(t0, t2, 0x20));
            _mm256_storeu_pd(dst + (j + 1) * kp, _mm256_permute2f128_pd(t1, t3, 0x20));
            _mm256_storeu_pd(dst + (j + 2) * kp, _mm256_permute2f128_pd(t0, t2, 0x31));
            _mm256_storeu_pd(dst + (j + 3) * kp, _mm256_permute2f128_pd(t1, t3, 0x31));
        }
        for (std::size_t j = n4; j < n; ++j)
            for (std::size_t q = 0; q < 4; ++q) dst[j * kp + q] = src[q] != nullptr ? src[q][j] : 0.0;
    }
    const double* x = rows.data();
    for (std::size_t i0 = 0; i0 < k; i0 += 4) {
        const std::size_t ni = std::min<std::size_t>(4, k - i0);
        for (std::size_t l0 = i0; l0 < kp; l0 += 8) {
            const bool two = l0 + 8 <= kp;
            __m256d a[4][2];
            for (std::size_t r = 0; r < 4; ++r) a[r][0] = a[r][1] = _mm256_setzero_pd();
            for (std::size_t j = 0; j < n; ++j) {
                const double* row = x + j * kp;
                const __m256d v0 = _mm256_loadu_pd(row + l0);
                const __m256d v1 = two ? _mm256_loadu_pd(row + l0 + 4) : v0;
                for (std::size_t r = 0; r < 4; ++r) {
                    const __m256d b = _mm256_set1_pd(row[i0 + r]);
                    a[r][0] = _mm256_add_pd(a[r][0], _mm256_mul_pd(b, v0));
                    if (two) a[r][1] = _mm256_add_pd(a[r][1], _mm256_mul_pd(b, v1));
                }
            }
            double out[4][8];
            for (std::size_t r = 0; r < 4; ++r) {
                _mm256_storeu_pd(out[r], a[r][0]);
                _mm256_storeu_pd(out[r] + 4, a[r][1]);
            }
            const std::size_t w = std::min<std::size_t>(two ? 8 : 4, k - l0);
            for (std::size_t r = 0; r < ni; ++r)
                for (std::size_t q = 0; q < w; ++q) {
                    const std::size_t i = i0 + r, l = l0 + q;
                    if (l < i) continue;
                    QtQ[i][l] = out[r][q];
                    QtQ[l][i] = out[r][q];
                }
        }
    }
}
#endif

}  // namespace

void PermuFTest::CrossProducts(const double* const* cols, std::size_t k, long n, Matrix& QtQ)
{
    if (QtQ.size() != k) QtQ.resize(k);
    for (auto& row : QtQ)
        if (row.size() != k) row.resize(k);
#ifdef PERMU_FTEST_X86
    if (k >= 2 && KernelInUse() >= 1) {
        cross_products_256(cols, k, static_cast<std::size_t>(std::max(n, 0L)), QtQ);
        return;
    }
#endif
    // Row i of the upper triangle: column i with columns i .. k - 1, the
    // sums side by side.
    std::vector<double> s(k);
    for (std::size_t i = 0; i < k; ++i) {
        MatFunc::dots(cols[i], cols + i, k - i, static_cast<std::size_t>(std::max(n, 0L)), s.data());
        for (std::size_t l = i; l < k; ++l) {
            QtQ[i][l] = s[l - i];
            QtQ[l][i] = s[l - i];
        }
    }
}

void PermuFTest::DF(double& df_x, double& df_e) const
{
    df_x = _df_x;
    df_e = _df_e;
}
