// The full model with environment interaction (additive-by-additive
// epistasis).

#include "models/MCIM_DIE_A.h"

#include "mapping/EffectPlan.h"
#include "models/DomEpi.h"

// Binds the dominance and epistasis halves into one model: each override names the base whose
// version applies or calls a shared routine, and fit, variance split and heritabilities take the
// same plan, so that they agree on the effect kinds.
MCIM_DIE_A::MCIM_DIE_A(data* popu, mk_slct* slct)
    : MCIM(popu, slct), MCIM_E(), MCIM_DE(), MCIM_IE()
{
}

MCIM_DIE_A::MCIM_DIE_A() : MCIM(), MCIM_E(), MCIM_DE(), MCIM_IE() {}

MCIM_DIE_A::~MCIM_DIE_A() = default;

namespace {

// With data of one environment there is nothing to interact with.
EffectPlan plan(const MCIM& m)
{
    // An _env_num of 1 gives a plan without environment blocks, 2 or more one with them. It is
    // read afresh on each call, so it must not change between the fit and the splits.
    return EffectPlan({EffectPlan::A, EffectPlan::D, EffectPlan::AA}, m._env_num > 1);
}

}  // namespace

void MCIM_DIE_A::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    MCIM_DE::constr_QTL_mat(t, itvl, pos, Q);
}

void MCIM_DIE_A::full_mdl(long precision)
{
    DomEpi::FullModel(*this, plan(*this), precision, false);
}

void MCIM_DIE_A::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(plan(*this), t, Q, Q_env);
}

void MCIM_DIE_A::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(plan(*this), t, Q, Q_env);
}

void MCIM_DIE_A::OutputRC(long precision, long width)
{
    // MCIM_IE works from its own plan of A and AA, which has no D, so MCIM_DE follows for the QTL
    // with dominance.
    MCIM_IE::OutputRC(precision, width);
    MCIM_DE::OutputRC(precision, width);
}

void MCIM_DIE_A::SupGenPre()
{
    MCIM_DE::SupGenPre();
}

void MCIM_DIE_A::O_QTLHeadLine(long t, long name_width, long number_width)
{
    MCIM_DE::O_QTLHeadLine(t, name_width, number_width);
}

void MCIM_DIE_A::OutputVarComp(long precision, long width)
{
    DomEpi::VarCompText(*this, precision, width);
}

void MCIM_DIE_A::output(std::ostream& os, long precision, long, bool show_selection,
                        bool show_scan)
{
    DomEpi::Write(*this, os, precision, show_selection, show_scan);
}
