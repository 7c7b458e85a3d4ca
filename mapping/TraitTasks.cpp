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
    return !kernels_parallel || traits >= threads;
}

void Run(long traits, bool side_by_side, const std::function<void(long)>& step)
{
    if (!side_by_side || traits < 2 || WorkerPool::Threads() < 2) {
        for (long t = 0; t < traits; ++t) step(t);
        return;
    }
    const std::size_t T = static_cast<std::size_t>(traits);
    std::vector<std::exception_ptr> errors(T);
    std::vector<StatFunc::RandomState> ends(T);
    std::vector<char> drew(T, 0);
    WorkerPool::Run(T, [&](std::size_t t) {
        const unsigned long before = StatFunc::GetRandomState().draws;
        try {
            step(static_cast<long>(t));
        } catch (...) {
            errors[t] = std::current_exception();
        }
        const StatFunc::RandomState after = StatFunc::GetRandomState();
        if (after.draws != before) {
            drew[t] = 1;
            ends[t] = after;
        }
    });
    for (std::size_t t = 0; t < T; ++t)
        if (errors[t]) std::rethrow_exception(errors[t]);
    for (std::size_t t = T; t-- > 0;)
        if (drew[t]) {
            StatFunc::SetRandomState(ends[t]);
            break;
        }
}

}  // namespace TraitTasks
