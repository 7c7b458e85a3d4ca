// Set-up, the three tests, the single-marker and pair scans and the peak
// filters of the marker t tests of heterosis.  The triple scan lives in
// MkHetT_Test_triple.cpp, the result file in MkHetT_Test_output.cpp.
#include "heterosis/MkHetT_Test.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "heterosis/HetTest.h"
#include "population/data.h"

namespace {

// The largest trait value in size that the tests take.
constexpr double kMaxValue = 1e150;

// Relative rounding error of the class means, with room to spare: 16 units
// of the last place.
constexpr double kMeanRounding = 16.0 * CommFunc::DoubleErr;

}  // namespace

// Only the pointer is stored here; nothing is read from the population until Init, which throws
// when the pointer is null.
MkHetT_Test::MkHetT_Test(data* d) : _data(d) {}

MkHetT_Test::MkHetT_Test() = default;

MkHetT_Test::~MkHetT_Test() = default;

// Init must come first: the scans read the trait values, class tables and neighbourhoods it fills.
// Each scan then keeps its results in its own members.
void MkHetT_Test::Implement()
{
    std::cout << "Initializing......" << std::endl;
    Init();
    std::cout << "\nPerform single-marker scan for heterosis......" << std::endl;
    OneLocusHet();
    std::cout << "\nPerform two-marker scan for heterosis......" << std::endl;
    TwoLocusHet();
    std::cout << "\nPerform three-marker scan for heterosis......" << std::endl;
    ThreeLocusHet();
}

void MkHetT_Test::Init()
{
    // This throws a string literal, whereas RequireValues throws a std::string, so a handler for
    // one type does not catch the other.
    if (_data == nullptr) throw "No population to test! MkHetT_Test::Init";
    HetTest::RequireThreeClasses(*_data, "The heterosis t test");
    _mk_num = _data->ttl_mk_num();
    _trait_num = _data->trait_num();
    _mk_name.assign(static_cast<std::size_t>(_mk_num), std::string());
    // The population numbers markers from 1, while the tables here count from 0; hence the + 1
    // here and in the linkage group calls below.
    for (long i = 0; i < _mk_num; ++i) _mk_name[i] = _data->mk_name(i + 1);

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _y.assign(T, {});
    _H_P1.assign(T, {});
    _H_F1.assign(T, {});
    _H_P2.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _y[t]);
        RequireValues(*_data, t, _y[t], "The heterosis t test");
        // Each table is indexed by marker, then by observation in the order of _y[t]. ClassTest
        // walks a marker's column up to _y[t].size(), so the column must be at least that long.
        _data->X_mk_H(t, _H_P1[t], _H_F1[t], _H_P2[t]);
    }

    // W(m): three steps to each side, each taken only while the marker
    // reached is not the end of m's linkage group.
    _W.assign(static_cast<std::size_t>(_mk_num), {0, 0});
    // Both ends are inclusive. For marker 5 in a group that starts at 3 and runs on past 8, L goes
    // 5, 4, 3 and stays there while R reaches 8, giving {3, 8}. Stopping at the group's ends also
    // keeps the indices inside the marker range.
    for (long m = 0; m < _mk_num; ++m) {
        long L = m, R = m;
        for (int step = 0; step < 3; ++step) {
            if (!_data->left_LG_edge(L + 1)) --L;
            if (!_data->right_LG_edge(R + 1)) ++R;
        }
        _W[m] = {L, R};
    }
}

void MkHetT_Test::RequireValues(data& popu, const char* who)
{
    std::vector<double> y;
    for (long t = 0; t < popu.trait_num(); ++t) {
        popu.obs(t, y);
        RequireValues(popu, t, y, who);
    }
}

// The negated <= also rejects NaN, for which each comparison is false; a plain > would let it
// through. At the limit a deviation from the mean is at most 2e150, whose square, 4e300, still
// leaves room for summing.
void MkHetT_Test::RequireValues(data& popu, long t, const std::vector<double>& y,
                                const char* who)
{
    // Larger values would overflow the class sums of squares and end in a t
    // of NaN.
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!(std::fabs(y[i]) <= kMaxValue)) {
            std::ostringstream os;
            os << who << " takes trait values of at most " << kMaxValue
               << " in size, but the value of observation " << i + 1 << " of the trait \""
               << popu.trait_name(t) << "\" is " << y[i] << "!";
            throw os.str();
        }
}

// The scan must precede both filters, which read its -log10 P values. One scan serves two
// selections: the first cut at the fixed level, the second at the critical P of the
// false-discovery rule.
void MkHetT_Test::OneLocusHet()
{
    PlotMk();
    FltMk(_mk, false);
    FltMk(_mk_FDR, true);
}

void MkHetT_Test::TwoLocusHet()
{
    PlotMk_2();
    FltMk_2(_pair, false);
    FltMk_2(_pair_FDR, true);
}

void MkHetT_Test::ThreeLocusHet()
{
    PlotMk_3();
    FltMk_3(_triple, false);
    FltMk_3(_triple_FDR, true);
}

// ------------------------------------------------------------------ tests

bool MkHetT_Test::Contrast(const double n[3], const double m[3], double ss, double min_class,
                           double& t, double& df)
{
    // A false return leaves t at 0, but df is 0 only when a class is too small; past that check it
    // is already set. The classes come in the order P1, F1, P2.
    t = 0.0;
    df = 0.0;
    if (n[0] < min_class || n[1] < min_class || n[2] < min_class) return false;
    // Three class means are estimated, so three degrees of freedom go. With one observation in
    // each class df is 0, s2 becomes 0, and the check on se below returns false instead of
    // dividing by 0.
    df = n[0] + n[1] + n[2] - 3.0;
    const double s2 = CommFunc::FloatNotEqual(df, 0.0) ? ss / df : 0.0;
    // The weights are the squared contrast coefficients (-1/2, 1, -1/2) over the class sizes. With
    // sizes 10, 20, 10, means 4, 9, 6 and ss 148: df = 37, s2 = 4, the weights add up to 0.1, se =
    // 0.632 and t = (9 - 2 - 3) / 0.632 = 6.32.
    const double w1 = CommFunc::FloatNotEqual(n[0], 0.0) ? 0.25 / n[0] : 0.0;
    const double w2 = CommFunc::FloatNotEqual(n[1], 0.0) ? 1.0 / n[1] : 0.0;
    const double w3 = CommFunc::FloatNotEqual(n[2], 0.0) ? 0.25 / n[2] : 0.0;
    const double se = std::sqrt((w2 + w1 + w3) * s2);
    // A standard error below the rounding of the class means is a pooled
    // variance of 0 that the sums of squares did not meet exactly (values
    // such as 1000.1 are not held exactly); its t would be rounding noise
    // over rounding noise.
    const double rounding = kMeanRounding * (std::fabs(m[1]) + 0.5 * std::fabs(m[0]) +
                                             0.5 * std::fabs(m[2]));
    if (!CommFunc::FloatNotEqual(se, 0.0) || se <= rounding) return false;
    t = (m[1] - 0.5 * m[0] - 0.5 * m[2]) / se;
    return true;
}

// P = 0.001 gives 3. P = 0 gives infinity, which is why test results go through MinusLog10P
// instead.
double MkHetT_Test::MinusLog10(double p)
{
    // 0.0 - x rather than -x: P = 1 gives 0, not -0, in the result file.
    return 0.0 - std::log10(p);
}

// Below the smallest positive normal double, about 2.2e-308, P loses digits or becomes 0, so its
// logarithm is then computed directly from t and df. Very strong signals thus stay finite and can
// still be ranked by the peak filters.
double MkHetT_Test::MinusLog10P(double p, double df, double t)
{
    if (p >= std::numeric_limits<double>::min()) return MinusLog10(p);
    return 0.0 - StatFunc::t_prob_log10(df, t);
}

void MkHetT_Test::ClassTest(long t, const long* markers, long count, double min_class,
                            double& tval, double& p, double* log_p) const
{
    const std::vector<double>& y = _y[t];
    const std::size_t n = y.size();
    // This order must match the one Contrast expects: the middle class is the one set against the
    // mean of the outer two.
    const Table* H[3] = {&_H_P1[t], &_H_F1[t], &_H_P2[t]};
    double cnt[3], mean[3], ss = 0.0;
    // These are the results of a test that cannot be made; the early return below and a false
    // Contrast both leave them standing. With -log10 P at 0, such a marker set fails the cut of
    // any level below 1.
    tval = 0.0;
    p = 1.0;
    if (log_p != nullptr) *log_p = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double* col[3] = {nullptr, nullptr, nullptr};
        // The count must lie between 1 and 3: weight starts from col[0], and col has three places.
        // With 0/1 indicators, an observation that is F1 at one marker and P1 at another has a
        // product of 0 in each class and drops out of the test.
        for (long r = 0; r < count; ++r) col[r] = (*H[c])[markers[r]].data();
        // The joint class: the product of the markers' indicators.
        auto weight = [&](std::size_t i) {
            double w = col[0][i];
            for (long r = 1; r < count; ++r) w *= col[r][i];
            return w;
        };
        double nc = 0.0, sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = weight(i);
            nc += w;
            sum += w * y[i];
        }
        cnt[c] = nc;
        // This also guards the division below, so min_class has to be above 0; the callers pass 1
        // or 3.
        if (nc < min_class) return;
        mean[c] = sum / nc;
        // The second pass sums squared deviations from the finished mean, which avoids the
        // cancellation of subtracting two large sums when the values are large beside their
        // spread.
        double sc = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = y[i] - mean[c];
            sc += weight(i) * (d * d);
        }
        ss += sc;
    }
    double df;
    if (Contrast(cnt, mean, ss, min_class, tval, df)) {
        // P is taken at the size of t, so an F1 above or below the mid-parent value counts alike;
        // the direction survives only in the sign of tval.
        p = StatFunc::t_prob(df, std::fabs(tval), true);
        if (log_p != nullptr) *log_p = MinusLog10P(p, df, tval);
    }
}

double MkHetT_Test::CalcuT_Mk(long t, long j, double& tval, double& p, double* log_p) const
{
    const long markers[1] = {j};
    // A single marker needs just one observation per class, while pairs and triples need three in
    // each joint class.
    ClassTest(t, markers, 1, 1.0, tval, p, log_p);
    return p;
}

void MkHetT_Test::CalcuT_Mk_2(long t, long j, long k, double& tval, double& p,
                              double* log_p) const
{
    const long markers[2] = {j, k};
    ClassTest(t, markers, 2, 3.0, tval, p, log_p);
}

void MkHetT_Test::CalcuT_Mk_3(long t, long i, long j, long k, double& tval, double& p,
                              double* log_p) const
{
    const long markers[3] = {i, j, k};
    ClassTest(t, markers, 3, 3.0, tval, p, log_p);
}

// ------------------------------------------------------- scans and filters

double MkHetT_Test::LevelCut() const
{
    // The filters compare on the -log10 scale, where a smaller P is a larger value: a level of
    // 0.05 becomes a cut of about 1.30.
    return MinusLog10(g_SL_mk);
}

void MkHetT_Test::PlotMk()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::vector<double> zeros(static_cast<std::size_t>(_mk_num), 0.0);
    _t_1.assign(T, zeros);
    _p_1.assign(T, zeros);
    _log_p_1.assign(T, zeros);
    _crit_p_1.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        for (long j = 0; j < _mk_num; ++j)
            CalcuT_Mk(t, j, _t_1[t][j], _p_1[t][j], &_log_p_1[t][j]);
        // Markers that could not be tested are in this list too, with P = 1, and so count among
        // the tests given to the rule.
        _crit_p_1[t] = StatFunc::ControlFDR_Zou(_p_1[t], g_SL_mk);
    }
}

std::vector<long> MkHetT_Test::MkPeaks(const std::vector<double>& log_p, const Neighbourhoods& W,
                                       double cut)
{
    auto value = [&log_p](const std::array<long, 1>& a) { return log_p[a[0]]; };
    std::vector<long> peaks;
    // A value equal to the cut passes. The cut is checked first, so the neighbourhood search runs
    // only for markers that reach it.
    for (long j = 0; j < static_cast<long>(log_p.size()); ++j)
        if (log_p[j] >= cut && IsPeak<1>({j}, W, value)) peaks.push_back(j);
    return peaks;
}

void MkHetT_Test::FltMk(std::vector<std::vector<long>>& selection, bool use_FDR)
{
    selection.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t)
        selection[t] = MkPeaks(_log_p_1[t], _W, use_FDR ? MinusLog10(_crit_p_1[t]) : LevelCut());
}

void MkHetT_Test::PlotMk_2()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t M = static_cast<std::size_t>(_mk_num);
    // Only the entries with j < k are filled. The diagonal and the lower half stay 0, also in
    // _p_2, where 0 is no P value; readers must put the smaller marker index first.
    const Table zeros(M, std::vector<double>(M, 0.0));
    _t_2.assign(T, zeros);
    _p_2.assign(T, zeros);
    _log_p_2.assign(T, zeros);
    _crit_p_2.assign(T, 0.0);
    // The tested P values are gathered separately because the zeros in the unused half of _p_2
    // would pass for extreme results. Four markers give 6 entries here, not 16.
    std::vector<double> list;
    for (long t = 0; t < _trait_num; ++t) {
        list.clear();
        for (long j = 0; j < _mk_num; ++j)
            for (long k = j + 1; k < _mk_num; ++k) {
                CalcuT_Mk_2(t, j, k, _t_2[t][j][k], _p_2[t][j][k], &_log_p_2[t][j][k]);
                list.push_back(_p_2[t][j][k]);
            }
        // A scan without tests has no crossing (see PlotMk_3).
        _crit_p_2[t] = list.empty() ? g_SL_mk : StatFunc::ControlFDR_Zou(list, g_SL_mk);
    }
}

void MkHetT_Test::PairPeaks(const Table& log_p, const Neighbourhoods& W, double cut,
                            std::vector<std::vector<long>>& pairs)
{
    const long m = static_cast<long>(log_p.size());
    auto value = [&log_p](const std::array<long, 2>& a) { return log_p[a[0]][a[1]]; };
    for (long j = 0; j + 1 < m; ++j)
        for (long k = j + 1; k < m; ++k) {
            // Directly adjacent markers are never reported as a pair: (4, 5) is dropped, (4, 6)
            // can stay.
            if (log_p[j][k] < cut || k - j < 2 || !IsPeak<2>({j, k}, W, value)) continue;
            pairs[0].push_back(j);
            pairs[1].push_back(k);
        }
}

void MkHetT_Test::FltMk_2(std::vector<std::vector<std::vector<long>>>& pairs, bool use_FDR)
{
    // PairPeaks only appends, so each trait needs its two empty lists beforehand; the reset also
    // keeps a repeated call from doubling the selection.
    pairs.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(2));
    for (long t = 0; t < _trait_num; ++t)
        PairPeaks(_log_p_2[t], _W, use_FDR ? MinusLog10(_crit_p_2[t]) : LevelCut(), pairs[t]);
}

void MkHetT_Test::FltMk_3(std::vector<std::vector<std::vector<long>>>& triples, bool use_FDR)
{
    triples.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(3));
    for (long t = 0; t < _trait_num; ++t) {
        // The triples of PlotMk_3 passed the level cut, and the critical P of
        // the false-discovery rule is never above the level, so the rule's
        // selection is among them.
        const double cut = use_FDR ? MinusLog10(_crit_p_3[t]) : LevelCut();
        const std::vector<std::vector<long>>& found = _triple_peak[t];
        // No peak search happens here, only the cut. Entry r of the three marker lists and of
        // _triple_peak_log_p[t] belongs to the same triple, so these lists must stay parallel.
        for (std::size_t r = 0; r < found[0].size(); ++r) {
            if (_triple_peak_log_p[t][r] < cut) continue;
            for (int c = 0; c < 3; ++c) triples[t][c].push_back(found[c][r]);
        }
    }
}
