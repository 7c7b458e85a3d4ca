/*
 * Relaxed atomic counters, one per kind, lose no concurrent addition but order no other memory.
 */
#include "foundation/MulAddCount.h"

#include <atomic>

namespace MulAddCount {

namespace {

std::atomic<std::uint64_t> g_count[KindNum];

}  // namespace

void Add(Kind kind, std::uint64_t count)
{
    g_count[kind].fetch_add(count, std::memory_order_relaxed);
}

std::uint64_t Get(Kind kind)
{
    return g_count[kind].load(std::memory_order_relaxed);
}

std::uint64_t Total()
{
    std::uint64_t s = 0;
    // Counters are read in turn, so additions made meanwhile may be missed.
    for (int k = 0; k < KindNum; ++k) s += Get(static_cast<Kind>(k));
    return s;
}

void Reset()
{
    for (auto& c : g_count) c.store(0, std::memory_order_relaxed);
}

}  // namespace MulAddCount
