// Bit-for-bit comparisons of the random-number tests: vectors of doubles
// and the thread's generator state.
#pragma once

#include <cstring>
#include <vector>

#include "foundation/StatFunc.h"

namespace same_bits {

inline bool values(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline bool state(const StatFunc::RandomState& a, const StatFunc::RandomState& b)
{
    return std::memcmp(a.shuffle, b.shuffle, sizeof a.shuffle) == 0 && a.last_out == b.last_out &&
           a.gauss_cached == b.gauss_cached &&
           std::memcmp(&a.gauss_value, &b.gauss_value, sizeof(double)) == 0 && a.draws == b.draws;
}

}  // namespace same_bits
