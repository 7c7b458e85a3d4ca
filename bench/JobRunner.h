// The mapping job of the console's driver as a benchmark loop: one job on
// the map and data files in the own format per iteration, with standard
// output silenced; a job that throws stops the benchmark with its message.
// The result file is removed afterwards.  The benchmark's counters tell the
// job's useful multiply-adds and its time over their floor (MulAddFloor.h).
// Header-only benchmark support.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "MulAddFloor.h"
#include "frontend/MCIM_console.h"

namespace bench_job {

inline void Run(benchmark::State& state, const std::string& map, const std::string& data,
                const std::string& result)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    MulAddCount::Reset();
    double seconds = 0.0, runs = 0.0;
    for (auto _ : state) {
        sink.str("");
        const auto t0 = std::chrono::steady_clock::now();
        try {
            run_MCIM({"", "0", map, data, result});
        } catch (const std::string& msg) {
            state.SkipWithError(msg.c_str());
            break;
        } catch (const char* msg) {
            state.SkipWithError(msg);
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        runs += 1.0;
    }
    std::cout.rdbuf(old);
    std::remove(result.c_str());
    if (runs > 0.0) muladd_floor::SetCounters(state, seconds, runs);
}

}  // namespace bench_job
