#include "mapping/ScanStat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/StatFunc.h"

namespace ScanStat {

bool DFValid(double df1, double df2)
{
    return df1 > 0.0 && df2 > 0.0 && std::isfinite(df1) && std::isfinite(df2);
}

void CheckTrait(const std::string& trait, const std::vector<double>& y, const Matrix& X,
                const Matrix& U)
{
    const long obs_num = static_cast<long>(y.size());
    const long base =
        static_cast<long>(X.size()) + (U.size() > 1 ? static_cast<long>(U.size()) - 1 : 0);
    const long need = base + 3;
    if (obs_num < need) {
        std::ostringstream os;
        os << "Trait \"" << trait << "\" has " << obs_num
           << " observation(s), too few to map QTL: at least " << need << " are needed!";
        throw os.str();
    }
    for (double v : y)
        if (v != y[0]) return;
    std::ostringstream os;
    os << "Trait \"" << trait << "\" has the same value " << y[0]
       << " in every observation: there is nothing to map!";
    throw os.str();
}

double PermuCrtF(std::vector<double>& max_F, long N, double alpha)
{
    if (N < 1 || static_cast<long>(max_F.size()) != N) {
        std::ostringstream os;
        os << "The list of permutation maxima holds " << max_F.size() << " values instead of "
           << N << "! ScanStat::PermuCrtF";
        throw os.str();
    }
    const long c = static_cast<long>(static_cast<double>(N) * (1.0 - alpha));
    if (c < 1 || c > N - 1) {
        std::ostringstream os;
        os << N << " permutations are too few for the significance level " << alpha
           << ": the critical value needs a permutation maximum on each side of it!";
        throw os.str();
    }
    std::stable_sort(max_F.begin(), max_F.end());
    return (max_F[static_cast<std::size_t>(c)] + max_F[static_cast<std::size_t>(c - 1)]) * 0.5;
}

void FDRCrtVal(const std::vector<double>& P, const std::vector<double>& F, double alpha,
               double df1, double df2, double& crt_P, double& crt_F)
{
    std::vector<double> p = P;
    std::vector<double> qv;
    double fdr = 0.0;
    crt_P = StatFunc::ControlFDR_Storey(p, qv, alpha, fdr);
    // The inverted F value can come out a few units of 1e-9 above the F of
    // the test whose P value is the threshold, which would drop that test
    // although the rule keeps it; so crt_F is at most the smallest F of the
    // passing tests.  Only tests whose P value underflowed to 0 pass a
    // threshold of 0.
    crt_F = crt_P > 0.0 ? CrtF(df1, df2, crt_P) : std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < P.size() && k < F.size(); ++k)
        if (P[k] <= crt_P && F[k] < crt_F) crt_F = F[k];
}

double CrtF(double df1, double df2, double p)
{
    if (!(df1 > 0.0) || !(df2 > 0.0) || !std::isfinite(df1) || !std::isfinite(df2)) {
        std::ostringstream os;
        os << "Invalid degrees of freedom (" << df1 << ", " << df2
           << ") for a critical F value! ScanStat::CrtF";
        throw os.str();
    }
    if (p >= 1.0) return 0.0;
    if (!(p > 0.0)) throw "A critical P value must be above 0! ScanStat::CrtF";
    // The stepwise search walks up in steps of 100; beyond 1e7 it would take
    // more than 1e5 steps, so such a value is found by bisection instead.
    const double far = 1e7;
    if (!(StatFunc::F_prob(df1, df2, far) > p)) return StatFunc::F_val(df1, df2, p);
    const double log_p = std::log(p);
    double lo = far;
    double hi = far;
    while (LogFProb(df1, df2, hi) > log_p) {
        lo = hi;
        hi *= 2.0;
        if (!std::isfinite(hi)) return lo;
    }
    for (int i = 0; i < 200 && hi - lo > 1e-8 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (LogFProb(df1, df2, mid) > log_p)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double LogFProb(double df1, double df2, double F)
{
    if (!(F > 0.0)) return 0.0;
    const double a = df2 / 2.0;
    const double b = df1 / 2.0;
    const double x = df2 / (df2 + df1 * F);
    if (!(x > 0.0)) return -std::numeric_limits<double>::infinity();
    // In the lower branch of the incomplete beta function P = bt * cf / a,
    // whose logarithm stays finite where bt underflows.
    if (x < (a + 1.0) / (a + b + 2.0)) {
        const double ln_bt = StatFunc::gammln(a + b) - StatFunc::gammln(a) - StatFunc::gammln(b) +
                             a * std::log(x) + b * std::log(1.0 - x);
        return ln_bt + std::log(StatFunc::betacf(a, b, x)) - std::log(a);
    }
    return std::log(StatFunc::F_prob(df1, df2, F));
}

bool DropExceeds(double df1, double df2, double F, double F_peak, double factor)
{
    const double p0 = StatFunc::F_prob(df1, df2, F_peak);
    if (p0 >= DBL_MIN || !(factor > 0.0)) return StatFunc::F_prob(df1, df2, F) > factor * p0;
    return LogFProb(df1, df2, F) > std::log(factor) + LogFProb(df1, df2, F_peak);
}

}  // namespace ScanStat
