// The epistasis model with environment interaction: the pair-scan design,
// the full model through the plan-driven engine and the V(AE+AAE)/V(P)
// share.

#include "models/MCIM_IE.h"

#include "foundation/GlobVarb.h"
#include "foundation/MatFunc.h"
#include "mixed_model/Hend3_ST.h"

MCIM_IE::MCIM_IE(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_E(), MCIM_I() {}

MCIM_IE::MCIM_IE() : MCIM(), MCIM_E(), MCIM_I() {}

MCIM_IE::~MCIM_IE() = default;

EffectPlan MCIM_IE::IE_plan() const
{
    // With data of one environment the model is the epistasis model.
    return EffectPlan({EffectPlan::A, EffectPlan::AA}, _env_num > 1);
}

// ------------------------------------------------------------ design

void MCIM_IE::constr_epi_mat(long t, const std::vector<double>& xA_i,
                             const std::vector<double>&, const std::vector<double>& xA_j,
                             const std::vector<double>&, Matrix& Q) const
{
    const bool envs = t >= 0 && t < static_cast<long>(_U.size()) && !_U[t].empty();
    if (!envs) {
        Q.resize(1);
        MatFunc::com_pdct(xA_i, xA_j, Q[0]);
        return;
    }
    // AA*env1 .. AA*envE in the block's own columns: the product goes into
    // Q[0], the other columns are made from it before it is crossed itself.
    const Matrix& U = _U[t];
    const std::size_t E = U.size();
    Q.resize(E);
    MatFunc::com_pdct(xA_i, xA_j, Q[0]);
    for (std::size_t k = E; k-- > 1;) MatFunc::com_pdct(Q[0], U[k], Q[k]);
    MatFunc::com_pdct(U[0], Q[0]);
}

// ------------------------------------------------------------ full model

void MCIM_IE::full_mdl(long precision)
{
    const EffectPlan plan = IE_plan();
    InitEffStore(plan);

    const long name_width = NameWidth();
    const long number_width = NumberWidth(precision);
    FitTraits(plan, [&](long t, TraitFit& fit) {
        // Fixed: [mean design, A_1..A_nQ, AA_1..AA_nE]; random: [environments,
        // AE_1..AE_nQ, AAE_1..AAE_nE].
        QTLTable(plan, t, precision, fit, nullptr);
        if (fit.nE > 0) O_EpiHeadLine(t, name_width, number_width);
        EpiEffLines(plan, t, fit, precision, nullptr);
    });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

void MCIM_IE::O_QTLHeadLine(long t, long name_width, long number_width)
{
    PlanQTLHeadLine(IE_plan(), t, name_width, number_width);
}

void MCIM_IE::O_EpiHeadLine(long t, long name_width, long number_width)
{
    PlanEpiHeadLine(IE_plan(), t, name_width, number_width);
}

void MCIM_IE::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(IE_plan(), t, Q, Q_env);
}

void MCIM_IE::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(IE_plan(), t, Q, Q_env);
}

void MCIM_IE::OutputRC(long precision, long width)
{
    PlanOutputRC(IE_plan(), precision, width);
}

// ------------------------------------------------------------ shares

double MCIM_IE::DivAddEpiRandRC(long, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                                long first_AE, long count_AE, long first_AAE, long count_AAE,
                                double& share)
{
    const long n = static_cast<long>(blocks.size());
    if (first_AE < 0 || count_AE < 0 || first_AE + count_AE > n || first_AAE < 0 ||
        count_AAE < 0 || first_AAE + count_AAE > n)
        throw "The environment blocks asked for are not in the list! MCIM_IE::DivAddEpiRandRC";
    double before = 0.0, after = 0.0, sse = 0.0;
    obj->SSX(before, sse);
    for (long i = first_AE; i < first_AE + count_AE; ++i) obj->PushBackX(blocks[i]);
    for (long i = first_AAE; i < first_AAE + count_AAE; ++i) obj->PushBackX(blocks[i]);
    obj->SSX(after, sse);
    share = den > 0.0 ? (after - before) / den : 0.0;
    return share;
}
