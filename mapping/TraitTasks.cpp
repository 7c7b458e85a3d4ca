/*
 * Decides whether the traits of a phase run on several threads, and runs them so that errors and
 * the random state come out as in a plain loop.
 */
#include "mapping/TraitTasks.h"

#include <exception>
#include <vector>

#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"

namespace TraitTasks {

bool SideBySide(long traits, bool kernels_parallel)
{
    const long threads = static_cast<long>(WorkerPool::Threads());
    if (traits < 2 || threads < 2) return false;
    // With 8 threads, 5 traits go side by side only if their kernels are not parallel; 8 traits do
    // either way.
    return !kernels_parallel || traits >= threads;
}

void Run(long traits, bool side_by_side, const std::function<void(long)>& step)
{
    if (!side_by_side || traits < 2 || WorkerPool::Threads() < 2) {
        for (long t = 0; t < traits; ++t) step(t);
        return;
    }
    const std::size_t T = static_cast<std::size_t>(traits);
    std::vector<StatFunc::RandomState> ends(T);
    std::vector<char> drew(T, 0);
    std::exception_ptr error;
    try {
        WorkerPool::RunOrdered(T, [&](std::size_t t) {
            const unsigned long before = StatFunc::GetRandomState().draws;
            std::exception_ptr failed;
            try {
                step(static_cast<long>(t));
            } catch (...) {
                // The error is held back so that the random state is recorded even for a step that
                // failed after drawing.
                failed = std::current_exception();
            }
            const StatFunc::RandomState after = StatFunc::GetRandomState();
            if (after.draws != before) {
                drew[t] = 1;
                ends[t] = after;
            }
            if (failed) std::rethrow_exception(failed);
        });
    } catch (...) {
        error = std::current_exception();
    }
    for (std::size_t t = T; t-- > 0;)
        if (drew[t]) {
            StatFunc::SetRandomState(ends[t]);
            break;
        }
    // Rethrown last, so the caller has the random state restored even on failure.
    if (error) std::rethrow_exception(error);
}

}  // namespace TraitTasks
