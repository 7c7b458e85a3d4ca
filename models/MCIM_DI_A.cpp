// The model with dominance and additive-by-additive epistasis.

#include "models/MCIM_DI_A.h"

#include "mapping/EffectPlan.h"
#include "models/DomEpi.h"

namespace {

// Drives fit, variance split and heritabilities from one constant plan, while the remaining
// overrides pick the base or shared routine that does the work.
const EffectPlan& plan()
{
    // Built on the first call and shared by all objects, since nothing in it depends on the
    // population or the trait.
    static const EffectPlan p({EffectPlan::A, EffectPlan::D, EffectPlan::AA});
    return p;
}

}  // namespace

MCIM_DI_A::MCIM_DI_A(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_D(), MCIM_I() {}

// When MCIM_DI_B is built, its own MCIM initialiser runs and the one named here is skipped,
// because a virtual base is set up by the most derived class.
MCIM_DI_A::MCIM_DI_A() : MCIM(), MCIM_D(), MCIM_I() {}

MCIM_DI_A::~MCIM_DI_A() = default;

void MCIM_DI_A::full_mdl(long precision)
{
    DomEpi::FullModel(*this, plan(), precision, false);
}

void MCIM_DI_A::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(plan(), t, Q, Q_env);
}

void MCIM_DI_A::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(plan(), t, Q, Q_env);
}

void MCIM_DI_A::OutputRC(long precision, long width)
{
    MCIM_I::OutputRC(precision, width);
    MCIM_D::OutputRC(precision, width);
}

void MCIM_DI_A::SupGenPre()
{
    MCIM_D::SupGenPre();
}

void MCIM_DI_A::OutputVarComp(long precision, long width)
{
    DomEpi::VarCompText(*this, precision, width);
}

void MCIM_DI_A::output(std::ostream& os, long precision, long, bool show_selection,
                       bool show_scan)
{
    DomEpi::Write(*this, os, precision, show_selection, show_scan);
}
