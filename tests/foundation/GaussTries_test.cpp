// Deviates drawn try by try (with the factors in bulk) against gasdev called
// one by one from the same thread state: the values, the stream, the
// thread's generator state and the draws after must agree bit for bit.
#include "foundation/GaussTries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/StatFunc.h"
#include "SameBits.h"

namespace {

using Vec = std::vector<double>;

// `count` deviates as a loop that draws between other work takes them: the
// kept deviate first, then tries until enough pairs are inside, then the
// pairs' factors at once.
Vec by_tries(long& stream, std::size_t count)
{
    GaussTries tries(stream);
    Vec out;
    double kept;
    if (tries.TakeKept(kept)) out.push_back(kept);
    const std::size_t pairs = out.size() < count ? (count - out.size() + 1) / 2 : 0;
    Vec v1(pairs + 1), v2(pairs + 1), r(pairs + 1), f(pairs);
    std::size_t inside = 0;
    while (inside < pairs) inside += tries.Try(v1[inside], v2[inside], r[inside]) ? 1 : 0;
    StatFunc::polar_factors(f.data(), r.data(), pairs);
    double partner = tries.LastPartner();
    for (std::size_t p = 0; p < pairs; ++p) {
        out.push_back(v2[p] * f[p]);
        partner = v1[p] * f[p];
        out.push_back(partner);
    }
    const bool left_over = out.size() > count;
    out.resize(count);
    tries.Finish(stream, partner, left_over);
    return out;
}

struct Outcome {
    Vec values;
    long stream;
    StatFunc::RandomState state;
    Vec next;
};

Outcome run(bool by_try, long stream, std::size_t count)
{
    Outcome o;
    if (by_try) {
        o.values = by_tries(stream, count);
    } else {
        for (std::size_t i = 0; i < count; ++i) o.values.push_back(StatFunc::gasdev(stream));
    }
    o.stream = stream;
    o.state = StatFunc::GetRandomState();
    for (int i = 0; i < 3; ++i) o.next.push_back(StatFunc::gasdev(stream));
    return o;
}

struct Case {
    const char* name;
    int warm_up;      // gasdev calls on stream -97 before (odd: a deviate is kept)
    long stream;
    std::size_t count;
};

const Case kCases[] = {
    {"kept deviate, even count", 5, 12345, 400},
    {"kept deviate, odd count", 5, 12345, 401},
    {"no kept deviate, odd count", 4, 777, 3},
    {"negative stream drops the kept deviate", 5, -31, 10},
    {"stream beyond the generator's range", 4, 2147483647L + 20, 6},
    {"first draw of the thread", -1, 5, 7},
};

TEST(GaussTries, DrawsWhatGasdevDrawsOneByOne)
{
    for (const Case& c : kCases) {
        // Each case on a fresh thread, whose generator state is the one the
        // first draw finds, then warmed up as the case says.
        Outcome want, got;
        std::thread([&] {
            long s = -97;
            for (int i = 0; i < c.warm_up; ++i) StatFunc::gasdev(s);
            const StatFunc::RandomState start = StatFunc::GetRandomState();
            want = run(false, c.stream, c.count);
            StatFunc::SetRandomState(start);
            got = run(true, c.stream, c.count);
        }).join();
        EXPECT_TRUE(same_bits::values(got.values, want.values)) << c.name;
        EXPECT_EQ(got.stream, want.stream) << c.name;
        EXPECT_TRUE(same_bits::state(got.state, want.state)) << c.name;
        EXPECT_TRUE(same_bits::values(got.next, want.next)) << c.name;
    }
}

TEST(GaussTries, FactorsAreThePolarMethods)
{
    // sqrt(-2 ln r / r) at r = e^-2 (2 e) and at r = 1/4 (4 sqrt(ln 2)).
    const double r[2] = {std::exp(-2.0), 0.25};
    double f[2];
    StatFunc::polar_factors(f, r, 2);
    EXPECT_NEAR(f[0], 2.0 * std::exp(1.0), 1e-14);
    EXPECT_NEAR(f[1], 4.0 * std::sqrt(std::log(2.0)), 1e-14);
}

}  // namespace
