// The first ran1 call of a process: a positive stream starts the shared
// table from 1.  Kept alone in its executable, since any earlier draw would
// have set the table up already.
#include "foundation/StatFunc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StatFuncFirstCall, PositiveStreamStartsFromOne)
{
    long s = 7;
    std::vector<double> first;
    for (int i = 0; i < 40; ++i) first.push_back(StatFunc::ran1(s));
    long r = -1;
    std::vector<double> from_one;
    for (int i = 0; i < 40; ++i) from_one.push_back(StatFunc::ran1(r));
    EXPECT_EQ(first, from_one);
    EXPECT_EQ(s, r);
}

}  // namespace
