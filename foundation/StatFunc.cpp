#include "foundation/StatFunc.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/ParkMiller.h"

namespace StatFunc {

// Random streams are 64-bit longs; the walk of RandAbs relies on that width.
static_assert(sizeof(long) == 8, "StatFunc needs a 64-bit long");

namespace {

// ---------------------------------------------------------- generator state

using park_miller::kIA;
using park_miller::kIA2;
using park_miller::kIA3;
using park_miller::kIA4;
using park_miller::kIM;
using park_miller::kNTab;
using park_miller::mul_mod;

// The state shared by every stream of a thread: the shuffle table, the
// generator's last output and the cached partner of the polar method.
thread_local long g_shuffle[kNTab] = {};
thread_local long g_last_out = 0;
thread_local bool g_gauss_cached = false;
thread_local double g_gauss_value = 0.0;
// Uniform deviates drawn on this thread.
thread_local unsigned long g_draws = 0;

// Brings a stream value into the generator's range 1..kIM-1.  Values already
// inside it are kept; others are reduced modulo kIM (0 becomes 1), so that an
// oversized seed can never drive the shuffle index out of the table.
inline long to_state(long s)
{
    if (s >= 1 && s < kIM) return s;
    s %= kIM;
    if (s < 0) s = -s;
    return s == 0 ? 1 : s;
}

// ---------------------------------------------------------- critical values

// Stepwise walk of the critical-value search: x moves in steps of 100 until
// it passes the value where prob(x) falls to p, then the step is halved at
// every change of direction until it is below 1e-8.  The arguments have been
// checked by the caller, so prob(0) > p and prob falls towards 0.
//
// Beyond x = 1e6 the walk upwards would cost a distribution call per 100, so
// from there the first grid point 100k with prob(100k) <= p is found by
// doubling and bisection over k; for a decreasing prob it is the point the
// walk would reach.  A value beyond 2^53 cannot be stepped to at all.
template <typename Prob>
double crit_search(Prob prob, double p, const char* too_large, const char* no_end)
{
    const double p100 = prob(100.0);
    if (CommFunc::Abs(p100 - p) < 1e-8) return 100.0;

    double x;
    double step = 100.0;
    int dir;
    if (p100 > p) {
        x = 200.0;
        dir = 1;
        constexpr long kWalkEnd = 10000;  // grid index where the walk gives way
        long k = 2;
        while (k < kWalkEnd && prob(x) > p) {
            x += 100.0;
            ++k;
        }
        if (k == kWalkEnd && prob(x) > p) {
            constexpr double kLastGrid = 9007199254740992.0 / 100.0;  // 2^53 / 100
            long lo = k;  // prob(100 lo) > p
            long hi = 2 * k;
            while (prob(100.0 * static_cast<double>(hi)) > p) {
                lo = hi;
                hi *= 2;
                if (static_cast<double>(hi) > kLastGrid) throw too_large;
            }
            while (hi - lo > 1) {  // prob(100 lo) > p >= prob(100 hi)
                const long mid = lo + (hi - lo) / 2;
                if (prob(100.0 * static_cast<double>(mid)) > p)
                    lo = mid;
                else
                    hi = mid;
            }
            x = 100.0 * static_cast<double>(hi);
        }
    } else {
        x = 0.0;
        dir = -1;
    }

    // 34 halvings end the search; each takes at most a few steps on a
    // decreasing prob.  The bound only guards against a distribution that
    // misbehaves numerically.
    for (long it = 0; it < 100000; ++it) {
        const int nd = prob(x) > p ? 1 : -1;
        if (nd != dir) step /= 2.0;
        x += step * nd;
        dir = nd;
        if (step < 1e-8) return x;
    }
    throw no_end;
}

// Refuses a probability outside (0, hi) or degrees of freedom that are not
// positive and finite: with them the search could not end.
void check_crit_args(const char* func, double p, double hi, double df1, double df2, bool two_df)
{
    const bool df_ok = df1 > 0.0 && std::isfinite(df1) &&
                       (!two_df || (df2 > 0.0 && std::isfinite(df2)));
    if (!df_ok) {
        std::ostringstream os;
        os << "Invalid degrees of freedom (" << df1;
        if (two_df) os << ", " << df2;
        os << ") for a critical value! StatFunc::" << func;
        throw os.str();
    }
    if (!(p > 0.0 && p < hi)) {
        std::ostringstream os;
        os << "Invalid probability " << p << " for a critical value, it must lie between 0 and "
           << hi << "! StatFunc::" << func;
        throw os.str();
    }
}

}  // namespace

// ---------------------------------------------------------- special functions

double gammln(double x)
{
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                  24.01409824083091,     -1.231739572450155,
                                  0.001208650973866179, -5.395239384953e-06};
    double y = x;
    double t = x + 5.5;
    t -= (x + 0.5) * std::log(t);
    double ser = 1.000000000190015;
    for (int j = 0; j < 6; ++j) ser += cof[j] / ++y;
    return -t + std::log(2.5066282746310007 * ser / x);
}

void gser(double& P, double a, double x, double& L)
{
    L = gammln(a);
    if (x <= 0.0) {
        if (x < 0.0) throw "x less than 0 in routine gser";
        P = 0.0;
        return;
    }
    constexpr long double kEps = 1.0842021724855044340e-19L;  // 2^-63
    double ap = a;
    double del = 1.0 / a;
    double sum = del;
    for (int n = 0; n < 500; ++n) {
        ap += 1.0;
        del *= x / ap;
        sum += del;
        if (CommFunc::Abs(del) < CommFunc::Abs(sum) * kEps) {
            P = sum * std::exp(-x + a * std::log(x) - L);
            return;
        }
    }
    throw "a too large, ITMAX too small in routine gser";
}

void gcf(double& Q, double a, double x, double& L)
{
    constexpr double kFloor = 4.503599627370496e-285;
    L = gammln(a);
    double b = x + 1.0 - a;
    double c = 2.220446049250313e+284;  // 1 / kFloor
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= 100; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = b + an / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) <= CommFunc::DoubleErr) {
            Q = std::exp(-x + a * std::log(x) - L) * h;
            return;
        }
    }
    throw "a too large, ITMAX too small in gcf";
}

double gammp(double a, double x)
{
    if (!(x >= 0.0) || !(a > 0.0)) throw "Invalid arguments in routine gammp";
    double r, L;
    if (x < a + 1.0) {
        gser(r, a, x, L);
        return r;
    }
    gcf(r, a, x, L);
    return 1.0 - r;
}

double betacf(double a, double b, double x)
{
    constexpr double kFloor = 1.0020841800044864e-292;  // 2^-970
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kFloor) d = kFloor;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) <= 1e-8) break;
    }
    return h;
}

namespace {

// ln Gamma(a + b) - ln Gamma(a) - ln Gamma(b), remembered for the last pair:
// the scans and F tests call betai again and again with the same degrees of
// freedom.  The value is formed exactly as without the memory.
double ln_beta_ratio(double a, double b)
{
    thread_local double last_a = std::numeric_limits<double>::quiet_NaN();
    thread_local double last_b = std::numeric_limits<double>::quiet_NaN();
    thread_local double last_value = 0.0;
    if (!(a == last_a && b == last_b)) {
        last_value = gammln(a + b) - gammln(a) - gammln(b);
        last_a = a;
        last_b = b;
    }
    return last_value;
}

}  // namespace

double betai(double a, double b, double x)
{
    if (x < 0.0 || x > 1.0) throw "Bad x in routine betai!";
    double bt = 0.0;
    if (x != 0.0 && x != 1.0)
        bt = std::exp(ln_beta_ratio(a, b) + a * std::log(x) + b * std::log(1.0 - x));
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * betacf(a, b, x) / a;
    return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

// ---------------------------------------------------------- distributions

double F_prob(double df1, double df2, double F)
{
    return betai(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * F));
}

double t_prob(double df, double t, bool two_sided)
{
    const double p = betai(df / 2.0, 0.5, df / (df + t * t));
    return two_sided ? p : p / 2.0;
}

double t_prob_log10(double df, double t)
{
    const double p = t_prob(df, t, true);
    const double a = df / 2.0, b = 0.5;
    const double tt = std::fabs(t);
    if (p >= std::numeric_limits<double>::min() || !(tt > 0.0)) return std::log10(p);
    // I_x(a, b) with x = df / (df + t^2), which is small here:
    // x^a (1 - x)^b cf(a, b, x) / (a B(a, b)), taken in logarithms.
    const double r = df / tt / tt;   // df / t^2, 0 when t^2 overflows
    const double ln_x = std::log(df) - 2.0 * std::log(tt) - std::log1p(r);
    const double ln_1mx = -std::log1p(r);
    const double x = r / (1.0 + r);
    if (!(x < (a + 1.0) / (a + b + 2.0))) return std::log10(p);
    const double ln_p = ln_beta_ratio(a, b) + a * ln_x + b * ln_1mx +
                        std::log(betacf(a, b, x)) - std::log(a);
    return ln_p / std::log(10.0);
}

double chi_prob(double df, double x)
{
    return 1.0 - gammp(df / 2.0, x / 2.0);
}

double F_val(double df1, double df2, double p)
{
    check_crit_args("F_val", p, 1.0, df1, df2, true);
    return crit_search([df1, df2](double x) { return F_prob(df1, df2, x); }, p,
                       "The critical value is too large to be found! StatFunc::F_val",
                       "The critical value search does not converge! StatFunc::F_val");
}

double t_val(double df, double p)
{
    check_crit_args("t_val", p, 0.5, df, 0.0, false);
    return crit_search([df](double x) { return t_prob(df, x, false); }, p,
                       "The critical value is too large to be found! StatFunc::t_val",
                       "The critical value search does not converge! StatFunc::t_val");
}

double chi_val(double df, double p)
{
    check_crit_args("chi_val", p, 1.0, df, 0.0, false);
    return crit_search([df](double x) { return chi_prob(df, x); }, p,
                       "The critical value is too large to be found! StatFunc::chi_val",
                       "The critical value search does not converge! StatFunc::chi_val");
}

// ---------------------------------------------------------- random numbers

namespace {

// What ran1 does before it draws: a stream <= 0, or the thread's first
// call, re-initialises the shuffle table (from -stream, or from 1); any
// other stream is brought into the generator's range.  Afterwards the
// stream lies in 1..kIM-1 and the last output is not 0, so a second call
// changes nothing.
inline void start_draw(long& idum)
{
    if (idum <= 0 || g_last_out == 0) {
        // -idum for a non-positive stream, 1 for a first call with a
        // positive one (and for 0).
        idum = idum <= 0 ? to_state(idum) : 1;
        for (int j = kNTab + 7; j >= 0; --j) {
            idum = park_miller::step(idum);
            if (j < kNTab) g_shuffle[j] = idum;
        }
        g_last_out = g_shuffle[0];
    } else {
        idum = to_state(idum);
    }
}

// One uniform deviate from a started stream and the given table and last
// output (the thread's, or local copies of them).
inline double shuffled_draw(long& idum, long* shuffle, long& last_out)
{
    idum = park_miller::step(idum);
    return park_miller::shuffle(idum, shuffle, last_out);
}

// lg[p] := sqrt(-2 lg[p] / rr[p]) for the kept pairs, lg[p] holding ln rr[p]
// (the polar method's factor): the same multiplication, division and square
// root per pair (each correctly rounded), four pairs at a time where the
// processor has the registers.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void root_factors_avx2(double* lg, const double* rr,
                                                       std::size_t kept)
{
    const __m256d m2 = _mm256_set1_pd(-2.0);
    std::size_t p = 0;
    for (; p + 4 <= kept; p += 4) {
        const __m256d x = _mm256_div_pd(_mm256_mul_pd(m2, _mm256_loadu_pd(lg + p)),
                                        _mm256_loadu_pd(rr + p));
        _mm256_storeu_pd(lg + p, _mm256_sqrt_pd(x));
    }
    for (; p < kept; ++p) lg[p] = std::sqrt(-2.0 * lg[p] / rr[p]);
}
#endif

void root_factors(double* lg, const double* rr, std::size_t kept)
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        root_factors_avx2(lg, rr, kept);
        return;
    }
#endif
    for (std::size_t p = 0; p < kept; ++p) lg[p] = std::sqrt(-2.0 * lg[p] / rr[p]);
}

// u[0 .. n-1] become the next n uniform deviates of a started stream with
// the given table and last output (local copies of the thread's): the
// generator's steps four at a time from one value (a^1..a^4 times it,
// modulo 2^31 - 1: the very values of the steps one by one), then the
// shuffle, whose chain is the one left.
void uniforms(long& stream, long* shuffle, long& last_out, double* u, std::size_t n)
{
    long steps[256];
    for (std::size_t k0 = 0; k0 < n; k0 += 256) {
        const std::size_t m = std::min<std::size_t>(256, n - k0);
        std::size_t k = 0;
        for (; k + 4 <= m; k += 4) {
            steps[k] = mul_mod(kIA, stream);
            steps[k + 1] = mul_mod(kIA2, stream);
            steps[k + 2] = mul_mod(kIA3, stream);
            steps[k + 3] = mul_mod(kIA4, stream);
            stream = steps[k + 3];
        }
        for (; k < m; ++k) stream = steps[k] = park_miller::step(stream);
        for (k = 0; k < m; ++k) u[k0 + k] = park_miller::shuffle(steps[k], shuffle, last_out);
    }
}

}  // namespace

void polar_factors(double* f, const double* rr, std::size_t pairs)
{
    for (std::size_t p = 0; p < pairs; ++p) f[p] = std::log(rr[p]);
    root_factors(f, rr, pairs);
}

void ran1_fill(long& idum, double* out, std::size_t count)
{
    if (count == 0) return;
    start_draw(idum);
    long stream = idum;
    long last_out = g_last_out;
    long shuffle[kNTab];
    std::copy(g_shuffle, g_shuffle + kNTab, shuffle);
    uniforms(stream, shuffle, last_out, out, count);
    idum = stream;
    g_last_out = last_out;
    std::copy(shuffle, shuffle + kNTab, g_shuffle);
    g_draws += count;
}

void StartStream(long& idum)
{
    start_draw(idum);
}

double ran1(long& idum)
{
    start_draw(idum);
    ++g_draws;
    return shuffled_draw(idum, g_shuffle, g_last_out);
}

RandomState GetRandomState()
{
    RandomState st;
    std::copy(g_shuffle, g_shuffle + kNTab, st.shuffle);
    st.last_out = g_last_out;
    st.gauss_cached = g_gauss_cached;
    st.gauss_value = g_gauss_value;
    st.draws = g_draws;
    return st;
}

void SetRandomState(const RandomState& st)
{
    std::copy(st.shuffle, st.shuffle + kNTab, g_shuffle);
    g_last_out = st.last_out;
    g_gauss_cached = st.gauss_cached;
    g_gauss_value = st.gauss_value;
    g_draws = st.draws;
}

double UniformDev(double a, double b, long& idum)
{
    if (!(a < b)) throw "b must larger than a! StatFunc::UniformDev";
    if (idum > 0) idum = -idum;
    return a + (b - a) * ran1(idum);
}

long RandAbs(long lo, long hi, long& idum)
{
    if (hi < lo) {
        std::ostringstream os;
        os << "Invalid range " << lo << ".." << hi << ", the upper bound is below the lower! "
           << "StatFunc::RandAbs";
        throw os.str();
    }
    // The span is formed without overflow; 4m and 5 times a remainder below
    // it must fit a long.
    const unsigned long span = static_cast<unsigned long>(hi) - static_cast<unsigned long>(lo);
    if (span >= (1UL << 58)) {
        std::ostringstream os;
        os << "Range " << lo << ".." << hi << " too wide! StatFunc::RandAbs";
        throw os.str();
    }
    long m = 2;
    while (static_cast<unsigned long>(m) < span + 1) m *= 2;
    const long mod = 4 * m;
    // 5x mod 4m, taken on x mod 4m so that no product overflows; a negative
    // remainder is moved into 0..4m-1, so the result never falls below lo.
    auto next = [mod](long x) {
        long r = (5 * (x % mod)) % mod;
        return r < 0 ? r + mod : r;
    };
    long x = next(idum);
    const long first = x;
    // The walk is periodic (period at most m); a period without a value in
    // range would never end.
    for (long it = 0; static_cast<unsigned long>(x / 4) > span; ++it) {
        x = next(x);
        if (x == first || it > m) {
            std::ostringstream os;
            os << "The random stream " << idum << " gives no number in " << lo << ".." << hi
               << "! StatFunc::RandAbs";
            throw os.str();
        }
    }
    idum = x;
    return lo + x / 4;
}

double gasdev(long& idum)
{
    if (idum < 0) g_gauss_cached = false;
    if (g_gauss_cached) {
        g_gauss_cached = false;
        return g_gauss_value;
    }
    double v1, v2, r;
    do {
        v1 = 2.0 * ran1(idum) - 1.0;
        v2 = 2.0 * ran1(idum) - 1.0;
        r = v1 * v1 + v2 * v2;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    g_gauss_value = v1 * f;
    g_gauss_cached = true;
    return v2 * f;
}

void gasdev_fill(long& idum, double* out, std::size_t count)
{
    if (count == 0) return;
    if (idum < 0) g_gauss_cached = false;
    std::size_t i = 0;
    if (g_gauss_cached) {
        g_gauss_cached = false;
        out[i++] = g_gauss_value;
        if (i == count) return;
    }
    // The pairs are drawn as gasdev draws them, from copies of the thread's
    // state, in rounds: a round tries as many pairs as the deviates still
    // wanted need at the least (every pair tried would be tried by the
    // calls one by one too), first drawing all their uniforms, then finding
    // the pairs inside the unit circle, then turning those into deviates.
    start_draw(idum);
    long stream = idum;
    long last_out = g_last_out;
    long shuffle[kNTab];
    std::copy(g_shuffle, g_shuffle + kNTab, shuffle);
    unsigned long draws = 0;
    constexpr std::size_t kRound = 256;
    double u[2 * kRound], rr[kRound], lg[kRound], w1[kRound], w2[kRound];
    double partner = 0.0;
    while (i < count) {
        const std::size_t pairs = std::min(kRound, (count - i + 1) / 2);
        uniforms(stream, shuffle, last_out, u, 2 * pairs);
        draws += 2 * pairs;
        std::size_t kept = 0;
        for (std::size_t p = 0; p < pairs; ++p) {
            const double v1 = 2.0 * u[2 * p] - 1.0;
            const double v2 = 2.0 * u[2 * p + 1] - 1.0;
            const double r = v1 * v1 + v2 * v2;
            w1[kept] = v1;
            w2[kept] = v2;
            rr[kept] = r;
            kept += (r < 1.0 && r != 0.0) ? 1 : 0;
        }
        polar_factors(lg, rr, kept);
        for (std::size_t p = 0; p < kept; ++p) {
            const double f = lg[p];
            out[i++] = w2[p] * f;
            partner = w1[p] * f;
            if (i == count) {
                g_gauss_cached = true;
                break;
            }
            out[i++] = partner;
        }
    }
    // gasdev keeps the partner of its last pair also once it is taken.
    g_gauss_value = partner;
    idum = stream;
    g_last_out = last_out;
    std::copy(shuffle, shuffle + kNTab, g_shuffle);
    g_draws += draws;
}

void gasdev_seq(long& idum, std::vector<double>& v, long n, double mean, double var)
{
    if (!(var >= 0.0)) {
        std::ostringstream os;
        os << "Invalid variance " << var << "! StatFunc::gasdev_seq";
        throw os.str();
    }
    v.clear();
    if (n <= 0) return;
    v.reserve(static_cast<std::size_t>(n));
    const double sd = std::sqrt(var);
    for (long i = 0; i < n; ++i) v.push_back(mean + sd * gasdev(idum));
}

void gasdev_seq(long& idum, std::vector<double>& v, long n, double var)
{
    if (n <= 1) throw "Invalid size! StatFunc::gasdev_seq";
    if (CommFunc::FloatEqual(var, 0.0)) {
        v.assign(static_cast<std::size_t>(n), 0.0);
        return;
    }
    if (!(var > 0.0)) {
        std::ostringstream os;
        os << "Invalid variance " << var << "! StatFunc::gasdev_seq";
        throw os.str();
    }
    // A sum of centred values is zero only up to rounding, and the chance that
    // it falls below 2^-52 shrinks about as 1/n: a draw needs about n tries
    // on average.  After far more tries than that the last centred, rescaled
    // draw (mean zero up to rounding) is taken as it stands instead of
    // drawing without end.  The tries are also bounded by the values they
    // draw (2e7, a fraction of a second), since n tries of n values grow
    // as n^2: a residual draw of 100000 observations would take about a
    // minute, and one of a million hours.  Below some thousand values the
    // first bound is the smaller one, so those draws are as before.
    constexpr long kRedrawValues = 20000000;
    const long max_redraws = std::min(1000 + 20 * n, std::max(1L, kRedrawValues / n));
    double sum = 0.0;
    for (long tries = 0;; ++tries) {
        double s2 = 0.0;
        do {
            gasdev_seq(idum, v, n, 0.0, var);
            sum = 0.0;
            for (double x : v) sum += x;
            const double mean = sum / static_cast<double>(n);
            s2 = 0.0;
            for (double& x : v) {
                x -= mean;
                s2 += x * x;
            }
            s2 /= static_cast<double>(n - 1);
        } while (s2 < 0.01 * var);
        const double scale = std::sqrt(var / s2);
        sum = 0.0;
        for (double& x : v) {
            x *= scale;
            sum += x;
        }
        if (!CommFunc::FloatNotEqual(sum, 0.0) || tries + 1 >= max_redraws) return;
    }
}

double cheng_gamdev(long& idum, double a)
{
    // With a <= 1 (or an infinite or NaN shape) the acceptance tests are
    // never met and the rejection loop would not end.
    if (!(a > 1.0) || !std::isfinite(a)) {
        std::ostringstream os;
        os << "Invalid shape parameter " << a << ", it must exceed 1! StatFunc::cheng_gamdev";
        throw os.str();
    }
    const double a1 = a - 1.0;
    double w;
    for (;;) {
        const double u1 = UniformDev(0.0, 1.0, idum);
        const double u2 = UniformDev(0.0, 1.0, idum);
        w = (a - 1.0 / (6.0 * a)) * u1 / (a1 * u2);
        if (2.0 * (u2 - 1.0) / a1 + w + 1.0 / w < 2.0) break;
        if (2.0 * std::log(u2) / a1 - std::log(w) + w < 1.0) break;
    }
    return a1 * w;
}

double chidev(long& idum, double df)
{
    if (!(df > 2.0) || !std::isfinite(df)) throw "Invalid degree of freedom! StatFunc::chidev";
    return 2.0 * cheng_gamdev(idum, df / 2.0);
}

}  // namespace StatFunc
