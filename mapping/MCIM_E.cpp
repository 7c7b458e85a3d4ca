// The environment-interaction model: design, full model, variance shares,
// heritabilities, the random-effect helpers and the per-environment
// prediction.

#include "mapping/MCIM_E.h"

#include <initializer_list>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/EffectPlan.h"
#include "mapping/ResultLookup.h"

MCIM_E::MCIM_E(data* popu, mk_slct* slct) : MCIM(popu, slct) {}

MCIM_E::MCIM_E() : MCIM() {}

MCIM_E::~MCIM_E() = default;

// ------------------------------------------------------------ design

void MCIM_E::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    const Matrix& U = _U[t];
    if (U.empty()) {
        // One environment: there is nothing to cross with.
        Q.resize(1);
        xA(Q[0], t, itvl, pos);
        return;
    }
    // The additive column goes into Q[0] and is crossed in place, the last
    // environment first, so that no column is allocated for a reused block.
    const std::size_t E = U.size();
    Q.resize(E);
    std::vector<double>& x = Q[0];
    xA(x, t, itvl, pos);
    const std::size_t n = x.size();
    for (std::size_t k = E; k-- > 1;) {
        std::vector<double>& q = Q[k];
        q.resize(n);
        const std::vector<double>& u = U[k];
        for (std::size_t i = 0; i < n; ++i) q[i] = x[i] * u[i];
    }
    const std::vector<double>& u0 = U[0];
    for (std::size_t i = 0; i < n; ++i) x[i] = x[i] * u0[i];
}

// ------------------------------------------------------------ full model

namespace {

// The full model of the environment model: an additive column per QTL and
// its block of additive-by-environment columns.
EffectPlan environment_plan()
{
    return EffectPlan({EffectPlan::A}, true);
}

}  // namespace

void MCIM_E::full_mdl(long precision)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM_E::full_mdl";
    const EffectPlan plan = environment_plan();
    InitEffStore(plan);
    FitTraits(plan, [&](long t, TraitFit& fit) {
        // A line is kept when the additive P value or one of the AE P values
        // is below the level.
        QTLTable(plan, t, precision, fit, nullptr);
    });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

void MCIM_E::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // V(A)/V(P) over the mean, then V(AE)/V(P) over the mean, the additive
    // columns and the environment design.
    PlanVarComp(environment_plan(), t, Q, Q_env);
}

void MCIM_E::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // The shares of VarComp, h^2(a) of every additive column and, over the
    // additive columns and the environment design, h^2(ae) of every AE block
    // and of each of its columns.
    PlanRC(environment_plan(), t, Q, Q_env);
}

double MCIM_E::DivRandRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                         long first, long count, double& share)
{
    return DivBlockRC(t, den, obj, blocks, first, count, share);
}

void MCIM_E::CalcuRandRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                         long first, long count, std::vector<double>& h2)
{
    CalcuBlockRC(t, den, obj, blocks, first, count, h2);
}

bool MCIM_E::OutputRandEff(const std::vector<double>& est, const std::vector<double>& se,
                           const std::vector<double>& p, std::ostream& os, long precision,
                           long width) const
{
    return OutputEnvEff(est, se, p, os, precision, width);
}

// ------------------------------------------------------------ texts

void MCIM_E::O_QTLHeadLine(long t, long name_width, long number_width)
{
    PlanQTLHeadLine(environment_plan(), t, name_width, number_width);
}

void MCIM_E::OutputRC(long precision, long width)
{
    PlanOutputRC(environment_plan(), precision, width);
}

// ------------------------------------------------------------ prediction

void MCIM_E::InitRandEff()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (auto* list : {&_ae, &_de, &_aae, &_ade, &_dae, &_dde})
        if (list->empty()) list->assign(T, {});
}

void MCIM_E::AdjRandEff()
{
    const long E = _env_num;
    struct Kind {
        std::vector<std::vector<std::vector<double>>>* eff;
        const std::vector<std::vector<std::vector<double>>>* p;
    };
    const Kind kinds[] = {{&_ae, &_ae_P},   {&_de, &_de_P},   {&_aae, &_aae_P},
                          {&_ade, &_ade_P}, {&_dae, &_dae_P}, {&_dde, &_dde_P}};
    for (const Kind& k : kinds)
        for (std::size_t t = 0; t < k.eff->size(); ++t)
            for (std::size_t j = 0; j < (*k.eff)[t].size(); ++j) {
                std::vector<double>& e = (*k.eff)[t][j];
                for (long env = 0; env < E && env < static_cast<long>(e.size()); ++env) {
                    // An effect without a P value is not significant.
                    const long ti = static_cast<long>(t), ji = static_cast<long>(j);
                    if (!ResultLookup::Has(*k.p, ti, ji, env) ||
                        ResultLookup::At(*k.p, ti, ji, env) > g_SL_effect)
                        e[env] = 0.0;
                }
            }
}

void MCIM_E::GetFixPlusRandEff(long k, const std::vector<std::vector<double>>& F,
                               const std::vector<std::vector<std::vector<double>>>& R,
                               std::vector<std::vector<double>>& out) const
{
    out = F;
    for (std::size_t t = 0; t < out.size() && t < R.size(); ++t)
        for (std::size_t j = 0; j < out[t].size() && j < R[t].size(); ++j)
            if (k >= 0 && static_cast<std::size_t>(k) < R[t][j].size()) out[t][j] += R[t][j][k];
}

void MCIM_E::SupGenPre()
{
    InitGen();
    InitFixEff();
    AdjFixEff();
    PredictLineGen(_a, _d, _aa, _ad, _da, _dd, _P1_val, _P2_val, _sup_line_val_max,
                   _sup_line_gen_max, _sup_line_val_min, _sup_line_gen_min);

    const std::size_t E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 1);
    _P1_val_env.assign(E, {});
    _P2_val_env.assign(E, {});
    _sup_line_val_max_env.assign(E, {});
    _sup_line_val_min_env.assign(E, {});
    _sup_line_gen_max_env.assign(E, {});
    _sup_line_gen_min_env.assign(E, {});

    InitRandEff();
    AdjRandEff();
    std::vector<std::vector<double>> A, D, AA, AD, DA, DD;
    for (std::size_t k = 0; k < E; ++k) {
        const long env = static_cast<long>(k);
        GetFixPlusRandEff(env, _a, _ae, A);
        GetFixPlusRandEff(env, _d, _de, D);
        GetFixPlusRandEff(env, _aa, _aae, AA);
        GetFixPlusRandEff(env, _ad, _ade, AD);
        GetFixPlusRandEff(env, _da, _dae, DA);
        GetFixPlusRandEff(env, _dd, _dde, DD);
        PredictLineGen(A, D, AA, AD, DA, DD, _P1_val_env[k], _P2_val_env[k],
                       _sup_line_val_max_env[k], _sup_line_gen_max_env[k],
                       _sup_line_val_min_env[k], _sup_line_gen_min_env[k]);
    }
    OutputSupGen(g_precision, 15);
}
