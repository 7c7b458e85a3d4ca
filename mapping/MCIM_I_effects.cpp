// MCIM_I: the full model of every trait with its QTL and pairs, the variance
// shares and heritabilities, and the loci of the genotype prediction.

#include "mapping/MCIM_I.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/EffectPlan.h"
#include "mapping/ResultText.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

namespace {

// The effect kinds of the epistasis model: the additive effect of every QTL
// and the additive-by-additive effect of every pair.
EffectPlan plan_I()
{
    // The full model, the variance shares, the table header and the heritability texts all take
    // their plan from here, so they agree on the effect kinds and their order.
    return EffectPlan({EffectPlan::A, EffectPlan::AA});
}

}  // namespace

void MCIM_I::full_mdl(long precision)
{
    const EffectPlan plan = plan_I();
    // The effect stores are set up from the same plan before FitTraits begins to work through the
    // traits.
    InitEffStore(plan);
    const long name_width = NameWidth();
    const long number_width = NumberWidth(precision);
    FitTraits(plan, [&](long t, TraitFit& fit) {
        // The fixed columns after the mean design: the additive column of
        // every QTL, then the AA column (the product of the two loci's
        // additive columns) of every pair.
        QTLTable(plan, t, precision, fit, nullptr);
        // A trait without pairs gets no epistasis header.
        if (fit.nE > 0) O_EpiHeadLine(t, name_width, number_width);
        EpiEffLines(plan, t, fit, precision, nullptr);
    });
    // These two texts use g_precision and a width of 15; the precision argument shapes only the
    // effect tables above.
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

void MCIM_I::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // The AA heritabilities are measured on top of all additive columns.
    PlanRC(plan_I(), t, Q, Q_env);
}

void MCIM_I::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // V(A)/V(P), V(I)/V(P) on top of it, and V(A+AA)/V(P) afresh.
    PlanVarComp(plan_I(), t, Q, Q_env);
}

void MCIM_I::DivAddEpiFixRC(long, double den, Hend3_ST* obj, Matrix& cols, long first_A,
                            long count_A, long first_AA, long count_AA, double& share)
{
    // The share is the rise of the explained sum of squares caused by the pushed columns, relative
    // to den, which must not be zero. With 40 before, 52 after and den 200 the share is 12 / 200 =
    // 0.06. Since the columns stay on obj, a following call on the same object measures its gain
    // on top of them.
    double before = 0.0, sse = 0.0;
    obj->SSX(before, sse);
    for (long j = first_A; j < first_A + count_A; ++j) obj->PushBackX(cols[j]);
    for (long j = first_AA; j < first_AA + count_AA; ++j) obj->PushBackX(cols[j]);
    double after = 0.0;
    obj->SSX(after, sse);
    share = (after - before) / den;
}

// Numbers the loci of each trait: the QTL keep their indices, and each pair locus not found yet is
// appended behind them. With two QTL (0 and 1), a pair of QTL 1 and a new locus is stored in
// _epi_loci as 1 and 2; a later pair that uses the new locus again finds index 2 instead of adding
// a fourth entry.
void MCIM_I::InitGen()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // The list is a copy, so appending pair loci leaves _QTL_itvl as it was.
    _sup_QTL_itvl = _QTL_itvl;
    _sup_QTL_itvl.resize(T);
    _gen_P1.assign(T, {});
    _epi_loci.assign(T, std::vector<std::vector<long>>(2));
    for (long t = 0; t < _trait_num; ++t) {
        // pos runs parallel to _sup_QTL_itvl[t] and must grow with it, because the search below
        // compares interval and distance at the same index.
        std::vector<double> pos = _QTL_dst[t];
        _gen_P1[t].assign(_QTL_itvl[t].size(), 0);
        const long nE = t < static_cast<long>(_epi_itvl.size()) ? static_cast<long>(_epi_itvl[t][0].size()) : 0;
        for (long e = 0; e < nE; ++e)
            for (int side = 0; side < 2; ++side) {
                const long s = _epi_itvl[t][side][e];
                const double d = _epi_dst[t][side][e];
                long found = -1;
                // A locus counts as known only when the interval is the same and the distances are
                // equal under FloatEqual; the first match is taken. Appended loci are searched
                // too, which keeps a locus shared by several pairs single.
                for (std::size_t k = 0; k < _sup_QTL_itvl[t].size(); ++k)
                    if (_sup_QTL_itvl[t][k] == s && CommFunc::FloatEqual(pos[k], d)) {
                        found = static_cast<long>(k);
                        break;
                    }
                if (found < 0) {
                    // The index is taken before the push, so it is the position the new entry will
                    // have.
                    found = static_cast<long>(_gen_P1[t].size());
                    _gen_P1[t].push_back(0);
                    _sup_QTL_itvl[t].push_back(s);
                    pos.push_back(d);
                }
                _epi_loci[t][side].push_back(found);
            }
    }
    // This needs a second pass, since the sizes are copied from _gen_P1, which is complete only
    // after the pair loci have been appended. At each locus the entries are 0 in _gen_P1, 1 in
    // _gen_P2 and 2 in _gen_F1.
    _gen_P2.assign(T, {});
    _gen_F1.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _gen_P2[t].assign(_gen_P1[t].size(), 1);
        _gen_F1[t].assign(_gen_P1[t].size(), 2);
    }
}

void MCIM_I::O_EpiHeadLine(long t, long name_width, long number_width)
{
    PlanEpiHeadLine(plan_I(), t, name_width, number_width);
}

void MCIM_I::OutputRC(long precision, long width)
{
    // The QTL heritability block and, for a trait with pairs, the
    // "_epistasis_heritability" block.
    PlanOutputRC(plan_I(), precision, width);
}

void MCIM_I::OutputVarComp(long precision, long width)
{
    using ResultText::Field;
    using ResultText::Number;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _var_comp_text.assign(T, std::string());
    const bool envs = _env_num > 1;
    // A share that was not stored for this trait is printed as 0 instead of being read past the
    // end of its vector.
    auto at = [](const std::vector<double>& v, long t) {
        return t < static_cast<long>(v.size()) ? v[t] : 0.0;
    };
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);
        // The conditions on pairs and envs are repeated for each header row and its value row and
        // must stay the same in both, or the numbers slip under the wrong titles.
        const bool pairs = EpiNum(t) > 0;
        os << "_variance_components (population mean: " << at(_miu, t) << ")\n";
        Field(os, "V(G)/V(P)", width);
        if (envs) {
            Field(os, "V(E)/V(P)", width);
            Field(os, "V(GE)/V(P)", width);
        }
        Field(os, "V(e)/V(P)", width);
        os << "\n";
        Number(os, at(_VG_VP, t), precision, width);
        if (envs) {
            Number(os, at(_VE_VP, t), precision, width);
            Number(os, at(_VGE_VP, t), precision, width);
        }
        Number(os, at(_Ve_VP, t), precision, width);
        os << "\n";
        // The second table splits the genetic shares. It has one column for a trait without pairs
        // in a single environment, three with pairs, two with several environments only, and six
        // with both.
        Field(os, "V(A)/V(P)", width);
        if (pairs) {
            Field(os, "V(I)/V(P)", width);
            Field(os, "V(A+AA)/V(P)", width);
        }
        if (envs) {
            Field(os, "V(AE)/V(P)", width);
            if (pairs) {
                Field(os, "V(IE)/V(P)", width);
                Field(os, "V(AE+AAE)/V(P)", width);
            }
        }
        os << "\n";
        Number(os, at(_VA_VP, t), precision, width);
        if (pairs) {
            Number(os, at(_VI_VP, t), precision, width);
            Number(os, at(_VA_AA_VP, t), precision, width);
        }
        if (envs) {
            Number(os, at(_VAE_VP, t), precision, width);
            if (pairs) {
                Number(os, at(_VIE_VP, t), precision, width);
                Number(os, at(_VAE_AAE_VP, t), precision, width);
            }
        }
        os << "\n";
        _var_comp_text[t] = os.str();
    }
}
