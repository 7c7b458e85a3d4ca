// Heterosis statistics of the dominance model and its hybrid prediction: the
// mid-parent and better-parent heterosis of every QTL and trait, the
// "_heterosis" and "_QTL_heterosis" blocks, the F1 value and the superior
// hybrids searched from the superior lines.

#include "mapping/MCIM_D.h"

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <sstream>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/ResultLookup.h"
#include "mapping/ResultText.h"

namespace {

// An effect counts in the heterosis statistics only when its P value does
// not exceed the QTL level (a P value equal to it keeps the effect).
double counted(double effect, double p)
{
    // The comparison is strict, so with a level of 0.05 a P value of 0.05 keeps its effect and
    // 0.051 turns it into 0. Callers can then do plain arithmetic on the result without testing
    // significance again.
    return p > g_SL_QTL ? 0.0 : effect;
}

// Every per-trait list of effects and pair loci must hold an entry for each
// trait of the genotype list.
void check_lists(std::size_t traits, const std::vector<std::vector<double>>& a,
                 const std::vector<std::vector<double>>& d,
                 const std::vector<std::vector<double>>& aa,
                 const std::vector<std::vector<double>>& ad,
                 const std::vector<std::vector<double>>& da,
                 const std::vector<std::vector<double>>& dd,
                 const std::vector<std::vector<std::vector<long>>>& pairs, const char* where)
{
    // Only the outer sizes are compared here. The number of effects within a trait is not checked,
    // so callers must keep those inner lists in step with the trait's codes.
    const std::size_t sizes[] = {a.size(), d.size(), aa.size(), ad.size(),
                                 da.size(), dd.size(), pairs.size()};
    // Longer lists pass, because the callers index them only up to the number of traits in the
    // genotype list. The first list that is too short ends the check with a std::string exception,
    // before the caller has touched its output lists.
    for (std::size_t s : sizes)
        if (s < traits) {
            std::ostringstream os;
            os << "The effects are given for " << s << " traits instead of " << traits << "! "
               << where;
            throw os.str();
        }
}

}  // namespace

// ------------------------------------------------------------ statistics

void MCIM_D::CalcuFixHR(long t)
{
    const long n = ResultLookup::At(_QTL_num, t);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Growing the outer lists leaves the results of other traits in place. Clearing only entry t
    // means that a repeated call for the same trait replaces its values instead of appending to
    // them.
    if (_HMP_q.size() < T) _HMP_q.resize(T);
    if (_HBP_q.size() < T) _HBP_q.resize(T);
    _HMP_q[t].clear();
    _HBP_q[t].clear();
    // Every QTL pushes one value into both lists, a dropped one pushing 0, so position j stays the
    // same QTL here as in _QTL_kept, _a and _d. OutputHR relies on this when it looks the values
    // up by j.
    for (long j = 0; j < n; ++j) {
        double hmp = 0.0, hbp = 0.0;
        if (ResultLookup::At(_QTL_kept, t, j) == 1) {
            // The two effects are filtered separately, since a QTL is kept when either of them is
            // significant. With d = 4 and a = -1.5 both counted, hmp is 2 and hbp is 0.5; if d
            // fails the level, hmp is 0 and hbp is -1.5.
            const double d = counted(_d[t][j], _d_P[t][j]);
            const double a = counted(_a[t][j], _a_P[t][j]);
            hmp = 0.5 * d;
            // The F1 against the better of the two parents: the mid-parent
            // heterosis less the parents' distance from their mean, which is
            // |a| whichever parent is the better one (never above HMP(q)).
            hbp = hmp - std::fabs(a);
        }
        _HMP_q[t].push_back(hmp);
        _HBP_q[t].push_back(hbp);
    }
}

// Sums the per-QTL values of one trait into its totals. FitTraits runs it from full_mdl right
// after QTLTable, which receives the kept flags that CalcuFixHR reads; OutputHeterosis and
// OutputHR need the results afterwards.
void MCIM_D::CalcuHR(long t)
{
    // This has to come first: it rebuilds the two lists that are summed below. The call is
    // virtual, so a derived model can supply other per-QTL values and keep this summation.
    CalcuFixHR(t);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (std::vector<double>* v : {&_QTL_HMP, &_HMP, &_QTL_HBP, &_HBP})
        if (v->size() < T) v->resize(T, 0.0);
    double hmp = 0.0, hbp = 0.0;
    for (double v : _HMP_q[t]) hmp += v;
    // Each hbp already has its own |a| taken off, so additive effects of opposite sign do not
    // cancel in the total: a = 1 and a = -1 together lower it by 2.
    for (double v : _HBP_q[t]) hbp += v;
    // The QTL sum and the trait total are equal in this model because no pair contribution is
    // added. They are stored apart since OutputHeterosis prints only the totals.
    _QTL_HMP[t] = hmp;
    _HMP[t] = hmp;
    _QTL_HBP[t] = hbp;
    _HBP[t] = hbp;
}

void MCIM_D::CalcuRandHR(long) {}

// ------------------------------------------------------------ texts

void MCIM_D::OutputHeterosis(long precision, long width)
{
    // Starting from empty texts makes a repeated call replace the blocks. No trait is skipped in
    // the loop, so one without QTL still gets its header and rows.
    _het_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long E = _env_num;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);
        os << "_heterosis\n";
        ResultText::Field(os, "Hr", width);
        // With several environments the block has one column per environment and leaves the
        // general total out; with one environment it has the single column "general". Three
        // environments give the columns e1, e2 and e3.
        if (E > 1) {
            for (long e = 0; e < E; ++e) ResultText::Field(os, "e" + std::to_string(e + 1), width);
            os << "\n";
            ResultText::Field(os, "mid-parent", width);
            for (long e = 0; e < E; ++e)
                ResultText::Number(os, ResultLookup::At(_HMP_env, t, e), precision, width);
            os << "\n";
            ResultText::Field(os, "better parent", width);
            for (long e = 0; e < E; ++e)
                ResultText::Number(os, ResultLookup::At(_HBP_env, t, e), precision, width);
            os << "\n";
        } else {
            ResultText::Field(os, "general", width);
            os << "\n";
            ResultText::Field(os, "mid-parent", width);
            ResultText::Number(os, ResultLookup::At(_HMP, t), precision, width);
            os << "\n";
            ResultText::Field(os, "better parent", width);
            ResultText::Number(os, ResultLookup::At(_HBP, t), precision, width);
            os << "\n";
        }
        _het_text[t] = os.str();
    }
}

void MCIM_D::OutputHR(long precision, long width)
{
    // A trait without QTL keeps the empty text assigned here, and output then prints just a line
    // break for it.
    _QTL_het_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long E = _env_num;
    const bool envs = E > 1;
    // A P value that the model has not filled counts as not significant.
    auto p_at = [](const std::vector<std::vector<std::vector<double>>>& P, long t, long j,
                   long e) { return ResultLookup::Has(P, t, j, e) ? P[t][j][e] : 1.0; };
    // The dash takes the same column width as a number, so the columns stay aligned under the
    // header.
    auto value_or_dash = [&](std::ostream& os, double v, bool dash) {
        if (dash)
            ResultText::Field(os, "---", width);
        else
            ResultText::Number(os, v, precision, width);
    };
    for (long t = 0; t < _trait_num; ++t) {
        const long n = ResultLookup::At(_QTL_num, t);
        if (n <= 0) continue;
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);
        os << "_QTL_heterosis\n";
        ResultText::Field(os, "QTL", 10);
        // The header order is HMP(q), the HMP(qe) columns, HBP(q), then the HBP(qe) columns. The
        // row loop below writes its cells in the same order, so both must be changed together.
        ResultText::Field(os, "HMP(q)", width);
        if (envs)
            for (long e = 0; e < E; ++e)
                ResultText::Field(os, "HMP(qe" + std::to_string(e + 1) + ")", width);
        ResultText::Field(os, "HBP(q)", width);
        if (envs)
            for (long e = 0; e < E; ++e)
                ResultText::Field(os, "HBP(qe" + std::to_string(e + 1) + ")", width);
        os << "\n";
        for (long j = 0; j < n; ++j) {
            // Skipped QTL leave no row, but the loop index still runs over all of them, which
            // keeps the lookups by j on the right QTL.
            if (ResultLookup::At(_QTL_kept, t, j) != 1) continue;
            OutputQTLName(os, 10, _QTL_itvl[t][j]);
            const double hmp = ResultLookup::At(_HMP_q, t, j);
            // HMP depends on the dominance effect alone, so a value of zero is enough to show that
            // there is nothing to report.
            value_or_dash(os, hmp, CommFunc::FloatEqual(hmp, 0.0));
            if (envs)
                for (long e = 0; e < E; ++e) {
                    const double v = ResultLookup::At(_HMP_qe, t, j, e);
                    value_or_dash(os, v, CommFunc::FloatEqual(v, 0.0));
                }
            // HBP can be a genuine zero, for example d = 4 and a = 2 give 2 - 2 = 0, so the dash
            // is decided by the P values and not by the value. It appears only when both effects
            // are above the level.
            const bool none = ResultLookup::At(_d_P, t, j) > g_SL_QTL &&
                              ResultLookup::At(_a_P, t, j) > g_SL_QTL;
            value_or_dash(os, ResultLookup::At(_HBP_q, t, j), none);
            if (envs)
                for (long e = 0; e < E; ++e) {
                    // The same rule as for HBP(q), applied to the P values of environment e.
                    const bool none_e =
                        p_at(_de_P, t, j, e) > g_SL_QTL && p_at(_ae_P, t, j, e) > g_SL_QTL;
                    value_or_dash(os, ResultLookup::At(_HBP_qe, t, j, e), none_e);
                }
            os << "\n";
        }
        _QTL_het_text[t] = os.str();
    }
}

// ------------------------------------------------------------ hybrids

void MCIM_D::SupGenPre()
{
    InitGen();
    InitFixEff();
    AdjFixEff();
    PredictDomGen(_a, _d, _aa, _ad, _da, _dd, _P1_val, _P2_val, _sup_line_val_max,
                  _sup_line_gen_max, _sup_line_val_min, _sup_line_gen_min, _F1_val,
                  _sup_hybrid_val_max, _sup_hybrid_gen_max, _sup_hybrid_val_min,
                  _sup_hybrid_gen_min);
    // The general values only: this model has no environment-specific
    // effects to predict each environment with.
    OutputSupGen(g_precision, 15, false);
}

// The effects come in as arguments, while the F1 codes and the pair loci are taken from the
// members _gen_F1 and _epi_loci. General effects and those of a single environment are therefore
// evaluated on the same genotype and the same pairs.
void MCIM_D::PredictDomGen(const std::vector<std::vector<double>>& A,
                           const std::vector<std::vector<double>>& D,
                           const std::vector<std::vector<double>>& AA,
                           const std::vector<std::vector<double>>& AD,
                           const std::vector<std::vector<double>>& DA,
                           const std::vector<std::vector<double>>& DD, std::vector<double>& P1,
                           std::vector<double>& P2, std::vector<double>& line_max,
                           std::vector<std::vector<long>>& line_gen_max,
                           std::vector<double>& line_min,
                           std::vector<std::vector<long>>& line_gen_min, std::vector<double>& F1,
                           std::vector<double>& hybrid_max,
                           std::vector<std::vector<long>>& hybrid_gen_max,
                           std::vector<double>& hybrid_min,
                           std::vector<std::vector<long>>& hybrid_gen_min)
{
    // The lines must be predicted first, because the two hybrid searches below start from
    // line_gen_max and line_gen_min. Each search goes on in the direction of its own start: the
    // best line is maximised, the worst minimised.
    PredictLineGen(A, D, AA, AD, DA, DD, P1, P2, line_max, line_gen_max, line_min, line_gen_min);
    CalcuF1GenVal(_gen_F1, A, D, AA, AD, DA, DD, _epi_loci, F1);
    SupHybridPre(line_gen_max, A, D, AA, AD, DA, DD, _epi_loci, hybrid_max, hybrid_gen_max, true);
    SupHybridPre(line_gen_min, A, D, AA, AD, DA, DD, _epi_loci, hybrid_min, hybrid_gen_min, false);
}

void MCIM_D::CalcuF1GenVal(const std::vector<std::vector<long>>& codes,
                           const std::vector<std::vector<double>>& a,
                           const std::vector<std::vector<double>>& d,
                           const std::vector<std::vector<double>>& aa,
                           const std::vector<std::vector<double>>& ad,
                           const std::vector<std::vector<double>>& da,
                           const std::vector<std::vector<double>>& dd,
                           const std::vector<std::vector<std::vector<long>>>& pairs,
                           std::vector<double>& values)
{
    // The check precedes the clearing of values, so a short list throws while the earlier results
    // are still intact.
    check_lists(codes.size(), a, d, aa, ad, da, dd, pairs, "MCIM_D::CalcuF1GenVal");
    values.clear();
    values.reserve(codes.size());
    for (std::size_t t = 0; t < codes.size(); ++t)
        values.push_back(CalcuGenVal(codes[t], a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]));
}

// A greedy search that changes one locus at a time and judges it by the value of the whole
// genotype, so pair effects with the current codes of the other loci count. It finds a genotype
// that single changes to Qq reach from the start, not necessarily the best of all combinations.
void MCIM_D::SupHybridPre(const std::vector<std::vector<long>>& start,
                          const std::vector<std::vector<double>>& a,
                          const std::vector<std::vector<double>>& d,
                          const std::vector<std::vector<double>>& aa,
                          const std::vector<std::vector<double>>& ad,
                          const std::vector<std::vector<double>>& da,
                          const std::vector<std::vector<double>>& dd,
                          const std::vector<std::vector<std::vector<long>>>& pairs,
                          std::vector<double>& values, std::vector<std::vector<long>>& codes,
                          bool maximise)
{
    check_lists(start.size(), a, d, aa, ad, da, dd, pairs, "MCIM_D::SupHybridPre");
    // A trait without loci never enters the inner loop and keeps the value 0.
    values.assign(start.size(), 0.0);
    codes = start;
    for (std::size_t t = 0; t < codes.size(); ++t) {
        std::vector<long>& c = codes[t];
        // Later passes matter because a change at one locus can alter, through the pairs, what Qq
        // is worth at a locus visited earlier. The number of passes is fixed; a pass that changes
        // nothing only repeats the evaluations.
        for (int pass = 0; pass < 10; ++pass)
            for (std::size_t j = 0; j < c.size(); ++j) {
                const long old = c[j];
                // The old value must be computed before the code is overwritten, since the trial
                // is made in place in the same vector.
                const double v_old =
                    CalcuGenVal(c, a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]);
                c[j] = 2;
                values[t] = CalcuGenVal(c, a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]);
                // values[t] is passed by reference: it enters as the value with Qq and is set back
                // when the old code stays. After the last locus it thus belongs to the codes kept.
                // Maximising with v_old = 10 and a trial of 12 stores code 2 and 12; a trial of 9
                // restores the old code and 10.
                c[j] = DetermQTLGenSH(old, v_old, values[t], maximise);
            }
    }
}

long MCIM_D::DetermQTLGenSH(long old, double v_old, double& best, bool maximise)
{
    // Only the codes 0, 1 and 3 are open to change. Code 2 and the tie codes 4, 5 and 6 fall
    // through, so a locus changes at most once during the whole search.
    if (old == 0 || old == 1 || old == 3) {
        // Equality is tested before the direction, so a difference within the tolerance of
        // FloatEqual counts as a tie and not as a gain. In a tie best keeps the value with Qq.
        if (CommFunc::FloatEqual(v_old, best)) return old == 0 ? 5 : (old == 1 ? 4 : 6);
        if (maximise ? best > v_old : best < v_old) return 2;
    }
    best = v_old;
    return old;
}
