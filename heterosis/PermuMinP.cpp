/*
 * Turns permuted F values into a critical P. Add keeps the largest F of each permutation per pair
 * of degrees of freedom, LowerMinP lowers a list of smallest P values with them, and CritP reads
 * the critical value from such a list. At fixed degrees of freedom P falls as F grows, so one
 * F_prob per pair and permutation is enough.
 */
#include "heterosis/PermuMinP.h"

#include <algorithm>
#include <sstream>

#include "foundation/StatFunc.h"

PermuMinP::PermuMinP(long permutations) : _n(permutations > 0 ? permutations : 0) {}

void PermuMinP::Add(const double* F, double df_x, double df_e)
{
    if (!(df_x > 0.0) || !(df_e > 0.0) || _n == 0) return;
    std::size_t c = 0;
    while (c < _df.size() && (_df[c].first != df_x || _df[c].second != df_e)) ++c;
    if (c == _df.size()) {
        _df.emplace_back(df_x, df_e);
        _max_F.emplace_back(static_cast<std::size_t>(_n), 0.0);
    }
    double* m = _max_F[c].data();
    for (long i = 0; i < _n; ++i)
        if (F[i] > m[i]) m[i] = F[i];
}

void PermuMinP::LowerMinP(std::vector<double>& min_p) const
{
    if (static_cast<long>(min_p.size()) != _n)
        throw "The list of smallest permuted P values does not fit the permutations! "
              "PermuMinP::LowerMinP";
    for (std::size_t c = 0; c < _df.size(); ++c)
        for (long i = 0; i < _n; ++i) {
            const double F = _max_F[c][static_cast<std::size_t>(i)];
            // A maximum still at 0 would give P = 1, which lowers nothing.
            if (F == 0.0) continue;
            const double p = StatFunc::F_prob(_df[c].first, _df[c].second, F);
            if (min_p[static_cast<std::size_t>(i)] > p) min_p[static_cast<std::size_t>(i)] = p;
        }
}

double PermuMinP::CritP(std::vector<double> min_p, double alpha)
{
    const long N = static_cast<long>(min_p.size());
    const long k = static_cast<long>(static_cast<double>(N) * alpha);
    if (k < 1 || k >= N) {
        std::ostringstream os;
        os << N << " permutation(s) are too few for the marker level " << alpha
           << " of \"_SL_marker\": the critical P value needs at least one permuted minimum "
              "below it!";
        throw os.str();
    }
    // The list is a copy, so sorting leaves the caller's order alone. With 1000 minima and alpha
    // 0.05, k is 50 and the result is midway between the 50th and 51st smallest.
    std::sort(min_p.begin(), min_p.end());
    return (min_p[static_cast<std::size_t>(k)] + min_p[static_cast<std::size_t>(k - 1)]) * 0.5;
}
