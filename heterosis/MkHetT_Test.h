// MkHetT_Test: marker t tests of heterosis.  For every trait of one
// population it asks whether the mean of the heterozygous marker class
// departs from the mid-parent value, the average of the two homozygous class
// means: at single markers, at pairs of markers (individuals heterozygous at
// both against those P1P1 at both and those P2P2 at both) and at triples.
// The statistic of classes with n_c members and means m_c is
//     t = (m2 - m1/2 - m3/2) / sqrt((1/n2 + 1/(4 n1) + 1/(4 n3)) s^2),
// s^2 the pooled within-class variance on n1 + n2 + n3 - 3 degrees of
// freedom, with its two-sided P.  Each scan is cut at the level g_SL_mk and
// at the critical P of Zou's false-discovery-rate rule over all its tests,
// and only peaks among neighbouring markers are kept; Output writes the
// result file.
//
// The object does not own its population, which must outlive it and must be
// able to hold the three genotype classes (Init refuses doubled haploids, RI
// lines and backcrosses).  Use: construct on a loaded population, Implement()
// once, then Output any number of times.
//
// Guards: a test whose statistic is undefined reports t 0 and P 1, so it
// never passes a cut: a class smaller than the test's minimum (1 for single
// markers, 3 for joint classes of pairs and triples) or a standard error of 0
// (by CommFunc::FloatNotEqual, or below the rounding of the class means),
// that is a pooled variance of 0.  Init refuses trait values above 1e150 in
// size, whose sums of squares would overflow.  A P too small for a double
// keeps a finite -log10 P, from the logarithm of the tail (MinusLog10P).
//
// Memory: the triple tests are not kept.  The triple scan holds the -log10 P
// of seven triple rows at a time (the rows of a triple's neighbours), keeps
// of each triple only its P when it is at most g_SL_mk (all that the
// false-discovery rule needs) and keeps the peaks; the t and P of a written
// triple are computed again from the indicators, the same numbers.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class data;

class MkHetT_Test {
public:
    // W[m] = {first, last}: the neighbourhood of marker m.
    using Neighbourhoods = std::vector<std::array<long, 2>>;
    // A matrix as the program keeps it, or a table [j][k].
    using Table = std::vector<std::vector<double>>;

    explicit MkHetT_Test(data* d);
    // An object without a population; it cannot run.
    MkHetT_Test();
    virtual ~MkHetT_Test();

    MkHetT_Test(const MkHetT_Test&) = delete;
    MkHetT_Test& operator=(const MkHetT_Test&) = delete;

    // The whole analysis, with its progress messages on standard output.
    void Implement();
    // Writes the result file name; it appears only when completely written.
    // Throws "Can not open the file \"<name>\" for output!" when it can not
    // be created, and refuses a protected file of the program
    // (HetTest::CannotOpenResult).
    void Output(const std::string& name) const;
    // Writes the result text to out.  Both throw a constant string when the
    // analysis has not run to its end.
    void Output(std::ostream& out) const;

    // Steps of Implement.
    void Init();
    void OneLocusHet();
    void TwoLocusHet();
    void ThreeLocusHet();

    // Scans and filters; use_FDR selects the false-discovery-rate cut instead
    // of the level cut.
    void PlotMk();
    void FltMk(std::vector<std::vector<long>>& selection, bool use_FDR);
    void PlotMk_2();
    void FltMk_2(std::vector<std::vector<std::vector<long>>>& pairs, bool use_FDR);
    // The triple scan: the critical P of every trait and the triples that
    // pass the level cut, are peaks and are spaced apart (see FltMk_3).
    void PlotMk_3();
    void FltMk_3(std::vector<std::vector<std::vector<long>>>& triples, bool use_FDR);

    // The tests of trait t at markers j, k, i (0-based indexes); each sets
    // tval and p (and -log10 p into *log_p when given, see MinusLog10P), and
    // CalcuT_Mk returns p as well.
    double CalcuT_Mk(long t, long j, double& tval, double& p, double* log_p = nullptr) const;
    void CalcuT_Mk_2(long t, long j, long k, double& tval, double& p,
                     double* log_p = nullptr) const;
    void CalcuT_Mk_3(long t, long i, long j, long k, double& tval, double& p,
                     double* log_p = nullptr) const;

    // ---- results (after Implement) ----
    long mk_num() const { return _mk_num; }
    long trait_num() const { return _trait_num; }
    // W(m): the markers _W[m][0] .. _W[m][1], up to three on each side of m,
    // never outside m's linkage group.
    const Neighbourhoods& W() const { return _W; }
    const std::vector<std::vector<double>>& t_1() const { return _t_1; }
    const std::vector<std::vector<double>>& p_1() const { return _p_1; }
    const std::vector<std::vector<double>>& log_p_1() const { return _log_p_1; }
    const std::vector<double>& crit_p_1() const { return _crit_p_1; }
    const std::vector<std::vector<long>>& mk() const { return _mk; }
    const std::vector<std::vector<long>>& mk_FDR() const { return _mk_FDR; }
    const std::vector<std::vector<std::vector<double>>>& t_2() const { return _t_2; }
    const std::vector<std::vector<std::vector<double>>>& p_2() const { return _p_2; }
    const std::vector<std::vector<std::vector<double>>>& log_p_2() const { return _log_p_2; }
    const std::vector<double>& crit_p_2() const { return _crit_p_2; }
    const std::vector<std::vector<std::vector<long>>>& pair() const { return _pair; }
    const std::vector<std::vector<std::vector<long>>>& pair_FDR() const { return _pair_FDR; }
    const std::vector<double>& crit_p_3() const { return _crit_p_3; }
    const std::vector<std::vector<std::vector<long>>>& triple() const { return _triple; }
    const std::vector<std::vector<std::vector<long>>>& triple_FDR() const { return _triple_FDR; }

    // ---- the peak filters, on the -log10 P of one trait ----
    // The markers j, ascending, with log_p[j] >= cut and no marker of W(j)
    // strictly greater.
    static std::vector<long> MkPeaks(const std::vector<double>& log_p, const Neighbourhoods& W,
                                     double cut);
    // Appends to pairs[0] and pairs[1] the pairs j < k, in scan order, with
    // log_p[j][k] >= cut, k - j >= 2 and no other pair a < b, a in W(j), b in
    // W(k), strictly greater.
    static void PairPeaks(const Table& log_p, const Neighbourhoods& W, double cut,
                          std::vector<std::vector<long>>& pairs);
    // The same for the triples i < j < k of m markers (j - i >= 2 and k - j
    // >= 2), appended to triples[0..2] with their -log10 P in log_p.
    // fill_row(i, row) sets row[j * m + k] to the -log10 P of (i, j, k) for
    // every i < j < k; it is called once per row, in ascending order, and no
    // more than seven rows are held at a time.
    using RowFill = std::function<void(long i, std::vector<double>& row)>;
    static void TriplePeaks(long m, const Neighbourhoods& W, double cut, const RowFill& fill_row,
                            std::vector<std::vector<long>>& triples, std::vector<double>& log_p);
    // True when no other combination a_0 < .. < a_{K-1}, a_r in W(m_r), has a
    // value strictly greater than value(m).
    template <std::size_t K, typename Value>
    static bool IsPeak(const std::array<long, K>& m, const Neighbourhoods& W, Value value);

    // Refuses trait values above 1e150 in size (whose sums of squares would
    // overflow) with a message that begins with who and names the trait and
    // the observation (counted among the trait's non-missing ones); Init
    // calls it, a driver may call it first to name its data file.
    static void RequireValues(data& popu, const char* who);

    // The contrast of three classes with counts n, means m and pooled sum of
    // squares ss: sets t and df and returns true; returns false with t 0 when
    // a class has fewer than min_class members or the standard error is 0
    // (below the rounding of the means).
    static bool Contrast(const double n[3], const double m[3], double ss, double min_class,
                         double& t, double& df);
    // -log10 p, with 0 (not -0) for p = 1.
    static double MinusLog10(double p);
    // -log10 of the P of a test, p = t_prob(df, |t|, true): MinusLog10(p),
    // or, where p is below the range of normal doubles (0 when it
    // underflows, at |t| of some hundreds), the logarithm of the tail itself,
    // so that the -log(P) column and the peak filters keep their order.
    static double MinusLog10P(double p, double df, double t);

private:
    // The test of trait t on the joint classes of the given markers.
    void ClassTest(long t, const long* markers, long count, double min_class, double& tval,
                   double& p, double* log_p) const;
    double LevelCut() const;
    static void RequireValues(data& popu, long t, const std::vector<double>& y,
                              const char* who);
    // Throws a constant string unless the analysis has run to its end (an
    // object whose Implement failed is only partly filled).
    void RequireResults() const;
    // Rows of the result file.
    void OutputMkRow(std::ostream& os, long t, long j) const;
    void OutputPairRow(std::ostream& os, long t, long j, long k) const;
    void OutputTripleRow(std::ostream& os, long t, long i, long j, long k) const;

    data* _data = nullptr;
    std::vector<std::string> _mk_name;
    long _mk_num = 0;
    long _trait_num = 0;
    // Per trait: the non-missing observations, all environments together.
    std::vector<std::vector<double>> _y;
    // Per trait, one column per marker: 1/0 indicators of P1P1, F1 and P2P2
    // (a code that is missing or partly informative counts as its most
    // probable genotype).
    std::vector<Table> _H_P1, _H_F1, _H_P2;
    Neighbourhoods _W;
    // Single markers, per trait and marker.
    std::vector<std::vector<double>> _t_1, _p_1, _log_p_1;
    std::vector<double> _crit_p_1;
    std::vector<std::vector<long>> _mk, _mk_FDR;
    // Pairs, per trait: [j][k], filled for j < k, 0 elsewhere.
    std::vector<Table> _t_2, _p_2, _log_p_2;
    std::vector<double> _crit_p_2;
    // Per trait: [0] first and [1] second marker of each selected pair.
    std::vector<std::vector<std::vector<long>>> _pair, _pair_FDR;
    // Triples, per trait: the critical P, the triples found by PlotMk_3 with
    // their -log10 P, and the two selections ([0], [1], [2]: the markers).
    std::vector<double> _crit_p_3;
    std::vector<std::vector<std::vector<long>>> _triple_peak;
    std::vector<std::vector<double>> _triple_peak_log_p;
    std::vector<std::vector<std::vector<long>>> _triple, _triple_FDR;
};

// The driver of the tool "heterosis-t": loads the population of the map and
// data file (format 0 own, 1 QTL Cartographer, 2 MapMaker/QTL) through the
// population factory, refuses one that can not hold the three genotype
// classes with a message naming the data file, runs the test and writes the
// result file under exactly the name given (see HetTest::RunJob for the
// checks made first).
void run_MkHetT_Test(long format, const std::string& map_file, const std::string& data_file,
                     const std::string& result);

namespace mkhett_detail {

// Whether some a_R < .. < a_{K-1}, a_r in W(m_r), after the chosen a_0 ..
// a_{R-1}, other than m itself, has a value strictly greater than v.
template <std::size_t R, std::size_t K, typename Value>
bool AnyGreater(const std::array<long, K>& m, const MkHetT_Test::Neighbourhoods& W,
                Value& value, double v, std::array<long, K>& a)
{
    if constexpr (R == K) {
        return a != m && value(a) > v;
    } else {
        long first = W[m[R]][0];
        if constexpr (R > 0) first = std::max(first, a[R - 1] + 1);
        for (a[R] = first; a[R] <= W[m[R]][1]; ++a[R])
            if (AnyGreater<R + 1>(m, W, value, v, a)) return true;
        return false;
    }
}

}  // namespace mkhett_detail

template <std::size_t K, typename Value>
bool MkHetT_Test::IsPeak(const std::array<long, K>& m, const Neighbourhoods& W, Value value)
{
    std::array<long, K> a{};
    return !mkhett_detail::AnyGreater<0>(m, W, value, value(m), a);
}
