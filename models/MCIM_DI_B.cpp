// The model with dominance and all four kinds of epistasis.

#include "models/MCIM_DI_B.h"

#include <sstream>

#include "mapping/EffectPlan.h"
#include "models/DomEpi.h"

namespace {

// Extends the dominance model to four pair kinds: constr_epi_mat forms the test columns of a point
// pair, one constant plan names the same kinds for fit, splits and texts, and the heterosis is
// built in stages, first per QTL and pair, then as trait sums.
const EffectPlan& plan()
{
    static const EffectPlan p({EffectPlan::A, EffectPlan::D, EffectPlan::AA, EffectPlan::AD,
                               EffectPlan::DA, EffectPlan::DD});
    return p;
}

// out := a * b element-wise, reusing out's storage.
void product(const std::vector<double>& a, const std::vector<double>& b,
             std::vector<double>& out)
{
    if (a.size() != b.size()) {
        std::ostringstream os;
        os << "Two coefficient columns of a pair have " << a.size() << " and " << b.size()
           << " values! MCIM_DI_B::constr_epi_mat";
        // Thrown as a std::string by value, so a handler for const char* does not catch it; out is
        // still unchanged at this point.
        throw os.str();
    }
    const std::size_t n = a.size();
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

}  // namespace

MCIM_DI_B::MCIM_DI_B(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_DI_A() {}

MCIM_DI_B::MCIM_DI_B() : MCIM(), MCIM_DI_A() {}

MCIM_DI_B::~MCIM_DI_B() = default;

void MCIM_DI_B::full_mdl(long precision)
{
    DomEpi::FullModel(*this, plan(), precision, true);
}

void MCIM_DI_B::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(plan(), t, Q, Q_env);
}

void MCIM_DI_B::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(plan(), t, Q, Q_env);
}

void MCIM_DI_B::OutputRC(long precision, long width)
{
    PlanOutputRC(plan(), precision, width);
}

void MCIM_DI_B::CalcuHR(long t)
{
    // The trait sums rest on the QTL and pair values, so those must be in place first.
    CalcuFixHR(t);
    DomEpi::TraitHR(*this, t);
}

void MCIM_DI_B::CalcuFixHR(long t)
{
    MCIM_D::CalcuFixHR(t);
    DomEpi::PairFixHR(*this, t);
}

void MCIM_DI_B::OutputHR(long precision, long width)
{
    MCIM_D::OutputHR(precision, width);
    DomEpi::PairHRText(*this, precision, width);
}

void MCIM_DI_B::constr_epi_mat(long, const std::vector<double>& xA_i,
                               const std::vector<double>& xD_i, const std::vector<double>& xA_j,
                               const std::vector<double>& xD_j, Matrix& Q) const
{
    Q.resize(4);
    // The columns stand in the order of the pair kinds in plan(). A row with xA_i = 1, xD_i = 0,
    // xA_j = -1, xD_j = 1 gives AA = -1, AD = 1, DA = 0, DD = 0.
    product(xA_i, xA_j, Q[0]);
    product(xA_i, xD_j, Q[1]);
    product(xA_j, xD_i, Q[2]);
    product(xD_i, xD_j, Q[3]);
}

void MCIM_DI_B::O_EpiHeadLine(long t, long name_width, long number_width)
{
    PlanEpiHeadLine(plan(), t, name_width, number_width);
}
