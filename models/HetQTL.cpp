// The heterosis-QTL model: the one-column scan design, the full model of
// the dominance effects through the plan-driven engine, and the parts of
// the dominance model's report that follow from a model without additive
// and without environment-specific effects.

#include "models/HetQTL.h"

#include "foundation/GlobVarb.h"

HetQTL::HetQTL(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_D() {}

HetQTL::HetQTL() : MCIM(), MCIM_D() {}

HetQTL::~HetQTL() = default;

EffectPlan HetQTL::Het_plan()
{
    return EffectPlan({EffectPlan::D}, false);
}

void HetQTL::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    Q.resize(1);
    xD(Q[0], t, itvl, pos);
}

void HetQTL::full_mdl(long precision)
{
    const EffectPlan plan = Het_plan();
    InitEffStore(plan);

    // The lists the inherited writers and the prediction read: no additive
    // effect (0 with P value 1), no environment-specific effect.
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t Es = static_cast<std::size_t>(_env_num > 1 ? _env_num : 0);
    _a.assign(T, {});
    _a_P.assign(T, {});
    _a_h2.assign(T, {});
    _VA_VP.assign(T, 0.0);
    _VAE_VP.assign(T, 0.0);
    _VDE_VP.assign(T, 0.0);
    InitHetStore(Es);

    const long name_width = NameWidth();
    const long number_width = NumberWidth(precision);
    FitTraits(plan, [&](long t, TraitFit& fit) {
        // Fixed: [mean design, D_1..D_nQ]; random: the environments alone.
        CalcuRC(t, fit.Q, fit.QE);
        // Every QTL column is a dominance column, so the dominance share is
        // the genetic share.
        _VD_VP[t] = _VG_VP[t];
        if (fit.nQ > 0) O_QTLHeadLine(t, name_width, number_width);
        QTLEffLines(plan, t, fit, precision, &_QTL_kept[t]);

        const std::size_t nQ = static_cast<std::size_t>(fit.nQ);
        _a[t].assign(nQ, 0.0);
        _a_P[t].assign(nQ, 1.0);
        _a_h2[t].assign(nQ, 0.0);
        // HMP(q) = d/2 and HBP(q) = d/2 of every kept QTL.
        CalcuHR(t);
        // Without environment-specific effects the heterosis of every
        // environment is the general one.
        _HMP_qe[t].assign(nQ, std::vector<double>(Es, 0.0));
        _HBP_qe[t].assign(nQ, std::vector<double>(Es, 0.0));
        for (std::size_t e = 0; e < Es; ++e) {
            _HMP_env[t][e] = _HMP[t];
            _HBP_env[t][e] = _HBP[t];
        }
    });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void HetQTL::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(Het_plan(), t, Q, Q_env);
}

void HetQTL::OutputRC(long precision, long width)
{
    PlanOutputRC(Het_plan(), precision, width);
}

void HetQTL::O_QTLHeadLine(long t, long name_width, long)
{
    // "D" is 12 wide whatever the precision.
    PlanQTLHeadLine(Het_plan(), t, name_width, 12);
}

void HetQTL::SupGenPre()
{
    // The dominance model's prediction with the general genotype values only,
    // whatever the number of environments: this model has no
    // environment-specific effects to predict each environment with (the
    // environment model's writer would print columns nobody fills).
    MCIM_D::SupGenPre();
}
