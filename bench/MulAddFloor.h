// The multiply-add floor of a benchmark: the useful multiply-adds a job's
// kernels count (MulAddCount) divided by the rate of a plain kernel measured
// on the same machine in the same run.
//
// The plain kernel is the register-blocked product the scans are built on,
// with nothing in its way: a few columns times a few vectors of responses,
// every accumulator in a register of the widest kind the processor has
// (512, 256 or 128 bits), over 256 observations that stay in the
// first-level cache, separate multiplications and additions (the program
// is built without contraction).
// Its rate is the best of several timed runs, so that a busy machine lowers
// it as little as possible.  Header-only benchmark support.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/MulAddCount.h"

namespace muladd_floor {

namespace detail {

constexpr std::size_t Rows = 256;

// acc[c][v] += q_c * r_v over the rows, CB columns and NV vectors of W
// responses, every accumulator in a register (the shapes fill the register
// file: 4 x 3 of 16 128-bit registers, 6 x 2 of 16 256-bit, 8 x 3 of 32
// 512-bit ones).
template <typename V, std::size_t W, std::size_t NV, std::size_t CB>
inline __attribute__((always_inline)) double kernel_body(const double* panel, const double* packed,
                                                         long reps)
{
    V acc[CB][NV];
    std::memset(acc, 0, sizeof acc);
    for (long it = 0; it < reps; ++it)
        for (std::size_t j = 0; j < Rows; ++j) {
            V r[NV];
            for (std::size_t v = 0; v < NV; ++v)
                std::memcpy(&r[v], panel + (j * NV + v) * W, sizeof(V));
            for (std::size_t c = 0; c < CB; ++c) {
                // A scalar operand of a vector product is broadcast into a
                // register (an array of lanes copied in would go through
                // memory and halve the rate).
                const double b = packed[j * CB + c];
                for (std::size_t v = 0; v < NV; ++v) acc[c][v] += r[v] * b;
            }
        }
    double s = 0.0;
    for (std::size_t c = 0; c < CB; ++c)
        for (std::size_t v = 0; v < NV; ++v)
            for (std::size_t l = 0; l < W; ++l) s += acc[c][v][l];
    return s;
}

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// Multiply-adds of one call.
constexpr double per_call(std::size_t W, std::size_t NV, std::size_t CB, long reps)
{
    return static_cast<double>(reps) * static_cast<double>(Rows * W * NV * CB);
}

inline double kernel_128(const double* p, const double* q, long reps)
{
    return kernel_body<v2d, 2, 3, 4>(p, q, reps);
}
__attribute__((target("avx2"))) inline double kernel_256(const double* p, const double* q, long reps)
{
    return kernel_body<v4d, 4, 2, 6>(p, q, reps);
}
__attribute__((target("avx512f"))) inline double kernel_512(const double* p, const double* q,
                                                             long reps)
{
    return kernel_body<v8d, 8, 3, 8>(p, q, reps);
}

inline int width()
{
    static const int w = __builtin_cpu_supports("avx512f") ? 8
                         : __builtin_cpu_supports("avx2")  ? 4
                                                           : 2;
    return w;
}

}  // namespace detail

inline std::string PlainKernelName()
{
    return std::string("plain kernel ") + std::to_string(64 * detail::width()) + " bit";
}

// Multiply-adds per second of the plain kernel: the best of runs timed
// runs of reps passes over its data.
inline double MeasurePlainRate(int runs, long reps)
{
    using namespace detail;
    const int w = width();
    std::vector<double> panel(Rows * 24), packed(Rows * 8);
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = 1e-3 * static_cast<double>(i % 7);
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = 1e-3 * static_cast<double>(i % 5);
    const double madds = w == 8   ? per_call(8, 3, 8, reps)
                         : w == 4 ? per_call(4, 2, 6, reps)
                                  : per_call(2, 3, 4, reps);
    double best = 0.0;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        double s = w == 8   ? kernel_512(panel.data(), packed.data(), reps)
                   : w == 4 ? kernel_256(panel.data(), packed.data(), reps)
                            : kernel_128(panel.data(), packed.data(), reps);
        benchmark::DoNotOptimize(s);
        const double sec =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, madds / sec);
    }
    return best;
}

// The plain rate measured once per process.
inline double PlainRate()
{
    static const double rate = MeasurePlainRate(7, 20000);
    return rate;
}

// Sets the counters of a job benchmark from the multiply-adds counted since
// the last MulAddCount::Reset() over iterations runs taking seconds in all:
// "GMA" (useful multiply-adds per run, in 1e9), "plain_GMA/s", "floor_s"
// (the seconds the plain kernel needs for them) and "x_floor" (the measured
// time over the floor).
inline void SetCounters(benchmark::State& state, double seconds, double iterations)
{
    const double madds = static_cast<double>(MulAddCount::Total()) / std::max(1.0, iterations);
    // The rate is measured again right after the job's runs, and the better
    // of the two taken: on a shared machine that was busy when the process
    // started, the first measurement alone would lower the floor's rate and
    // flatter the job.
    const double rate = std::max(PlainRate(), MeasurePlainRate(5, 4000));
    const double floor = madds / rate;
    state.counters["GMA"] = madds * 1e-9;
    const char* names[MulAddCount::KindNum] = {"GMA_scan", "GMA_pairs", "GMA_quad", "GMA_cross",
                                               "GMA_resp"};
    for (int k = 0; k < MulAddCount::KindNum; ++k)
        state.counters[names[k]] =
            static_cast<double>(MulAddCount::Get(static_cast<MulAddCount::Kind>(k))) * 1e-9 /
            std::max(1.0, iterations);
    state.counters["plain_GMA/s"] = rate * 1e-9;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = floor > 0.0 ? seconds / std::max(1.0, iterations) / floor : 0.0;
}

}  // namespace muladd_floor
