// The common parts of the models with dominance and epistasis: full-model
// order, variance-components text, result file and pair heterosis.

#include "models/DomEpi.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/MCIM.h"
#include "mapping/MCIM_D.h"
#include "mapping/MCIM_I.h"
#include "mapping/ResultLookup.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

using ResultLookup::At;
using ResultText::Field;
using ResultText::Number;

namespace {

// Reaches the epistasis side of a model that is handed over as MCIM_D. The cast is done on a
// pointer because a failed one then gives null, which allows an error naming the caller; a cast to
// a reference would throw std::bad_cast instead. The error is thrown as a std::string, so a
// handler must catch that type.
MCIM_I& epistasis_part(MCIM_D& m, const char* where)
{
    MCIM_I* epi = dynamic_cast<MCIM_I*>(&m);
    if (epi == nullptr) {
        std::ostringstream os;
        os << "The model has no epistasis part! " << where;
        throw os.str();
    }
    return *epi;
}

// An effect counts in the heterosis only when its P value does not exceed
// the QTL level (a P value equal to it keeps the effect).
double counted(double effect, double p)
{
    return p > g_SL_QTL ? 0.0 : effect;
}

// Gives each text the same layout: fixed notation, left alignment and the asked number of
// decimals. The second argument of setf clears the other flags of the group, so no earlier choice
// can mix in.
std::ostringstream text_stream(long precision)
{
    std::ostringstream os;
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    return os;
}

long pair_num(const MCIM& m, long t)
{
    return At(m._epi_num, t);
}

// Only the flag value 1 means kept; other values drop the pair from both the computation and the
// table.
bool kept(const std::vector<std::vector<long>>& flags, long t, long k)
{
    return At(flags, t, k) == 1;
}

}  // namespace

namespace DomEpi {

// Fits all traits and then writes the result texts. The stores must be laid out before FitTraits,
// because the callback takes addresses inside them. A model without an epistasis part is refused
// before anything in m is changed.
void FullModel(MCIM_D& m, const EffectPlan& plan, long precision, bool pair_heterosis)
{
    MCIM_I& epi = epistasis_part(m, "DomEpi::FullModel");
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m.InitEffStore(plan);
    // The heterosis lists: those of the QTL and of the environments (the
    // environment totals are sized per trait when they are computed), and
    // those of the pairs with pair heterosis.
    m.InitHetStore(0);
    if (pair_heterosis) {
        // One empty entry per trait, which clears the results of a former run. The environment
        // lists are reset only if the plan has environments.
        m._epi_kept.assign(T, {});
        m._Hr_qq.assign(T, {});
        m._epi_Hr.assign(T, 0.0);
        if (plan.Env()) {
            m._Hr_qqe.assign(T, {});
            m._epi_Hr_env.assign(T, {});
        }
    }

    const long name_width = m.NameWidth();
    const long number_width = MCIM::NumberWidth(precision);
    // Runs for each fitted trait. CalcuHR stands last because PairFixHR and PairRandHR skip pairs
    // by the flags in _epi_kept, whose list is handed to EpiEffLines just before. Without pair
    // heterosis a null pointer is passed in place of that list.
    m.FitTraits(plan, [&](long t, MCIM::TraitFit& fit) {
        m.QTLTable(plan, t, precision, fit, &m._QTL_kept[t]);
        if (fit.nE > 0) epi.O_EpiHeadLine(t, name_width, number_width);
        m.EpiEffLines(plan, t, fit, precision, pair_heterosis ? &m._epi_kept[t] : nullptr);
        m.CalcuHR(t);
    });
    // These texts use the global precision; the one passed as an argument applies to the effect
    // lines only.
    m.OutputRC(g_precision, 15);
    m.OutputVarComp(g_precision, 15);
    m.OutputHR(g_precision, 15);
    // Naming the class turns off virtual dispatch, so the MCIM_D version runs even where the
    // model's own class overrides OutputHeterosis.
    m.MCIM_D::OutputHeterosis(g_precision, 15);
}

// Builds one block per trait: a heading with the population mean, then two tables of a label line
// and a value line. Environment columns appear only with more than one environment, and epistasis
// columns only for a trait with pairs, so the width of the second table can differ between traits.
void VarCompText(MCIM_D& m, long precision, long width)
{
    m._var_comp_text.assign(static_cast<std::size_t>(m._trait_num), std::string());
    const bool envs = m._env_num > 1;
    for (long t = 0; t < m._trait_num; ++t) {
        std::ostringstream os = text_stream(precision);
        const bool pairs = m.EpiNum(t) > 0;
        os << "_variance_components (population mean: " << At(m._miu, t) << ")\n";
        Field(os, "V(G)/V(P)", width);
        if (envs) {
            Field(os, "V(E)/V(P)", width);
            Field(os, "V(GE)/V(P)", width);
        }
        Field(os, "V(e)/V(P)", width);
        os << "\n";
        Number(os, At(m._VG_VP, t), precision, width);
        if (envs) {
            Number(os, At(m._VE_VP, t), precision, width);
            Number(os, At(m._VGE_VP, t), precision, width);
        }
        Number(os, At(m._Ve_VP, t), precision, width);
        os << "\n";

        // Label and value of every share of the fourth and fifth line.
        struct Share {
            const char* label;
            const std::vector<double>* value;
            bool env;
        };
        std::vector<Share> shares = {{"V(A)/V(P)", &m._VA_VP, false},
                                     {"V(AE)/V(P)", &m._VAE_VP, true},
                                     {"V(D)/V(P)", &m._VD_VP, false},
                                     {"V(DE)/V(P)", &m._VDE_VP, true}};
        // The list is built anew for each trait because this depends on the trait. With pairs but
        // a single environment, the table shows V(A), V(D), V(I) and V(A+AA).
        if (pairs) {
            shares.push_back({"V(I)/V(P)", &m._VI_VP, false});
            shares.push_back({"V(IE)/V(P)", &m._VIE_VP, true});
            shares.push_back({"V(A+AA)/V(P)", &m._VA_AA_VP, false});
            shares.push_back({"V(AE+AAE)/V(P)", &m._VAE_AAE_VP, true});
        }
        for (const Share& s : shares)
            if (envs || !s.env) Field(os, s.label, width);
        os << "\n";
        for (const Share& s : shares)
            if (envs || !s.env) Number(os, At(*s.value, t), precision, width);
        os << "\n";
        m._var_comp_text[t] = os.str();
    }
}

// Writes the texts prepared earlier, trait by trait, and computes no effects itself, so FullModel
// and the text methods must have run before. The number format set on os remains after the call.
void Write(MCIM_D& m, std::ostream& os, long precision, bool show_selection, bool show_scan)
{
    using ResultLookup::Text;
    // Comes before the first output, so a model of the wrong kind throws without leaving a
    // half-written result.
    const MCIM_I& epi = epistasis_part(m, "DomEpi::Write");
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    os << "// Result file of Tessellan\n\n" << "\n";
    // Stands for the lines of a trait beyond the end of the lists. It is declared outside the loop
    // so that the references taken inside it stay valid.
    const std::vector<std::string> none;
    for (long t = 0; t < m._trait_num; ++t) {
        const std::vector<std::string>& QTL_lines =
            t < static_cast<long>(m._QTL_eff_lines.size()) ? m._QTL_eff_lines[t] : none;
        const std::vector<std::string>& epi_lines =
            t < static_cast<long>(m._epi_eff_lines.size()) ? m._epi_eff_lines[t] : none;
        os << "_trait " << t + 1 << " " << m._data->trait_name(t) << "\n\n";
        if (show_selection) m._mk_slct->output(t, os, 2);
        if (show_scan) {
            m.output_1D_F_val(t, os, 2);
            if (g_2D_scan) epi.output_2D_F_val(t, os);
        }
        // Variance components and heterosis are shown only if the trait has at least one effect
        // line of either kind.
        if (!QTL_lines.empty() || !epi_lines.empty()) {
            os << Text(m._var_comp_text, t) << "\n";
            os << Text(m._het_text, t) << "\n";
        }
        if (g_ShowAllPeaks) os << Text(m._all_peaks_1D_text, t);
        if (!QTL_lines.empty()) {
            os << "_QTL_effect\n";
            for (const std::string& line : QTL_lines) os << line << ";\n";
        }
        os << "\n" << Text(m._QTL_h2_text, t) << "\n";
        os << Text(m._QTL_het_text, t) << "\n";
        // This goes by the number of fitted pairs, not by the effect lines: a trait whose pairs
        // gave no line still gets its epistasis heritability text, only without the effect
        // heading.
        if (m.EpiNum(t) > 0) {
            if (g_ShowAllPeaks && g_2D_scan) os << Text(m._all_peaks_2D_text, t);
            if (!epi_lines.empty()) {
                os << "_epistasis_effect\n";
                for (const std::string& line : epi_lines) os << line << ";\n";
            }
            os << "\n" << Text(m._epi_h2_text, t) << "\n";
            // The list stays empty in a model for which PairHRText was not run, and no blank line
            // is written then.
            if (!m._epi_het_text.empty()) os << Text(m._epi_het_text, t) << "\n";
        }
        if (g_SupGenPre) os << Text(m._sup_gen_text, t) << "\n";
    }
    if (g_out4R) m.OutF_ValForR(os, 2);
}

// Distance between two loci, each given by its interval and its position within it: the distance
// between the intervals plus the offset of the farther locus minus that of the nearer. The
// positions are cut to whole numbers first. For intervals 20 apart, the first lower, and positions
// 3.7 and 5.2, this gives 20 + 5 - 3 = 22.
long PairDistance(const data& popu, long itvl1, double pos1, long itvl2, double pos2)
{
    const long M = static_cast<long>(popu.M_M_dst(itvl1, itvl2));
    const long p1 = static_cast<long>(pos1);
    const long p2 = static_cast<long>(pos2);
    const long D = itvl1 > itvl2 ? M + p1 - p2 : M + p2 - p1;
    // Both loci in one interval with the second nearer the left marker give
    // a negative difference; the distance is its size.
    return D < 0 ? -D : D;
}

// Linkage of the two loci of a pair as 1 - 2r: 0 for independent loci, 1 for loci at the same
// place. A recombination fraction of 0.1 gives 0.8. Loci in different linkage groups return 0 at
// once, the value that r = 0.5 would give.
double PairC(const MCIM& m, long t, long k)
{
    const long m1 = m._epi_itvl[t][0][k];
    const long m2 = m._epi_itvl[t][1][k];
    if (m._data->LG(m1) != m._data->LG(m2)) return 0.0;
    const long D = PairDistance(*m._data, m1, m._epi_dst[t][0][k], m2, m._epi_dst[t][1][k]);
    // The cap at 0.5, the fraction of unlinked loci, keeps the result from falling below 0.
    const double r = std::min(0.5, GenetFunc::r(static_cast<double>(D)));
    return 1.0 - 2.0 * r;
}

// Heterosis of each pair from its main epistasis effects. For c = 0.8, aa = 2 and dd = 4, both
// significant, it is (0.4 - 1) * 2 + 1.64 * 4 / 4 = 0.44. Dropped pairs keep their place with the
// value 0, so an index means the same pair in all lists. The flags in _epi_kept must be filled
// before the call.
void PairFixHR(MCIM_D& m, long t)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    if (m._Hr_qq.size() < T) m._Hr_qq.resize(T);
    const long nE = pair_num(m, t);
    std::vector<double>& hr = m._Hr_qq[t];
    hr.assign(static_cast<std::size_t>(nE), 0.0);
    for (long k = 0; k < nE; ++k) {
        if (!kept(m._epi_kept, t, k)) continue;
        const double aa = counted(At(m._aa, t, k), At(m._aa_P, t, k));
        const double dd = counted(At(m._dd, t, k), At(m._dd_P, t, k));
        const double c = PairC(m, t, k);
        hr[k] = (c / 2.0 - 1.0) * aa + (1.0 + c * c) * dd / 4.0;
    }
}

// The same formula as in PairFixHR, applied to the environment effects of each pair. The linkage c
// depends only on the positions, so it is computed once per pair and used for all environments.
void PairRandHR(MCIM_D& m, long t)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    if (m._Hr_qqe.size() < T) m._Hr_qqe.resize(T);
    const long nE = pair_num(m, t);
    const long E = m._env_num;
    std::vector<std::vector<double>>& hr = m._Hr_qqe[t];
    hr.assign(static_cast<std::size_t>(nE), std::vector<double>(static_cast<std::size_t>(E), 0.0));
    for (long k = 0; k < nE; ++k) {
        if (!kept(m._epi_kept, t, k)) continue;
        const double c = PairC(m, t, k);
        for (long e = 0; e < E; ++e) {
            // A prediction without a P value counts as not significant.
            const double aae = ResultLookup::Has(m._aae_P, t, k, e)
                                   ? counted(At(m._aae, t, k, e), At(m._aae_P, t, k, e))
                                   : 0.0;
            const double dde = ResultLookup::Has(m._dde_P, t, k, e)
                                   ? counted(At(m._dde, t, k, e), At(m._dde_P, t, k, e))
                                   : 0.0;
            hr[k][e] = (c / 2.0 - 1.0) * aae + (1.0 + c * c) * dde / 4.0;
        }
    }
}

// Adds up the heterosis of a trait over its QTL and pairs, so the lists per QTL and per pair must
// be ready. The pair sum enters the mid-parent and better-parent totals alike.
void TraitHR(MCIM_D& m, long t)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    // The lists only grow here, so the totals of traits done before are kept.
    for (std::vector<double>* v : {&m._QTL_HMP, &m._QTL_HBP, &m._epi_Hr, &m._HMP, &m._HBP})
        if (v->size() < T) v->resize(T, 0.0);
    double hmp = 0.0, hbp = 0.0, epi = 0.0;
    for (double v : ResultLookup::At(m._HMP_q, t)) hmp += v;
    for (double v : ResultLookup::At(m._HBP_q, t)) hbp += v;
    for (double v : ResultLookup::At(m._Hr_qq, t)) epi += v;
    m._QTL_HMP[t] = hmp;
    m._QTL_HBP[t] = hbp;
    m._epi_Hr[t] = epi;
    m._HMP[t] = hmp + epi;
    m._HBP[t] = hbp + epi;

    const long E = m._env_num;
    // With fewer than two environments the environment totals are left as they are.
    if (E < 2) return;
    for (auto* v : {&m._QTL_HMP_env, &m._QTL_HBP_env, &m._epi_Hr_env, &m._HMP_env, &m._HBP_env}) {
        if (v->size() < T) v->resize(T);
        (*v)[t].assign(static_cast<std::size_t>(E), 0.0);
    }
    for (long e = 0; e < E; ++e) {
        double hmp_e = 0.0, hbp_e = 0.0, epi_e = 0.0;
        // The count comes from _HMP_qe, and _HBP_qe is read with the same indices, so both must
        // cover the same QTL.
        const long nQ = static_cast<long>(ResultLookup::At(m._HMP_qe, t).size());
        for (long q = 0; q < nQ; ++q) {
            hmp_e += At(m._HMP_qe, t, q, e);
            hbp_e += At(m._HBP_qe, t, q, e);
        }
        const long nE = static_cast<long>(ResultLookup::At(m._Hr_qqe, t).size());
        for (long k = 0; k < nE; ++k) epi_e += At(m._Hr_qqe, t, k, e);
        m._QTL_HMP_env[t][e] = hmp_e;
        m._QTL_HBP_env[t][e] = hbp_e;
        m._epi_Hr_env[t][e] = epi_e;
        // The total in an environment is the overall heterosis plus the deviation in that
        // environment. With an overall value of 3, a QTL part of 0.5 and a pair part of -0.2, it
        // is 3.3.
        m._HMP_env[t][e] = m._HMP[t] + hmp_e + epi_e;
        m._HBP_env[t][e] = m._HBP[t] + hbp_e + epi_e;
    }
}

// Writes the table of pair heterosis from the lists of PairFixHR and PairRandHR, which must have
// run for each trait with kept pairs. A trait without pairs keeps an empty text.
void PairHRText(MCIM_D& m, long precision, long width)
{
    m._epi_het_text.assign(static_cast<std::size_t>(m._trait_num), std::string());
    const long E = m._env_num;
    const bool envs = E > 1;
    // A P value that the model has not filled counts as not significant.
    auto above = [](const std::vector<std::vector<std::vector<double>>>& P, long t, long k,
                    long e) { return !ResultLookup::Has(P, t, k, e) || At(P, t, k, e) > g_SL_QTL; };
    auto value_or_dash = [&](std::ostream& os, double v, bool dash) {
        if (dash)
            Field(os, "---", width);
        else
            Number(os, v, precision, width);
    };
    for (long t = 0; t < m._trait_num; ++t) {
        const long nE = pair_num(m, t);
        if (nE <= 0) continue;
        std::ostringstream os = text_stream(precision);
        os << "_epistasis_heterosis\n";
        Field(os, "QTL_i", 10);
        Field(os, "QTL_j", 10);
        Field(os, "Hr(qq)", width);
        if (envs)
            for (long e = 1; e <= E; ++e) Field(os, "Hr(qqe" + std::to_string(e) + ")", width);
        os << "\n";
        for (long k = 0; k < nE; ++k) {
            if (!kept(m._epi_kept, t, k)) continue;
            m.OutputQTLName(os, 10, m._epi_itvl[t][0][k]);
            m.OutputQTLName(os, 10, m._epi_itvl[t][1][k]);
            // A dash is shown only if both effects fail the level; with one significant effect the
            // value printed rests on that one alone. The dash sets a pair without significant
            // effects apart from a heterosis that happens to be 0.
            const bool none = At(m._aa_P, t, k) > g_SL_QTL && At(m._dd_P, t, k) > g_SL_QTL;
            value_or_dash(os, At(m._Hr_qq, t, k), none);
            // Each environment is judged by its own P values, so a row can mix numbers and dashes,
            // and a pair with a dash for its main effects can still show values here.
            if (envs)
                for (long e = 0; e < E; ++e)
                    value_or_dash(os, At(m._Hr_qqe, t, k, e),
                                  above(m._aae_P, t, k, e) && above(m._dde_P, t, k, e));
            os << "\n";
        }
        m._epi_het_text[t] = os.str();
    }
}

}  // namespace DomEpi
