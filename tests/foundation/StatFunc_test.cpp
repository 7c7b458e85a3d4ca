// Distribution functions, critical values and random-number generators.
#include "foundation/StatFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "SameBits.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kPi = 3.14159265358979323846;

// Runs f and returns the fixed text it throws ("" when it throws none).
template <typename F>
std::string fixed_text(F f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    }
    return "";
}

// Runs f and returns the composed text it throws ("" when it throws none).
template <typename F>
std::string composed_text(F f)
{
    try {
        f();
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// ------------------------------------------------------------ special functions

TEST(StatFuncSpecial, GammlnMatchesFactorialsAndHalfInteger)
{
    EXPECT_NEAR(StatFunc::gammln(1.0), 0.0, 1e-10);
    EXPECT_NEAR(StatFunc::gammln(2.0), 0.0, 1e-10);
    EXPECT_NEAR(StatFunc::gammln(5.0), std::log(24.0), 1e-10);
    EXPECT_NEAR(StatFunc::gammln(0.5), 0.5 * std::log(kPi), 1e-10);
    EXPECT_NEAR(StatFunc::gammln(171.5), std::lgamma(171.5), 1e-8);
    EXPECT_NEAR(StatFunc::gammln(0.01), std::lgamma(0.01), 1e-9);
}

TEST(StatFuncSpecial, GammpAgainstClosedForms)
{
    // Both branches: the series below a + 1, the continued fraction above.
    for (double x : {0.05, 0.7, 1.9, 3.0, 12.0, 40.0}) {
        EXPECT_NEAR(StatFunc::gammp(1.0, x), 1.0 - std::exp(-x), 1e-12) << x;
        EXPECT_NEAR(StatFunc::gammp(0.5, x), std::erf(std::sqrt(x)), 1e-12) << x;
        // P(2, x) = 1 - (1 + x) e^-x
        EXPECT_NEAR(StatFunc::gammp(2.0, x), 1.0 - (1.0 + x) * std::exp(-x), 1e-12) << x;
    }
    EXPECT_EQ(StatFunc::gammp(3.0, 0.0), 0.0);
}

TEST(StatFuncSpecial, GammaFunctionsRefuseBadArguments)
{
    const std::string gammp_text = "Invalid arguments in routine gammp";
    EXPECT_EQ(fixed_text([] { StatFunc::gammp(0.0, 1.0); }), gammp_text);
    EXPECT_EQ(fixed_text([] { StatFunc::gammp(1.0, -1.0); }), gammp_text);
    EXPECT_EQ(fixed_text([] { StatFunc::gammp(-2.0, 1.0); }), gammp_text);

    double P = -1.0, L = 0.0;
    EXPECT_EQ(fixed_text([&] { StatFunc::gser(P, 2.0, -0.5, L); }),
              "x less than 0 in routine gser");
    EXPECT_NEAR(L, 0.0, 1e-10);  // ln Gamma(2) is stored before the test
    StatFunc::gser(P, 2.0, 0.0, L);
    EXPECT_EQ(P, 0.0);
    // Near a = x for a large a the terms shrink too slowly for 500 rounds,
    // and the continued fraction needs more than 100.
    EXPECT_EQ(fixed_text([&] { StatFunc::gser(P, 1e6, 1e6, L); }),
              "a too large, ITMAX too small in routine gser");
    EXPECT_EQ(fixed_text([&] { StatFunc::gcf(P, 1e6, 1e6 + 2.0, L); }),
              "a too large, ITMAX too small in gcf");
}

TEST(StatFuncSpecial, BetaiAgainstClosedForms)
{
    EXPECT_EQ(StatFunc::betai(2.5, 3.5, 0.0), 0.0);
    EXPECT_EQ(StatFunc::betai(2.5, 3.5, 1.0), 1.0);
    for (double x : {0.01, 0.2, 0.5, 0.8, 0.99}) {
        EXPECT_NEAR(StatFunc::betai(3.0, 1.0, x), x * x * x, 1e-10) << x;
        EXPECT_NEAR(StatFunc::betai(1.0, 4.0, x), 1.0 - std::pow(1.0 - x, 4.0), 1e-10) << x;
    }
    // I_0.4(2, 3) = sum over j = 2..4 of C(4, j) 0.4^j 0.6^(4 - j)
    EXPECT_NEAR(StatFunc::betai(2.0, 3.0, 0.4), 0.5248, 1e-10);
    EXPECT_EQ(fixed_text([] { StatFunc::betai(2.0, 3.0, 1.5); }), "Bad x in routine betai!");
    EXPECT_EQ(fixed_text([] { StatFunc::betai(2.0, 3.0, -0.1); }), "Bad x in routine betai!");
}

// ------------------------------------------------------------ distributions

// The continued fraction of the incomplete beta function stops at a relative
// change of 1e-8, so F and t tails are good to about 1e-9.
TEST(StatFuncDist, TailProbabilitiesAgainstClosedForms)
{
    for (double f : {0.0, 0.3, 1.0, 4.0, 25.0}) {
        // F(2, m): P(F > f) = (1 + 2f/m)^(-m/2)
        for (double m : {1.0, 7.0, 60.0})
            EXPECT_NEAR(StatFunc::F_prob(2.0, m, f), std::pow(1.0 + 2.0 * f / m, -m / 2.0), 1e-8)
                << f << " " << m;
        // chi-square with 2 df: e^(-x/2); with 1 df: erfc(sqrt(x/2))
        EXPECT_NEAR(StatFunc::chi_prob(2.0, f), std::exp(-f / 2.0), 1e-12) << f;
        EXPECT_NEAR(StatFunc::chi_prob(1.0, f), std::erfc(std::sqrt(f / 2.0)), 1e-12) << f;
        // t with 1 df (Cauchy) and 2 df, two-sided
        EXPECT_NEAR(StatFunc::t_prob(1.0, f, true), 1.0 - 2.0 * std::atan(f) / kPi, 1e-8) << f;
        EXPECT_NEAR(StatFunc::t_prob(2.0, f, true), 1.0 - f / std::sqrt(2.0 + f * f), 1e-8) << f;
        EXPECT_NEAR(StatFunc::t_prob(2.0, f, false), (1.0 - f / std::sqrt(2.0 + f * f)) / 2.0,
                    1e-8)
            << f;
    }
    EXPECT_EQ(StatFunc::F_prob(3.0, 17.0, 0.0), 1.0);
    EXPECT_EQ(StatFunc::t_prob(9.0, 0.0, true), 1.0);
    EXPECT_EQ(StatFunc::t_prob(9.0, 0.0, false), 0.5);
    // t^2 with n df is F(1, n).
    EXPECT_NEAR(StatFunc::t_prob(12.0, 2.5, true), StatFunc::F_prob(1.0, 12.0, 6.25), 1e-13);
}

// The logarithm of the two-sided t tail where the tail itself underflows,
// against closed forms and the leading term of the tail (exact to far below
// the tolerance at these t), and equal to log10 of t_prob elsewhere.
TEST(StatFuncDist, TailLogarithmBeyondTheRangeOfDoubles)
{
    const struct {
        double df, t, expected;
    } cases[] = {
        // 1 df: (2 / pi) atan(1 / t); t^2 overflows.
        {1.0, 1e308, std::log10(2.0 / kPi) - 308.0},
        // 2 df: 1 - t / sqrt(2 + t^2) = 1 / t^2 to first order.
        {2.0, 1e160, -320.0},
        // 3 df: (2 / pi) (phi - sin phi cos phi), phi = atan(sqrt(3) / t).
        {3.0, 1e110, std::log10(4.0 / (3.0 * kPi)) + 1.5 * std::log10(3.0) - 330.0},
        // 40 df: 2 c df^((df - 1) / 2) t^-df, c the density's constant.
        {40.0, 1e10,
         (std::log(2.0) + std::lgamma(20.5) - std::lgamma(20.0) - 0.5 * std::log(40.0 * kPi)) /
                 std::log(10.0) +
             19.5 * std::log10(40.0) - 400.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatFunc::t_prob(c.df, c.t, true), 0.0) << c.df;
        EXPECT_NEAR(StatFunc::t_prob_log10(c.df, c.t), c.expected, 1e-9) << c.df;
        EXPECT_NEAR(StatFunc::t_prob_log10(c.df, -c.t), c.expected, 1e-9) << c.df;
    }
    for (double t : {0.0, 0.7, 3.0, 40.0})
        EXPECT_EQ(StatFunc::t_prob_log10(77.0, t), std::log10(StatFunc::t_prob(77.0, t, true)));
}

struct KnownQuantile {
    const char* what;
    double value;     // what the function returns
    double expected;  // published quantile
};

TEST(StatFuncDist, CriticalValuesMatchPublishedQuantiles)
{
    const KnownQuantile cases[] = {
        {"F(0.95; 1, 100)", StatFunc::F_val(1.0, 100.0, 0.05), 3.936143},
        {"F(0.95; 2, 10)", StatFunc::F_val(2.0, 10.0, 0.05), 4.102821},
        {"t(0.975; 10)", StatFunc::t_val(10.0, 0.025), 2.228139},
        {"chi2(0.95; 1)", StatFunc::chi_val(1.0, 0.05), 3.841459},
        {"chi2(0.99; 10)", StatFunc::chi_val(10.0, 0.01), 23.209251},
        {"F(0.99; 5, 20)", StatFunc::F_val(5.0, 20.0, 0.01), 4.102685},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-6) << c.what;
}

TEST(StatFuncDist, CriticalValueInvertsTheTail)
{
    // Above 100 (the stepwise walk upwards), below 100, and far beyond 1e6
    // where F(2, 1) has the closed-form quantile (p^-2 - 1)/2.
    for (double p : {0.5, 0.05, 1e-3}) {
        const double f = StatFunc::F_val(3.0, 40.0, p);
        EXPECT_NEAR(StatFunc::F_prob(3.0, 40.0, f), p, 1e-8 * p) << p;
    }
    // F(1, 2) is the square of t with 2 df: P = 1 - f^(1/2) / (2 + f)^(1/2),
    // so its quantile is 2 (1 - p)^2 / (1 - (1 - p)^2), near 1e4 here.
    const double p12 = 1e-4;
    const double f12 = StatFunc::F_val(1.0, 2.0, p12);
    EXPECT_NEAR(f12, 2.0 * (1 - p12) * (1 - p12) / (1.0 - (1 - p12) * (1 - p12)), 1e-6 * f12);
    for (double p : {1e-2, 1e-3, 1e-4}) {
        const double expected = (1.0 / (p * p) - 1.0) / 2.0;
        EXPECT_NEAR(StatFunc::F_val(2.0, 1.0, p), expected, 1e-8 * expected + 1e-7) << p;
    }
    // The search returns 100 when it is the value within 1e-8.
    EXPECT_EQ(StatFunc::F_val(2.0, 1.0, StatFunc::F_prob(2.0, 1.0, 100.0)), 100.0);
}

// The search one step at a time, with no shortcut for far values.
template <typename Prob>
double stepwise_walk(Prob prob, double p)
{
    const double p100 = prob(100.0);
    if (std::fabs(p100 - p) < 1e-8) return 100.0;
    double x = p100 > p ? 200.0 : 0.0;
    int dir = p100 > p ? 1 : -1;
    double step = 100.0;
    for (;;) {
        const int nd = prob(x) > p ? 1 : -1;
        if (nd != dir) step /= 2.0;
        x += step * nd;
        dir = nd;
        if (step < 1e-8) return x;
    }
}

TEST(StatFuncDist, CriticalValueIsThatOfTheStepwiseWalk)
{
    struct Case {
        double df1, df2, p;
    };
    // Values below 100, just above it, and beyond 1e6 (up to about 5e6).
    const Case cases[] = {{1, 100, 0.05}, {4, 7, 1e-3}, {1, 1, 0.01},     {2, 1, 0.01},
                          {2, 1, 1e-3},   {2, 1, 3e-4}, {0.5, 0.8, 0.02}, {3, 0.6, 0.01}};
    for (const auto& c : cases) {
        const double walk = stepwise_walk(
            [&](double x) { return StatFunc::F_prob(c.df1, c.df2, x); }, c.p);
        EXPECT_EQ(StatFunc::F_val(c.df1, c.df2, c.p), walk) << c.df1 << " " << c.df2 << " " << c.p;
    }
    EXPECT_EQ(StatFunc::t_val(1.0, 1e-4),
              stepwise_walk([](double x) { return StatFunc::t_prob(1.0, x, false); }, 1e-4));
    EXPECT_EQ(StatFunc::chi_val(30.0, 1e-3),
              stepwise_walk([](double x) { return StatFunc::chi_prob(30.0, x); }, 1e-3));
}

TEST(StatFuncDist, CriticalValueSearchRefusesArgumentsItCannotEndOn)
{
    struct Case {
        const char* what;
        double (*call)();
    };
    const Case cases[] = {
        {"p = 0", [] { return StatFunc::F_val(1.0, 100.0, 0.0); }},
        {"p = 1", [] { return StatFunc::F_val(1.0, 100.0, 1.0); }},
        {"p < 0", [] { return StatFunc::F_val(1.0, 100.0, -0.1); }},
        {"p > 1", [] { return StatFunc::chi_val(1.0, 1.5); }},
        {"p NaN", [] { return StatFunc::F_val(1.0, 100.0, kNaN); }},
        {"chi p NaN", [] { return StatFunc::chi_val(3.0, kNaN); }},
        {"df1 = 0", [] { return StatFunc::F_val(0.0, 10.0, 0.05); }},
        {"df2 = 0", [] { return StatFunc::F_val(1.0, 0.0, 0.05); }},
        {"df NaN", [] { return StatFunc::F_val(kNaN, 10.0, 0.05); }},
        {"df infinite", [] { return StatFunc::chi_val(kInf, 0.05); }},
        {"t df = 0", [] { return StatFunc::t_val(0.0, 0.05); }},
        {"t p = 0.5", [] { return StatFunc::t_val(10.0, 0.5); }},
        {"t p > 0.5", [] { return StatFunc::t_val(10.0, 0.7); }},
        {"chi df = 0", [] { return StatFunc::chi_val(0.0, 0.05); }},
    };
    for (const auto& c : cases) {
        const std::string text = composed_text(c.call);
        EXPECT_NE(text.find("for a critical value"), std::string::npos) << c.what << ": " << text;
    }
    // A value that no step of the search can reach: F(2, 1) at 1e-9 lies
    // near 5e17, beyond the resolution of the walk.
    EXPECT_EQ(fixed_text([] { StatFunc::F_val(2.0, 1.0, 1e-9); }),
              "The critical value is too large to be found! StatFunc::F_val");
}

// ------------------------------------------------------------ ran1

// Park-Miller generator by a plain 64-bit product, with the Bays-Durham
// shuffle: an independent model of what ran1 must produce.
struct ReferenceRan1 {
    long table[32];
    long last;
    long state;
    static long step(long s) { return (16807L * s) % 2147483647L; }
    explicit ReferenceRan1(long seed) : state(seed)
    {
        for (int j = 39; j >= 0; --j) {
            state = step(state);
            if (j < 32) table[j] = state;
        }
        last = table[0];
    }
    double next()
    {
        state = step(state);
        const long j = last / 67108864L;
        last = table[j];
        table[j] = state;
        return static_cast<double>(last) / 2147483647.0;
    }
};

TEST(StatFuncRan1, ParkMillerMinimalStandard)
{
    // The 10,000th integer from seed 1 of the minimal standard generator.
    long x = 1;
    for (int i = 0; i < 10000; ++i) x = ReferenceRan1::step(x);
    EXPECT_EQ(x, 1043618065L);

    // ran1 spends 40 steps on its table, then one per call.
    long s = -1;
    for (int i = 0; i < 9960; ++i) StatFunc::ran1(s);
    EXPECT_EQ(s, 1043618065L);
}

TEST(StatFuncRan1, SequenceIsTheShuffledGenerator)
{
    for (long seed : {1L, 5L, 5251949L, 2147483646L}) {
        ReferenceRan1 ref(seed);
        long s = -seed;
        for (int i = 0; i < 2000; ++i) {
            const double u = StatFunc::ran1(s);
            ASSERT_DOUBLE_EQ(u, ref.next()) << seed << " " << i;
            ASSERT_EQ(s, ref.state);
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

// Each thread has its own generator state: a stream drawn on another thread
// meanwhile leaves this thread's stream as it would be alone, and a copy of
// the state taken and put back continues the stream exactly.
TEST(StatFuncRan1, EachThreadHasItsOwnState)
{
    auto draw = [](long& s, int k) {
        std::vector<double> v;
        for (int i = 0; i < k; ++i) v.push_back(StatFunc::ran1(s));
        v.push_back(StatFunc::gasdev(s));
        return v;
    };
    long alone = -99;
    const std::vector<double> head = draw(alone, 30);
    const std::vector<double> tail = draw(alone, 30);

    long s = -99;
    EXPECT_EQ(draw(s, 30), head);
    const StatFunc::RandomState kept = StatFunc::GetRandomState();
    const long kept_s = s;
    std::vector<double> other;
    std::thread([&] {
        long o = -5;
        other = draw(o, 200);
    }).join();
    EXPECT_EQ(draw(s, 30), tail);
    // Another stream on this thread changes the state; putting the copy
    // back continues the first stream.
    long o = -5;
    EXPECT_EQ(draw(o, 200), other);
    StatFunc::SetRandomState(kept);
    s = kept_s;
    EXPECT_EQ(draw(s, 30), tail);
    EXPECT_GT(StatFunc::GetRandomState().draws, kept.draws);
}

TEST(StatFuncRan1, NonPositiveStreamsReinitialise)
{
    long a = -1, b = 0;  // 0 starts from 1 like -1
    std::vector<double> first, second;
    for (int i = 0; i < 50; ++i) first.push_back(StatFunc::ran1(a));
    for (int i = 0; i < 50; ++i) second.push_back(StatFunc::ran1(b));
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    EXPECT_GT(a, 0);
}

TEST(StatFuncRan1, StreamsShareOneShuffleTable)
{
    // Alone, stream A's second output is fixed by its start ...
    long a = -11;
    StatFunc::ran1(a);
    const double alone = StatFunc::ran1(a);
    // ... but another stream re-initialising the table in between changes it.
    a = -11;
    StatFunc::ran1(a);
    long b = -12345;
    StatFunc::ran1(b);
    const double interleaved = StatFunc::ran1(a);
    EXPECT_NE(alone, interleaved);
}

TEST(StatFuncRan1, OversizedSeedsStayInsideTheGenerator)
{
    // Seeds beyond the modulus are reduced into it instead of driving the
    // shuffle index out of the table.
    for (long seed : {-2147483647L, -2147483648L, -9000000000000000000L,
                      std::numeric_limits<long>::min()}) {
        long s = seed;
        for (int i = 0; i < 100; ++i) {
            const double u = StatFunc::ran1(s);
            ASSERT_GT(u, 0.0) << seed;
            ASSERT_LT(u, 1.0) << seed;
            ASSERT_GE(s, 1) << seed;
            ASSERT_LT(s, 2147483647L) << seed;
        }
    }
    long s = -1;
    StatFunc::ran1(s);
    s = 4294967294L;  // 2 * (2^31 - 1): a positive multiple of the modulus
    for (int i = 0; i < 100; ++i) ASSERT_GT(StatFunc::ran1(s), 0.0);
}

TEST(StatFuncRan1, UniformDevReinitialisesOnEveryCall)
{
    long s = 5;
    const double u = StatFunc::UniformDev(0.0, 1.0, s);
    long r = -5;
    EXPECT_EQ(u, StatFunc::ran1(r));
    EXPECT_EQ(s, r);
    EXPECT_GT(s, 0);

    // The next call starts from the current stream value, negated.
    long t = -s;
    const double expected = 2.0 + 3.0 * StatFunc::ran1(t);
    EXPECT_EQ(StatFunc::UniformDev(2.0, 5.0, s), expected);
    EXPECT_EQ(s, t);

    EXPECT_EQ(fixed_text([&] { StatFunc::UniformDev(1.0, 1.0, s); }),
              "b must larger than a! StatFunc::UniformDev");
    EXPECT_EQ(fixed_text([&] { StatFunc::UniformDev(2.0, 1.0, s); }),
              "b must larger than a! StatFunc::UniformDev");
}

TEST(StatFuncRan1, RandAbsFollowsItsWalkAndStaysInRange)
{
    // lo = 1, hi = 6: m = 8, x -> 5x mod 32 until 1 + x/4 <= 6.
    long s = 1;
    EXPECT_EQ(StatFunc::RandAbs(1, 6, s), 2);  // x = 5
    EXPECT_EQ(s, 5);
    EXPECT_EQ(StatFunc::RandAbs(1, 6, s), 5);  // 25 -> 29 -> 17
    EXPECT_EQ(s, 17);

    for (long start : {-987654321L, -7L, 3L, 77L, 123456789L}) {
        long t = start;
        for (int i = 0; i < 200; ++i) {
            const long v = StatFunc::RandAbs(-3, 9, t);
            ASSERT_GE(v, -3) << start;
            ASSERT_LE(v, 9) << start;
        }
    }
}

TEST(StatFuncRan1, RandAbsRefusesWhatCannotEnd)
{
    long s = 1;
    EXPECT_NE(composed_text([&] { StatFunc::RandAbs(5, 4, s); }).find("StatFunc::RandAbs"),
              std::string::npos);
    // 12 is a fixed point of 5x mod 16 and 12/4 = 3 lies outside 0..2.
    s = 12;
    EXPECT_NE(composed_text([&] { StatFunc::RandAbs(0, 2, s); }).find("gives no number"),
              std::string::npos);
    EXPECT_EQ(s, 12);
}

// ------------------------------------------------------------ normal and gamma

TEST(StatFuncGauss, PolarMethodWithCachedPartner)
{
    long s = -3;
    const double g1 = StatFunc::gasdev(s);
    const long after_first = s;
    const double g2 = StatFunc::gasdev(s);
    EXPECT_EQ(s, after_first);  // the partner comes from the cache

    // The same pair from the uniforms themselves.
    long r = -3;
    double x1, x2, rr;
    do {
        x1 = 2.0 * StatFunc::ran1(r) - 1.0;
        x2 = 2.0 * StatFunc::ran1(r) - 1.0;
        rr = x1 * x1 + x2 * x2;
    } while (rr >= 1.0 || rr == 0.0);
    const double f = std::sqrt(-2.0 * std::log(rr) / rr);
    EXPECT_EQ(g1, x2 * f);
    EXPECT_EQ(g2, x1 * f);

    // A negative stream drops a cached value.
    long t = -3;
    StatFunc::gasdev(t);  // caches the partner
    long u = -3;
    EXPECT_EQ(StatFunc::gasdev(u), g1);
}

TEST(StatFuncGauss, FillDrawsWhatTheCallsDraw)
{
    // Starting states: a fresh negative stream, one part-way with and
    // without a cached partner, a negative stream while a partner is cached
    // (dropped), stream 0, and the first draw of a new thread.
    struct Start {
        const char* name;
        long stream;
        int before;  // deviates drawn on the stream beforehand
    };
    const Start starts[] = {{"fresh", -7, 0},  {"cached", -7, 3}, {"not cached", -7, 4},
                            {"negative drops", -7, 3}, {"zero", 0, 0}};
    auto check = [&](const char* name, long stream, std::size_t count) {
        const StatFunc::RandomState state = StatFunc::GetRandomState();
        long one = stream;
        std::vector<double> want;
        for (std::size_t i = 0; i < count; ++i) want.push_back(StatFunc::gasdev(one));
        const StatFunc::RandomState want_state = StatFunc::GetRandomState();
        std::vector<double> want_next;
        for (int i = 0; i < 3; ++i) want_next.push_back(StatFunc::gasdev(one));
        const long want_stream = one;

        StatFunc::SetRandomState(state);
        long all = stream;
        std::vector<double> got(count + 1, -99.0);
        StatFunc::gasdev_fill(all, got.data(), count);
        EXPECT_EQ(got.back(), -99.0) << name << " " << count;
        got.pop_back();
        EXPECT_EQ(got, want) << name << " " << count;
        EXPECT_TRUE(same_bits::state(StatFunc::GetRandomState(), want_state)) << name << " " << count;
        std::vector<double> next;
        for (int i = 0; i < 3; ++i) next.push_back(StatFunc::gasdev(all));
        EXPECT_EQ(next, want_next) << name << " " << count;
        EXPECT_EQ(all, want_stream) << name << " " << count;
    };
    for (const Start& st : starts)
        for (std::size_t count : {0, 1, 2, 5, 64, 1001}) {
            long s = st.stream;
            for (int i = 0; i < st.before; ++i) StatFunc::gasdev(s);
            if (std::string(st.name) == "negative drops") s = -11;
            check(st.name, s, count);
        }
    for (std::size_t count : {0, 1, 7})
        std::thread([&] { check("first draw of a thread", 5, count); }).join();
    // A long run: the generator's steps taken four at a time agree with the
    // steps one by one over some 400 000 uniforms.
    check("long run", -123456789, 300001);
}

TEST(StatFuncUniform, FillDrawsWhatTheCallsDraw)
{
    // Fresh negative streams, a stream part-way, stream 0, an oversized
    // seed; lengths around the steps taken four and 256 at a time.
    struct Start {
        long stream;
        int before;
    };
    for (const Start st : {Start{-7, 0}, Start{-7, 5}, Start{0, 0}, Start{-4000000000L, 0}})
        for (std::size_t count : {0u, 1u, 3u, 4u, 255u, 257u, 1030u}) {
            long s = st.stream;
            for (int i = 0; i < st.before; ++i) StatFunc::ran1(s);
            const StatFunc::RandomState state = StatFunc::GetRandomState();
            long one = s;
            std::vector<double> want;
            for (std::size_t i = 0; i < count; ++i) want.push_back(StatFunc::ran1(one));
            const StatFunc::RandomState want_state = StatFunc::GetRandomState();
            const double want_next = StatFunc::ran1(one);

            StatFunc::SetRandomState(state);
            long all = s;
            std::vector<double> got(count + 1, -1.0);
            StatFunc::ran1_fill(all, got.data(), count);
            EXPECT_EQ(got.back(), -1.0);
            got.pop_back();
            EXPECT_EQ(got, want) << st.stream << " " << count;
            EXPECT_TRUE(same_bits::state(StatFunc::GetRandomState(), want_state)) << st.stream << " " << count;
            EXPECT_EQ(StatFunc::ran1(all), want_next) << st.stream << " " << count;
        }
}

TEST(StatFuncGauss, DeviatesHaveTheirDistributionMoments)
{
    long s = -5251949;
    const int n = 40000;
    double sum = 0.0, sq = 0.0, usum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double g = StatFunc::gasdev(s);
        sum += g;
        sq += g * g;
    }
    for (int i = 0; i < n; ++i) usum += StatFunc::ran1(s);
    EXPECT_NEAR(sum / n, 0.0, 0.02);
    EXPECT_NEAR(sq / n, 1.0, 0.03);
    EXPECT_NEAR(usum / n, 0.5, 0.006);

    // Gamma(a) has mean and variance a; chi-square(df) mean df, variance 2df.
    // The gamma deviates draw their uniforms with UniformDev, whose table is
    // re-initialised at every call; that puts about 1/32 of its outputs below
    // 1/32 (the table slot picked is the value itself when it is that
    // small), so the moments are only near their targets: the tolerances
    // allow that known bias and catch gross faults.
    const int m = 20000;
    double gs = 0.0, gq = 0.0, cs = 0.0, cq = 0.0;
    for (int i = 0; i < m; ++i) {
        const double g = StatFunc::cheng_gamdev(s, 3.0);
        const double c = StatFunc::chidev(s, 7.0);
        gs += g;
        gq += g * g;
        cs += c;
        cq += c * c;
    }
    EXPECT_NEAR(gs / m, 3.0, 0.08);
    EXPECT_NEAR(gq / m - (gs / m) * (gs / m), 3.0, 0.4);
    EXPECT_NEAR(cs / m, 7.0, 0.15);
    EXPECT_NEAR(cq / m - (cs / m) * (cs / m), 14.0, 1.5);
}

TEST(StatFuncGauss, GammaDeviatesRefuseShapesThatNeverAccept)
{
    long s = -1;
    for (double df : {2.0, 1.0, -4.0, kNaN, kInf})
        EXPECT_EQ(fixed_text([&] { StatFunc::chidev(s, df); }),
                  "Invalid degree of freedom! StatFunc::chidev")
            << df;
    for (double a : {1.0, 0.5, kNaN, kInf})
        EXPECT_NE(composed_text([&] { StatFunc::cheng_gamdev(s, a); }).find("cheng_gamdev"),
                  std::string::npos)
            << a;
}

TEST(StatFuncGauss, SequenceWithMeanAndVariance)
{
    long s = -77;
    std::vector<double> v(3, 9.0);
    StatFunc::gasdev_seq(s, v, 4, 10.0, 9.0);
    long r = -77;
    ASSERT_EQ(v.size(), 4u);
    for (double x : v) EXPECT_EQ(x, 10.0 + 3.0 * StatFunc::gasdev(r));
    EXPECT_NE(composed_text([&] { StatFunc::gasdev_seq(s, v, 4, 0.0, -1.0); }).find("variance"),
              std::string::npos);
}

TEST(StatFuncGauss, SequenceWithExactSampleVariance)
{
    long s = -5251949;
    std::vector<double> v;
    EXPECT_EQ(fixed_text([&] { StatFunc::gasdev_seq(s, v, 1, 4.0); }),
              "Invalid size! StatFunc::gasdev_seq");
    StatFunc::gasdev_seq(s, v, 6, 0.0);
    EXPECT_EQ(v, std::vector<double>(6, 0.0));

    struct Case {
        long n;
        double var;
    };
    // 100000 values (the residuals of the largest simulated population):
    // the redraws are bounded by the values drawn, so the draw ends at once.
    for (const Case c : {Case{5, 4.0}, Case{2, 0.5}, Case{300, 25.0}, Case{3000, 100.0},
                         Case{100000, 2.5}}) {
        StatFunc::gasdev_seq(s, v, c.n, c.var);
        ASSERT_EQ(static_cast<long>(v.size()), c.n);
        double sum = 0.0, sq = 0.0;
        for (double x : v) {
            sum += x;
            sq += x * x;
        }
        if (c.n <= 300) {
            EXPECT_LT(std::fabs(sum), 2.220446049250313e-16) << c.n;
        }
        EXPECT_NEAR(sum / c.n, 0.0, 1e-12) << c.n;
        EXPECT_NEAR(sq / (c.n - 1), c.var, 1e-12 * c.var) << c.n;
    }
    EXPECT_NE(composed_text([&] { StatFunc::gasdev_seq(s, v, 5, -2.0); }).find("variance"),
              std::string::npos);
}

}  // namespace
