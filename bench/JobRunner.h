// The mapping job of the console's driver as a benchmark loop: one job on
// the map and data files in the own format per iteration, with standard
// output silenced; a job that throws stops the benchmark with its message.
// The result file is removed afterwards.  Header-only benchmark support.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "frontend/MCIM_console.h"

namespace bench_job {

inline void Run(benchmark::State& state, const std::string& map, const std::string& data,
                const std::string& result)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        sink.str("");
        try {
            run_MCIM({"", "0", map, data, result});
        } catch (const std::string& msg) {
            state.SkipWithError(msg.c_str());
            break;
        } catch (const char* msg) {
            state.SkipWithError(msg);
            break;
        }
    }
    std::cout.rdbuf(old);
    std::remove(result.c_str());
}

}  // namespace bench_job
