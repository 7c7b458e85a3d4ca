// The dominance model with environment interaction: the scan design, the
// full model through the plan-driven engine, the per-environment heterosis
// and the prediction in general and per environment.

#include "models/MCIM_DE.h"

#include <cmath>

#include "foundation/GlobVarb.h"
#include "foundation/MatFunc.h"
#include "mapping/ResultLookup.h"

namespace {

// An effect that the model has and whose P value does not exceed g_SL_QTL
// counts in the heterosis statistics; any other counts as 0.  A missing P
// value is one the model never estimated.
double counted(const std::vector<std::vector<double>>& est,
               const std::vector<std::vector<double>>& P, long t, long q)
{
    const bool has = t >= 0 && t < static_cast<long>(P.size()) && q >= 0 &&
                     q < static_cast<long>(P[t].size());
    if (!has || P[t][q] > g_SL_QTL) return 0.0;
    return ResultLookup::At(est, t, q);
}

double counted(const std::vector<std::vector<std::vector<double>>>& est,
               const std::vector<std::vector<std::vector<double>>>& P, long t, long q, long e)
{
    if (!ResultLookup::Has(P, t, q, e) || P[t][q][e] > g_SL_QTL) return 0.0;
    return ResultLookup::At(est, t, q, e);
}

// Crosses the columns Q[first] (already holding the effect column) with
// every environment column of U into Q[first] .. Q[first + E - 1]; the other
// columns are made before Q[first] itself is overwritten.
void cross_in_place(const Matrix& U, Matrix& Q, std::size_t first)
{
    const std::size_t E = U.size();
    for (std::size_t k = E; k-- > 1;) MatFunc::com_pdct(Q[first], U[k], Q[first + k]);
    MatFunc::com_pdct(U[0], Q[first]);
}

}  // namespace

MCIM_DE::MCIM_DE(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_E(), MCIM_D() {}

MCIM_DE::MCIM_DE() : MCIM(), MCIM_E(), MCIM_D() {}

MCIM_DE::~MCIM_DE() = default;

EffectPlan MCIM_DE::DE_plan() const
{
    // With data of one environment there is nothing to interact with, and
    // the model is the dominance model.
    return EffectPlan({EffectPlan::A, EffectPlan::D}, _env_num > 1);
}

// ------------------------------------------------------------ design

void MCIM_DE::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    const bool envs = t >= 0 && t < static_cast<long>(_U.size()) && !_U[t].empty();
    if (!envs) {
        Q.resize(2);
        xA(Q[0], t, itvl, pos);
        xD(Q[1], t, itvl, pos);
        return;
    }
    // a*env1 .. a*envE, then d*env1 .. d*envE, built in the block's own
    // columns so that a block reused from point to point allocates nothing.
    const Matrix& U = _U[t];
    const std::size_t E = U.size();
    Q.resize(2 * E);
    xA(Q[0], t, itvl, pos);
    cross_in_place(U, Q, 0);
    xD(Q[E], t, itvl, pos);
    cross_in_place(U, Q, E);
}

// ------------------------------------------------------------ full model

void MCIM_DE::full_mdl(long precision)
{
    const EffectPlan plan = DE_plan();
    InitEffStore(plan);

    InitHetStore(static_cast<std::size_t>(_env_num > 1 ? _env_num : 0));

    FitTraits(plan, [&](long t, TraitFit& fit) {
        // Fixed: [mean design, A_1..A_nQ, D_1..D_nQ]; random: [environments,
        // AE_1..AE_nQ, DE_1..DE_nQ].
        QTLTable(plan, t, precision, fit, &_QTL_kept[t]);
        CalcuHR(t);
    });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DE::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(DE_plan(), t, Q, Q_env);
}

void MCIM_DE::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(DE_plan(), t, Q, Q_env);
}

void MCIM_DE::OutputRC(long precision, long width)
{
    PlanOutputRC(DE_plan(), precision, width);
}

void MCIM_DE::O_QTLHeadLine(long t, long name_width, long number_width)
{
    PlanQTLHeadLine(DE_plan(), t, name_width, number_width);
}

// ------------------------------------------------------------ heterosis

void MCIM_DE::CalcuHR(long t)
{
    // HMP(q), HBP(q) and the general totals.
    MCIM_D::CalcuHR(t);
    CalcuRandHR(t);
    if (_env_num <= 1) return;

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (auto* list : {&_QTL_HMP_env, &_QTL_HBP_env, &_HMP_env, &_HBP_env}) {
        if (list->size() < T) list->resize(T);
        (*list)[t].assign(E, 0.0);
    }
    for (std::size_t e = 0; e < E; ++e) {
        double hmp = 0.0, hbp = 0.0;
        for (std::size_t q = 0; q < _HMP_qe[t].size(); ++q) {
            hmp += _HMP_qe[t][q][e];
            hbp += _HBP_qe[t][q][e];
        }
        _QTL_HMP_env[t][e] = hmp;
        _QTL_HBP_env[t][e] = hbp;
        _HMP_env[t][e] = _QTL_HMP[t] + hmp;
        _HBP_env[t][e] = _QTL_HBP[t] + hbp;
    }
}

void MCIM_DE::CalcuRandHR(long t)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long nQ = ResultLookup::At(_QTL_num, t);
    const long E = _env_num > 1 ? _env_num : 0;
    if (_HMP_qe.size() < T) _HMP_qe.resize(T);
    if (_HBP_qe.size() < T) _HBP_qe.resize(T);
    _HMP_qe[t].assign(static_cast<std::size_t>(nQ), std::vector<double>(E, 0.0));
    _HBP_qe[t].assign(static_cast<std::size_t>(nQ), std::vector<double>(E, 0.0));
    for (long q = 0; q < nQ; ++q) {
        if (ResultLookup::At(_QTL_kept, t, q) != 1) continue;
        const double a = counted(_a, _a_P, t, q);
        for (long e = 0; e < E; ++e) {
            const double ae = counted(_ae, _ae_P, t, q, e);
            const double de = counted(_de, _de_P, t, q, e);
            _HMP_qe[t][q][e] = 0.5 * de;
            // The environment's part of the better-parent heterosis: in
            // environment e the QTL's effects are a + ae and d + de, so its
            // better-parent heterosis there is (d + de)/2 - |a + ae|, of which
            // d/2 - |a| is the general part.
            _HBP_qe[t][q][e] = 0.5 * de - (std::fabs(a + ae) - std::fabs(a));
        }
    }
}

// ------------------------------------------------------------ prediction

void MCIM_DE::SupGenPre()
{
    InitGen();
    InitFixEff();
    AdjFixEff();
    PredictDomGen(_a, _d, _aa, _ad, _da, _dd, _P1_val, _P2_val, _sup_line_val_max,
                  _sup_line_gen_max, _sup_line_val_min, _sup_line_gen_min, _F1_val,
                  _sup_hybrid_val_max, _sup_hybrid_gen_max, _sup_hybrid_val_min,
                  _sup_hybrid_gen_min);

    // The same for every environment with the fixed effects plus their
    // deviations there (G+GE); one environment has no such part.
    const std::size_t E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 0);
    _P1_val_env.assign(E, {});
    _P2_val_env.assign(E, {});
    _F1_val_env.assign(E, {});
    _sup_line_val_max_env.assign(E, {});
    _sup_line_gen_max_env.assign(E, {});
    _sup_line_val_min_env.assign(E, {});
    _sup_line_gen_min_env.assign(E, {});
    _sup_hybrid_val_max_env.assign(E, {});
    _sup_hybrid_gen_max_env.assign(E, {});
    _sup_hybrid_val_min_env.assign(E, {});
    _sup_hybrid_gen_min_env.assign(E, {});
    if (E > 0) {
        InitRandEff();
        AdjRandEff();
        std::vector<std::vector<double>> A, D, AA, AD, DA, DD;
        for (std::size_t k = 0; k < E; ++k) {
            const long e = static_cast<long>(k);
            GetFixPlusRandEff(e, _a, _ae, A);
            GetFixPlusRandEff(e, _d, _de, D);
            GetFixPlusRandEff(e, _aa, _aae, AA);
            GetFixPlusRandEff(e, _ad, _ade, AD);
            GetFixPlusRandEff(e, _da, _dae, DA);
            GetFixPlusRandEff(e, _dd, _dde, DD);
            PredictDomGen(A, D, AA, AD, DA, DD, _P1_val_env[k], _P2_val_env[k],
                          _sup_line_val_max_env[k], _sup_line_gen_max_env[k],
                          _sup_line_val_min_env[k], _sup_line_gen_min_env[k], _F1_val_env[k],
                          _sup_hybrid_val_max_env[k], _sup_hybrid_gen_max_env[k],
                          _sup_hybrid_val_min_env[k], _sup_hybrid_gen_min_env[k]);
        }
    }
    OutputSupGen(g_precision, 15);
}
