// Effect estimation, variance components and heritabilities of the additive
// model: the full mixed model of every trait with one fixed additive column
// per putative QTL (through the full-model engine), and the shares of the
// phenotypic sum of squares from fitting-constants fits.  The derived models
// reuse VarComp, CalcuFixRC, DivFixRC, InitFixEff and AdjFixEff for their
// further effect kinds.

#include "mapping/MCIM.h"

#include <memory>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "mixed_model/Hend3_ST.h"

namespace {

// The model sum of squares of obj's current design.
double model_ss(Hend3_ST* obj)
{
    double ssm = 0.0, sse = 0.0;
    obj->SSX(ssm, sse);
    return ssm;
}

// Refuses a column range that the list does not hold, and an empty column
// (the fitting-constants object would ignore it, and the pop that follows
// would then remove a block pushed by someone else).
void check_columns(const Matrix& cols, long first, long count, const char* where)
{
    if (first < 0 || count < 0 || first + count > static_cast<long>(cols.size())) {
        std::ostringstream os;
        os << "Columns " << first << " to " << first + count - 1 << " were asked of a list of "
           << cols.size() << " effect columns! " << where;
        throw os.str();
    }
    for (long i = first; i < first + count; ++i)
        if (cols[static_cast<std::size_t>(i)].empty()) {
            std::ostringstream os;
            os << "Effect column " << i << " has no values! " << where;
            throw os.str();
        }
}

// A share of the phenotypic sum of squares; a denominator that leaves
// nothing to explain gives 0 rather than a quotient of rounding errors.
double share_of(double gain, double den)
{
    return den > 0.0 ? gain / den : 0.0;
}

// Sets to 0 every estimate of one effect kind whose P value exceeds level.
void zero_above(std::vector<std::vector<double>>& est,
                const std::vector<std::vector<double>>& P, double level, const char* kind)
{
    for (std::size_t t = 0; t < est.size(); ++t) {
        if (est[t].empty()) continue;
        if (t >= P.size() || P[t].size() < est[t].size()) {
            std::ostringstream os;
            os << "The " << kind << " effects of trait " << t + 1
               << " have no P values to be judged by! MCIM::AdjFixEff";
            throw os.str();
        }
        for (std::size_t j = 0; j < est[t].size(); ++j)
            if (P[t][j] > level) est[t][j] = 0.0;
    }
}

}  // namespace

void MCIM::full_mdl(long precision)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM::full_mdl";
    const EffectPlan plan;   // one additive column per QTL
    InitEffStore(plan);
    FitTraits(plan, [&](long t, TraitFit& fit) { QTLTable(plan, t, precision, fit, nullptr); });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

void MCIM::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanRC(EffectPlan(), t, Q, Q_env);
}

void MCIM::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    PlanVarComp(EffectPlan(), t, Q, Q_env);
}

double MCIM::VarComp(long t, Hend3_ST* obj, Matrix& Q, std::vector<Matrix>& Q_env)
{
    const std::size_t ts = static_cast<std::size_t>(t);
    if (t < 0 || _VG_VP.size() <= ts || _VE_VP.size() <= ts || _VGE_VP.size() <= ts ||
        _Ve_VP.size() <= ts || (_env_num > 1 && _U.size() <= ts))
        throw "The variance shares have no place for this trait: size them before computing "
              "them! MCIM::VarComp";
    double SSM0 = 0.0, R0 = 0.0;
    obj->SSX(SSM0, R0);

    // A block without columns is not pushed (the object ignores it), so it
    // must not be popped either.
    double SSM1 = 0.0, SSE = 0.0;
    obj->PushBackX(Q);
    obj->SSX(SSM1, SSE);
    _VG_VP[t] = share_of(SSM1 - SSM0, R0);
    _VE_VP[t] = 0.0;
    _VGE_VP[t] = 0.0;

    if (_env_num > 1) {
        double SSM2 = 0.0, SSM3 = 0.0;
        obj->PushBackX(_U[t]);
        obj->SSX(SSM2, SSE);
        _VE_VP[t] = share_of(SSM2 - SSM1, R0);
        long pushed = _U[t].empty() ? 0 : 1;
        for (const Matrix& block : Q_env) {
            obj->PushBackX(block);
            if (!block.empty()) ++pushed;
        }
        obj->SSX(SSM3, SSE);
        _VGE_VP[t] = share_of(SSM3 - SSM2, R0);
        obj->PopBackX(pushed);
    }
    if (!Q.empty()) obj->PopBackX(1);

    _Ve_VP[t] = share_of(SSE, R0);
    return (1.0 - _VE_VP[t]) * R0;
}

void MCIM::CalcuFixRC(long, double den, Hend3_ST* obj, Matrix& cols, long first, long count,
                      std::vector<double>& h2)
{
    check_columns(cols, first, count, "MCIM::CalcuFixRC");
    h2.assign(static_cast<std::size_t>(count), 0.0);
    const double base = model_ss(obj);
    for (long i = 0; i < count; ++i) {
        obj->PushBackX(cols[static_cast<std::size_t>(first + i)]);
        h2[static_cast<std::size_t>(i)] = share_of(model_ss(obj) - base, den);
        obj->PopBackX(1);
    }
    for (long i = 0; i < count; ++i) obj->PushBackX(cols[static_cast<std::size_t>(first + i)]);
}

double MCIM::DivFixRC(long, double den, Hend3_ST* obj, Matrix& cols, long first, long count,
                      double& share)
{
    check_columns(cols, first, count, "MCIM::DivFixRC");
    const double before = model_ss(obj);
    for (long i = 0; i < count; ++i) obj->PushBackX(cols[static_cast<std::size_t>(first + i)]);
    share = share_of(model_ss(obj) - before, den);
    return share;
}

void MCIM::InitFixEff()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (auto* kind : {&_d, &_aa, &_ad, &_da, &_dd})
        if (kind->empty()) kind->assign(T, {});
    if (_epi_loci.empty()) _epi_loci.assign(T, {});
}

void MCIM::AdjFixEff()
{
    zero_above(_a, _a_P, g_SL_effect, "additive");
    zero_above(_d, _d_P, g_SL_effect, "dominance");
    zero_above(_aa, _aa_P, g_SL_effect, "additive-by-additive");
    zero_above(_ad, _ad_P, g_SL_effect, "additive-by-dominance");
    zero_above(_da, _da_P, g_SL_effect, "dominance-by-additive");
    zero_above(_dd, _dd_P, g_SL_effect, "dominance-by-dominance");
}
