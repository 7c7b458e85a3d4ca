// The full model with all epistasis kinds and environment interaction.

#include "models/MCIM_DIE_B.h"

#include <sstream>

#include "mapping/EffectPlan.h"
#include "models/DomEpi.h"

namespace {

// With data of one environment there is nothing to interact with.
EffectPlan plan(const MCIM& m)
{
    return EffectPlan({EffectPlan::A, EffectPlan::D, EffectPlan::AA, EffectPlan::AD,
                       EffectPlan::DA, EffectPlan::DD},
                      m._env_num > 1);
}

void check_sizes(std::size_t n, const std::vector<double>& x)
{
    if (x.size() != n) {
        std::ostringstream os;
        os << "Two coefficient columns of a pair have " << n << " and " << x.size()
           << " values! MCIM_DIE_B::constr_epi_mat";
        throw os.str();
    }
}

}  // namespace

MCIM_DIE_B::MCIM_DIE_B(data* popu, mk_slct* slct) : MCIM(popu, slct), MCIM_E(), MCIM_DIE_A() {}

MCIM_DIE_B::MCIM_DIE_B() : MCIM(), MCIM_E(), MCIM_DIE_A() {}

MCIM_DIE_B::~MCIM_DIE_B() = default;

void MCIM_DIE_B::full_mdl(long precision)
{
    DomEpi::FullModel(*this, plan(*this), precision, true);
}

void MCIM_DIE_B::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(plan(*this), t, Q, Q_env);
}

void MCIM_DIE_B::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(plan(*this), t, Q, Q_env);
}

void MCIM_DIE_B::OutputRC(long precision, long width)
{
    PlanOutputRC(plan(*this), precision, width);
}

void MCIM_DIE_B::CalcuHR(long t)
{
    CalcuFixHR(t);
    CalcuRandHR(t);
    DomEpi::TraitHR(*this, t);
}

void MCIM_DIE_B::CalcuFixHR(long t)
{
    MCIM_D::CalcuFixHR(t);
    DomEpi::PairFixHR(*this, t);
}

void MCIM_DIE_B::CalcuRandHR(long t)
{
    MCIM_DE::CalcuRandHR(t);
    if (_env_num > 1) DomEpi::PairRandHR(*this, t);
}

void MCIM_DIE_B::OutputHR(long precision, long width)
{
    MCIM_D::OutputHR(precision, width);
    DomEpi::PairHRText(*this, precision, width);
}

void MCIM_DIE_B::constr_epi_mat(long t, const std::vector<double>& xA_i,
                                const std::vector<double>& xD_i, const std::vector<double>& xA_j,
                                const std::vector<double>& xD_j, Matrix& Q) const
{
    const std::size_t n = xA_i.size();
    for (const std::vector<double>* x : {&xD_i, &xA_j, &xD_j}) check_sizes(n, *x);
    // The four epistasis columns in their order, each a product of one
    // column of locus i and one of locus j.
    const std::vector<double>* first[4] = {&xA_i, &xA_i, &xA_j, &xD_i};
    const std::vector<double>* second[4] = {&xA_j, &xD_j, &xD_i, &xD_j};
    const bool envs = t >= 0 && t < static_cast<long>(_U.size()) && !_U[t].empty();
    if (!envs) {
        Q.resize(4);
        for (std::size_t c = 0; c < 4; ++c) {
            std::vector<double>& q = Q[c];
            q.resize(n);
            const double* a = first[c]->data();
            const double* b = second[c]->data();
            for (std::size_t i = 0; i < n; ++i) q[i] = a[i] * b[i];
        }
        return;
    }
    // Each product is crossed with the environments as it is formed, so
    // that a block reused from point pair to point pair allocates nothing.
    const Matrix& U = _U[t];
    const std::size_t E = U.size();
    Q.resize(4 * E);
    for (std::size_t c = 0; c < 4; ++c) {
        const double* a = first[c]->data();
        const double* b = second[c]->data();
        for (std::size_t e = 0; e < E; ++e) {
            check_sizes(n, U[e]);
            std::vector<double>& q = Q[c * E + e];
            q.resize(n);
            const double* u = U[e].data();
            for (std::size_t i = 0; i < n; ++i) q[i] = (a[i] * b[i]) * u[i];
        }
    }
}

void MCIM_DIE_B::O_EpiHeadLine(long t, long name_width, long number_width)
{
    PlanEpiHeadLine(plan(*this), t, name_width, number_width);
}
