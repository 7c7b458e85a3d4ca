// The full-model engine of the mapping model family.  Every model fits its
// full model, reads its effects back, writes its effect lines and splits its
// explained variance through these routines, driven by the EffectPlan that
// says which effect kinds it holds; the models keep only the order of their
// virtual calls and the blocks that are theirs alone.
//
// Design order (the read-back positions depend on it): the fixed columns A
// of every QTL, D of every QTL, then AA, AD, DA, DD of every pair, each kind
// over all its QTL or pairs; with environments, the environment design as
// the first random component and then the environment block of every fixed
// column in the same order.  Fixed effects are read counting from the last
// column pushed (0 = last), random ones from the last component (1 = last).

#include "mapping/MCIM.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "foundation/MatFunc.h"
#include "foundation/WorkerPool.h"
#include "mapping/EffectPlan.h"
#include "mapping/ResultText.h"
#include "mapping/TraitTasks.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

using ResultText::Field;
using ResultText::Number;

namespace {

using Kind = EffectPlan::Kind;

// Where the results of one effect kind live in the model.
struct Store {
    // Indexed [trait][entry], an entry being a QTL for the QTL kinds and a pair for the pair
    // kinds. EffLines fills est and P, while h2 comes from CalcuFixRC.
    std::vector<std::vector<double>>* est;
    std::vector<std::vector<double>>* P;
    std::vector<std::vector<double>>* h2;
    // Indexed [trait][entry][environment]. After ExpandEnvEff the innermost list follows the
    // environments of the population, not just those the trait was observed in.
    std::vector<std::vector<std::vector<double>>>* env;
    std::vector<std::vector<std::vector<double>>>* env_P;
    // One flat list per trait: for each entry the share of its whole block, then one share per
    // environment column. Readers must step through it by 1 + _env_num.
    std::vector<std::vector<double>>* env_h2;
};

// Hands out pointers to the model's own members, so writing through a Store changes the model
// directly, and a Store must not outlive the model.
Store store_of(MCIM& m, Kind k)
{
    switch (k) {
    case EffectPlan::A: return {&m._a, &m._a_P, &m._a_h2, &m._ae, &m._ae_P, &m._ae_h2};
    case EffectPlan::D: return {&m._d, &m._d_P, &m._d_h2, &m._de, &m._de_P, &m._de_h2};
    case EffectPlan::AA: return {&m._aa, &m._aa_P, &m._aa_h2, &m._aae, &m._aae_P, &m._aae_h2};
    case EffectPlan::AD: return {&m._ad, &m._ad_P, &m._ad_h2, &m._ade, &m._ade_P, &m._ade_h2};
    case EffectPlan::DA: return {&m._da, &m._da_P, &m._da_h2, &m._dae, &m._dae_P, &m._dae_h2};
    // Everything not listed above lands here. A kind added to the enum without its own case would
    // silently share the DD results.
    default: return {&m._dd, &m._dd_P, &m._dd_h2, &m._dde, &m._dde_P, &m._dde_h2};
    }
}

// The kinds of the plan in design order: the QTL kinds, then the pair kinds.
std::vector<Kind> kinds_of(const EffectPlan& plan, bool QTL_kinds)
{
    std::vector<Kind> kinds;
    // The enumerator values fix the design order. BuildFit, EffLines and PlanRC all walk this list
    // and so stay in step, but PlanVarComp also computes positions by hand, relying on A before D
    // and on AA as the first pair kind.
    for (int k = 0; k < EffectPlan::KindNum; ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (plan.Has(kind) && EffectPlan::IsQTLKind(kind) == QTL_kinds) kinds.push_back(kind);
    }
    return kinds;
}

// Measures the whole design pushed so far. The gain of a block is therefore the difference of two
// calls, one before and one after its push.
double model_ss(Hend3_ST* obj)
{
    double ssm = 0.0, sse = 0.0;
    obj->SSX(ssm, sse);
    return ssm;
}

double share_of(double gain, double den)
{
    // A gain of 12 over a denominator of 48 gives 0.25. The test also turns a NaN denominator into
    // 0, but a slightly negative gain passes through as a negative share.
    return den > 0.0 ? gain / den : 0.0;
}

void check_blocks(const std::vector<Matrix>& blocks, long first, long count, const char* where)
{
    // With 6 blocks, first 4 and count 3 is refused because 7 > 6. A count of 0 passes as long as
    // first is not beyond the end, which is how a trait without QTL gets through.
    if (first < 0 || count < 0 || first + count > static_cast<long>(blocks.size())) {
        std::ostringstream os;
        os << "Blocks " << first << " to " << first + count - 1 << " were asked of a list of "
           << blocks.size() << " environment blocks! " << where;
        // Messages that carry numbers are thrown as std::string, fixed texts as const char*, so a
        // handler must cater for both types.
        throw os.str();
    }
    for (long i = first; i < first + count; ++i)
        if (blocks[static_cast<std::size_t>(i)].empty()) {
            std::ostringstream os;
            os << "Environment block " << i << " has no columns! " << where;
            throw os.str();
        }
}

std::ostringstream line_stream(long precision)
{
    std::ostringstream os;
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    return os;
}

}  // namespace

// Defined here, where mixed_model.h is included, because destroying the model a TraitFit owns
// needs the complete type.
MCIM::TraitFit::TraitFit() = default;
MCIM::TraitFit::~TraitFit() = default;

long MCIM::NameWidth() const
{
    // A MaxMkLength() of 10 gives 25, while 3 gives 11 and is raised to 12. Head lines and effect
    // lines must both use this width or their columns drift apart.
    return std::max(12L, 2 * _data->MaxMkLength() + 5);
}

long MCIM::NumberWidth(long precision)
{
    // Leaves 8 places beyond the decimals for the sign, the integer digits, the point and the gap
    // to the next column: precision 4 gives 12.
    return precision + 8;
}

// Must run before any trait is fitted: BuildFit and EndFit index these lists by trait without
// sizing them, and VarComp throws when its shares have no slot. It discards the results of an
// earlier run, but leaves the stores of kinds outside the plan as they were.
void MCIM::InitEffStore(const EffectPlan& plan)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_num.assign(T, 0);
    _miu.assign(T, 0.0);
    _VG_VP.assign(T, 0.0);
    _VE_VP.assign(T, 0.0);
    _VGE_VP.assign(T, 0.0);
    _Ve_VP.assign(T, 0.0);
    // EffLines appends to these lists, so they have to start empty or the lines of a repeated run
    // would follow the old ones.
    _QTL_eff_lines.assign(T, {});
    for (int k = 0; k < EffectPlan::KindNum; ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (!plan.Has(kind)) continue;
        const Store s = store_of(*this, kind);
        s.est->assign(T, {});
        s.P->assign(T, {});
        s.h2->assign(T, {});
        if (plan.Env()) {
            s.env->assign(T, {});
            s.env_P->assign(T, {});
            s.env_h2->assign(T, {});
        }
    }
    if (plan.Has(EffectPlan::A)) _VA_VP.assign(T, 0.0);
    if (plan.Has(EffectPlan::D)) _VD_VP.assign(T, 0.0);
    if (plan.HasPairs()) {
        _epi_num.assign(T, 0);
        _epi_eff_lines.assign(T, {});
        _VI_VP.assign(T, 0.0);
        _VA_AA_VP.assign(T, 0.0);
    }
    if (plan.Env()) {
        if (plan.Has(EffectPlan::A)) _VAE_VP.assign(T, 0.0);
        if (plan.Has(EffectPlan::D)) _VDE_VP.assign(T, 0.0);
        if (plan.HasPairs()) {
            _VIE_VP.assign(T, 0.0);
            _VAE_AAE_VP.assign(T, 0.0);
        }
    }
}

// Checks the mapped loci of trait t, then builds the design columns in design order. Each one is
// pushed into the mixed model and also kept in fit.Q, with its environment block in fit.QE, so the
// variance routines can later measure the same columns without building them again. It writes
// _QTL_num and _epi_num, which is why FitTraits calls it for one trait after another.
void MCIM::BuildFit(const EffectPlan& plan, long t, TraitFit& fit)
{
    // The range of t is tested first, since the later conditions and the lines below index by it.
    if (t < 0 || t >= _trait_num || static_cast<long>(_QTL_itvl.size()) <= t ||
        static_cast<long>(_QTL_dst.size()) <= t || static_cast<long>(_QTL_CI.size()) <= t)
        throw "The putative QTL are not known yet: map them before fitting the full model! "
              "MCIM::FitTrait";
    const long nQ = static_cast<long>(_QTL_itvl[t].size());
    // Without QTL the support intervals may be missing altogether. Otherwise rows 0 and 1 of
    // _QTL_CI[t] must each hold one value per QTL, as EffLines reads both for every QTL it prints.
    if (static_cast<long>(_QTL_dst[t].size()) != nQ ||
        (nQ > 0 && (_QTL_CI[t].size() < 2 || static_cast<long>(_QTL_CI[t][0].size()) != nQ ||
                    static_cast<long>(_QTL_CI[t][1].size()) != nQ))) {
        std::ostringstream os;
        os << "The QTL lists of trait " << t + 1
           << " (intervals, positions, support intervals) differ in length! MCIM::FitTrait";
        throw os.str();
    }
    // Stays 0 when the plan has no pair kinds or the trait has no pair list. The model is then
    // fitted with the QTL columns alone.
    long nE = 0;
    if (plan.HasPairs() && static_cast<long>(_epi_itvl.size()) > t && !_epi_itvl[t].empty()) {
        nE = static_cast<long>(_epi_itvl[t][0].size());
        // The chain stops at the first failure, so the outer sizes are confirmed before the loops
        // below index into the lists. The four rows of _epi_CI[t] are two for the first locus of a
        // pair followed by two for the second.
        bool ok = _epi_itvl[t].size() == 2 && static_cast<long>(_epi_itvl[t][1].size()) == nE &&
                  static_cast<long>(_epi_dst.size()) > t && _epi_dst[t].size() == 2 &&
                  static_cast<long>(_epi_CI.size()) > t && _epi_CI[t].size() == 4;
        for (int side = 0; ok && side < 2; ++side)
            ok = static_cast<long>(_epi_dst[t][side].size()) == nE;
        for (int b = 0; ok && b < 4; ++b) ok = static_cast<long>(_epi_CI[t][b].size()) == nE;
        if (!ok) {
            std::ostringstream os;
            os << "The pair lists of trait " << t + 1
               << " (intervals, positions, support intervals) differ in length! MCIM::FitTrait";
            throw os.str();
        }
    }
    if (plan.Env() && (_env_num < 2 || static_cast<long>(_U.size()) <= t || _U[t].empty())) {
        std::ostringstream os;
        os << "Trait " << t + 1 << " has no environments to interact with: an environment model "
           << "needs at least 2, but the population has " << _env_num << "! MCIM::FitTrait";
        throw os.str();
    }
    fit.nQ = nQ;
    fit.nE = nE;
    // PlanRC and PlanVarComp take their counts from these members rather than from fit, so they
    // must describe the same design as fit.Q.
    _QTL_num[t] = nQ;
    if (plan.HasPairs()) _epi_num[t] = nE;

    // fit takes ownership of the new model, and a model left from an earlier build is released.
    fit.model.reset(init_MLM(t));
    fit.Q.clear();
    fit.QE.clear();
    // The environment blocks: one column per environment of the population
    // in its order; the mixed model gets the columns of the environments the
    // trait is observed in (QTLEffLines spreads them back).
    Matrix compact;
    bool all_present = true;
    if (plan.Env()) {
        std::vector<std::string> levels;
        PopuEnvLevel(levels);
        EnvCoeffMat(t, levels, fit.U_popu, fit.env_present);
        // U_popu has one column per population environment. With 4 columns there and 3 entries in
        // env_present, the trait misses one environment and its blocks are compacted before they
        // enter the model.
        all_present = fit.env_present.size() == fit.U_popu.size();
    }
    auto add = [&](std::vector<double>& column, Kind kind) {
        // Also catches a pair whose two loci gave columns of unequal length: its product is never
        // formed and arrives here empty.
        if (static_cast<long>(column.size()) != _obs_num[t]) {
            std::ostringstream os;
            os << "The " << EffectPlan::Label(kind) << " column of trait " << t + 1 << " has "
               << column.size() << " values for " << _obs_num[t]
               << " observations: this model can not build it! MCIM::FitTrait";
            throw os.str();
        }
        // The push has to come before the column is moved into fit.Q below, which leaves the
        // caller's vector without its values.
        fit.model->push_back_X(column);
        if (plan.Env()) {
            Matrix block;
            MatFunc::inter_coeff(column, fit.U_popu, block);
            if (all_present) {
                fit.model->push_back_U(block);
            } else {
                CompactEnvBlock(block, fit.env_present, compact);
                fit.model->push_back_U(compact);
            }
            // The full block is kept even when the model received the compact one. The environment
            // heritabilities are read at a fixed stride of 1 + _env_num, which a shorter block
            // would break.
            fit.QE.push_back(std::move(block));
        }
        fit.Q.push_back(std::move(column));
    };

    // Coefficient columns of the QTL and of the pair loci, built once.
    const bool need_D = plan.Has(EffectPlan::D) || plan.Has(EffectPlan::AD) ||
                        plan.Has(EffectPlan::DA) || plan.Has(EffectPlan::DD);
    Matrix qA(static_cast<std::size_t>(nQ)), qD(static_cast<std::size_t>(nQ));
    for (long j = 0; j < nQ; ++j) {
        if (plan.Has(EffectPlan::A)) xA(qA[j], t, _QTL_itvl[t][j], _QTL_dst[t][j]);
        if (plan.Has(EffectPlan::D)) xD(qD[j], t, _QTL_itvl[t][j], _QTL_dst[t][j]);
    }
    for (Kind kind : kinds_of(plan, true))
        for (long j = 0; j < nQ; ++j) {
            // A copy, because add moves the values out of the vector it is given.
            std::vector<double> column = kind == EffectPlan::A ? qA[j] : qD[j];
            add(column, kind);
        }
    if (nE > 0) {
        Matrix pA[2], pD[2];
        for (int side = 0; side < 2; ++side) {
            pA[side].resize(static_cast<std::size_t>(nE));
            pD[side].resize(static_cast<std::size_t>(nE));
            for (long k = 0; k < nE; ++k) {
                xA(pA[side][k], t, _epi_itvl[t][side][k], _epi_dst[t][side][k]);
                // When no dominance kind is in the plan, the pD columns stay empty. That does no
                // harm, since only DA, AD and DD select them below.
                if (need_D) xD(pD[side][k], t, _epi_itvl[t][side][k], _epi_dst[t][side][k]);
            }
        }
        for (Kind kind : kinds_of(plan, false))
            for (long k = 0; k < nE; ++k) {
                // The first letter of a kind belongs to the first locus and the second letter to
                // the second. AD thus takes pA[0][k] and pD[1][k], and DA takes pD[0][k] and
                // pA[1][k].
                const bool first_D = kind == EffectPlan::DA || kind == EffectPlan::DD;
                const bool second_D = kind == EffectPlan::AD || kind == EffectPlan::DD;
                const std::vector<double>& first = first_D ? pD[0][k] : pA[0][k];
                const std::vector<double>& second = second_D ? pD[1][k] : pA[1][k];
                std::vector<double> column;
                if (first.size() == second.size() && !first.empty())
                    MatFunc::com_pdct(first, second, column);
                add(column, kind);
            }
    }

}

// Changes nothing in the MCIM object and works only through fit, which lets FitTraits run it for
// several traits side by side. Keep writes to shared members out of it and put them in BuildFit or
// EndFit.
void MCIM::FitModel(const EffectPlan& plan, TraitFit& fit) const
{
    // A Gibbs sample size of 0 selects jknf_test, which is also told whether the plan has
    // environment effects.
    if (g_GibbsSmplSize != 0)
        fit.model->MCMC(false, g_GibbsSmplSize);
    else
        fit.model->jknf_test(false, true, plan.Env(), _env_num);
}

void MCIM::EndFit(long t, TraitFit& fit)
{
    // The model was fitted to the standardised trait; effects, standard
    // errors and the mean are reported in the trait's own unit.
    _Y_unit[t].Restore(*fit.model, static_cast<long>(_X[t].size()), _data->trait_name(t));
    // Has to follow Restore, otherwise the mean would still be on the standardised scale.
    _miu[t] = fit.model->Miu();
}

// Runs the three stages for a single trait. FitTraits keeps them apart so that only the middle one
// runs in parallel.
void MCIM::FitTrait(const EffectPlan& plan, long t, TraitFit& fit)
{
    BuildFit(plan, t, fit);
    FitModel(plan, fit);
    EndFit(t, fit);
}

// Handles the traits in waves: building, finishing and step run one after another in trait order,
// and only the fitting is spread over threads. The step may therefore write to the model's members
// and rely on the order of the traits. Each fit is gone once its wave ends, so step must not keep
// references into it.
void MCIM::FitTraits(const EffectPlan& plan, const std::function<void(long, TraitFit&)>& step)
{
    // The models of a wave are held at once: twice as many as there are
    // threads keeps every thread busy and the memory bounded however many
    // traits there are.
    const long wave = 2 * static_cast<long>(WorkerPool::Threads());
    for (long t0 = 0; t0 < _trait_num; t0 += wave) {
        // The last wave may be shorter: 8 threads give waves of 16, so 40 traits are handled as
        // 16, 16 and 8.
        const long cnt = std::min(wave, _trait_num - t0);
        std::vector<TraitFit> fits(static_cast<std::size_t>(cnt));
        for (long k = 0; k < cnt; ++k) BuildFit(plan, t0 + k, fits[static_cast<std::size_t>(k)]);
        // Each model draws its Gibbs deviates from its own stream, which
        // starts afresh, so the traits' chains may run side by side.
        TraitTasks::Run(cnt, TraitTasks::SideBySide(cnt, false),
                        [&](long k) { FitModel(plan, fits[static_cast<std::size_t>(k)]); });
        // Starts only after the whole wave is fitted, because EndFit reads results that FitModel
        // leaves in the model.
        for (long k = 0; k < cnt; ++k) {
            EndFit(t0 + k, fits[static_cast<std::size_t>(k)]);
            step(t0 + k, fits[static_cast<std::size_t>(k)]);
        }
    }
}

void MCIM::QTLTable(const EffectPlan& plan, long t, long precision, TraitFit& fit,
                    std::vector<long>* kept)
{
    // The variance routines receive the columns BuildFit kept, so the shares and the effect lines
    // describe one design. DivVarComp starts from a fresh object and does not depend on what
    // CalcuRC pushed.
    CalcuRC(t, fit.Q, fit.QE);
    DivVarComp(t, fit.Q, fit.QE);
    // A trait without QTL gets no head line, and EffLines then adds no lines for it either.
    if (fit.nQ > 0) O_QTLHeadLine(t, NameWidth(), NumberWidth(precision));
    QTLEffLines(plan, t, fit, precision, kept);
}

void MCIM::QTLEffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                       std::vector<long>* kept)
{
    EffLines(plan, t, fit, precision, kept, true);
}

void MCIM::EpiEffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                       std::vector<long>* kept)
{
    // The lines go to _epi_eff_lines, which InitEffStore sizes only for a plan with pair kinds, so
    // this must not be called for other plans.
    EffLines(plan, t, fit, precision, kept, false);
}

// The QTL block of the design comes first (nQ columns per QTL kind), then
// the pair block (nE per pair kind); the fixed effects are read from the
// end of the design and the environment blocks from the end of theirs.
void MCIM::EffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                    std::vector<long>* kept, bool QTL_kinds)
{
    std::ostringstream os = line_stream(precision);
    const long name_width = NameWidth();
    const long number_width = NumberWidth(precision);
    const std::vector<Kind> kinds = kinds_of(plan, QTL_kinds);
    const long count = QTL_kinds ? fit.nQ : fit.nE;
    // Pair columns start after all QTL columns: with 2 QTL and the kinds A and D, the first pair
    // column is number 4, counting from 0.
    const long offset = QTL_kinds ? 0 : fit.nQ * plan.QTLKindNum();
    const long F = static_cast<long>(fit.Q.size());
    const long R = static_cast<long>(fit.QE.size());
    std::vector<std::string>& lines = QTL_kinds ? _QTL_eff_lines[t] : _epi_eff_lines[t];
    for (Kind kind : kinds) {
        const Store s = store_of(*this, kind);
        (*s.est)[t].assign(static_cast<std::size_t>(count), 0.0);
        (*s.P)[t].assign(static_cast<std::size_t>(count), 0.0);
        if (plan.Env()) {
            (*s.env)[t].assign(static_cast<std::size_t>(count), {});
            (*s.env_P)[t].assign(static_cast<std::size_t>(count), {});
        }
    }
    // Receives one flag per entry, 1 when its line was written, so a caller can tell which entries
    // were reported.
    if (kept != nullptr) kept->assign(static_cast<std::size_t>(count), 0);

    std::vector<double> se_env;
    for (long j = 0; j < count; ++j) {
        if (QTL_kinds) {
            output_QTL_loc(_QTL_itvl[t][j], _QTL_dst[t][j], _QTL_CI[t][0][j], _QTL_CI[t][1][j],
                           os, name_width, number_width, true);
        } else {
            output_QTL_loc(_epi_itvl[t][0][j], _epi_dst[t][0][j], _epi_CI[t][0][j],
                           _epi_CI[t][1][j], os, name_width, number_width, true);
            output_QTL_loc(_epi_itvl[t][1][j], _epi_dst[t][1][j], _epi_CI[t][2][j],
                           _epi_CI[t][3][j], os, name_width, number_width, true);
        }
        bool entered = false;
        for (std::size_t r = 0; r < kinds.size(); ++r) {
            const Store s = store_of(*this, kinds[r]);
            // Position of the column counted from the front of the design. With 2 QTL, 1 pair and
            // the kinds A, D and AA there are 5 columns, and D of the second QTL has r = 1 and j =
            // 1, hence c = 3.
            const long c = offset + static_cast<long>(r) * count + j;
            double se = 0.0;
            // Turns the front position into one counted from the end: with F = 5 and c = 3 it asks
            // for 1, the last column but one. Any column pushed into the model but not into fit.Q
            // would shift every read.
            fit.model->b((*s.est)[t][j], se, (*s.P)[t][j], F - 1 - c);
            // Each effect is put on the line whatever the result. A single true is enough for the
            // entry to be reported.
            if (OutputFixEff((*s.est)[t][j], se, (*s.P)[t][j], os, precision, number_width))
                entered = true;
        }
        if (plan.Env())
            for (std::size_t r = 0; r < kinds.size(); ++r) {
                const Store s = store_of(*this, kinds[r]);
                const long c = offset + static_cast<long>(r) * count + j;
                // Components count from 1 at the end, so there is no extra -1 here: with R = 5 and
                // c = 3 it asks for component 2, again the last but one. The environment design
                // itself sits before all of these blocks and is never reached.
                fit.model->e((*s.env)[t][j], se_env, (*s.env_P)[t][j], R - c);
                // Must come before the output, so that the line has one group of values per
                // population environment, as the head line does.
                ExpandEnvEff(fit.env_present, (*s.env)[t][j], se_env, (*s.env_P)[t][j]);
                if (OutputEnvEff((*s.env)[t][j], se_env, (*s.env_P)[t][j], os, precision,
                                 number_width))
                    entered = true;
            }
        // An entry without a reported effect gets no line, but its estimates and P values stay in
        // the stores.
        if (entered) lines.push_back(os.str());
        if (kept != nullptr) (*kept)[j] = entered ? 1 : 0;
        // Empties the text only. The fixed format, alignment and precision set by line_stream
        // remain for the next entry.
        os.str("");
    }
}

// Computes the heritability of each column and block. Within a kind every column is measured alone
// over the same base; the whole kind then stays in the design, so the next kind is credited only
// with what it adds to the kinds before it.
void MCIM::PlanRC(const EffectPlan& plan, long t, Matrix& Q, std::vector<Matrix>& QE)
{
    std::unique_ptr<Hend3_ST> obj(init_Hend3(t));
    // VarComp pops what it pushed, so obj is back at its starting design here. The returned
    // denominator leaves out the environment share: with a residual sum of squares of 200 and an
    // environment share of 0.1 it is 180, and a gain of 9 counts as 0.05.
    const double den = VarComp(t, obj.get(), Q, QE);
    const long nQ = _QTL_num[t];
    const long nE = plan.HasPairs() ? _epi_num[t] : 0;
    long first = 0;
    for (bool QTL_kinds : {true, false})
        for (Kind kind : kinds_of(plan, QTL_kinds)) {
            const long count = QTL_kinds ? nQ : nE;
            CalcuFixRC(t, den, obj.get(), Q, first, count, (*store_of(*this, kind).h2)[t]);
            // Advances even for a count of 0 and stays in step with the order in which BuildFit
            // filled Q.
            first += count;
        }
    if (!plan.Env()) return;
    // The environments enter before the interaction blocks, so their own effect is part of the
    // base and is not credited to an interaction.
    obj->PushBackX(_U[t]);
    first = 0;
    for (bool QTL_kinds : {true, false})
        for (Kind kind : kinds_of(plan, QTL_kinds)) {
            const long count = QTL_kinds ? nQ : nE;
            std::vector<double>& h2 = (*store_of(*this, kind).env_h2)[t];
            // CalcuBlockRC appends to its result, unlike CalcuFixRC, which resets it. Without this
            // a second run would leave stale values in front.
            h2.clear();
            CalcuBlockRC(t, den, obj.get(), QE, first, count, h2);
            first += count;
        }
}

// Splits the explained variance by groups, each measured over the groups pushed before it: A, D,
// all pairs, then the environments and their interactions in the same order. The shares depend on
// that order whenever the groups overlap.
void MCIM::PlanVarComp(const EffectPlan& plan, long t, Matrix& Q, std::vector<Matrix>& QE)
{
    std::unique_ptr<Hend3_ST> obj(init_Hend3(t));
    double ssm = 0.0, R0 = 0.0;
    // Taken before any effect is pushed. It is the denominator of every share here, whereas PlanRC
    // uses one without the environment share.
    obj->SSX(ssm, R0);
    const long nQ = _QTL_num[t];
    const long nE = plan.HasPairs() ? _epi_num[t] : 0;
    // With 3 QTL, 2 pairs, the kinds A and D and all four pair kinds, nP is 8, first_D is 3 and
    // first_pair is 6, which accounts for the 14 columns of Q.
    const long nP = nE * plan.PairKindNum();
    const long first_D = plan.Has(EffectPlan::A) ? nQ : 0;
    const long first_pair = nQ * plan.QTLKindNum();

    if (plan.Has(EffectPlan::A)) DivFixRC(t, R0, obj.get(), Q, 0, nQ, _VA_VP[t]);
    if (plan.Has(EffectPlan::D)) DivFixRC(t, R0, obj.get(), Q, first_D, nQ, _VD_VP[t]);
    if (plan.HasPairs()) DivFixRC(t, R0, obj.get(), Q, first_pair, nP, _VI_VP[t]);
    if (plan.Env()) {
        // Pushed without taking a share, since VarComp already stores the environment share in
        // _VE_VP.
        obj->PushBackX(_U[t]);
        if (plan.Has(EffectPlan::A)) DivBlockRC(t, R0, obj.get(), QE, 0, nQ, _VAE_VP[t]);
        if (plan.Has(EffectPlan::D)) DivBlockRC(t, R0, obj.get(), QE, first_D, nQ, _VDE_VP[t]);
        if (plan.HasPairs()) DivBlockRC(t, R0, obj.get(), QE, first_pair, nP, _VIE_VP[t]);
    }
    if (!plan.HasPairs()) return;

    // V(A+AA)/V(P) (and V(AE+AAE)/V(P)): the additive and additive-by-
    // additive parts together, measured afresh over the mean design.
    obj->PopBackX(obj->BlockNum() - 1);
    // A kind missing from the plan counts as 0 columns. Otherwise the loops below would push
    // columns of another kind found at the same positions.
    const long nA = plan.Has(EffectPlan::A) ? nQ : 0;
    const long nAA = plan.Has(EffectPlan::AA) ? nE : 0;
    double before = model_ss(obj.get());
    for (long i = 0; i < nA; ++i) obj->PushBackX(Q[static_cast<std::size_t>(i)]);
    // The first nE columns of the pair block are AA because AA leads the pair kinds.
    for (long i = 0; i < nAA; ++i) obj->PushBackX(Q[static_cast<std::size_t>(first_pair + i)]);
    _VA_AA_VP[t] = share_of(model_ss(obj.get()) - before, R0);
    if (!plan.Env()) return;
    obj->PushBackX(_U[t]);
    // Measured again after the environments are pushed, so that their own gain does not enter the
    // combined interaction share.
    before = model_ss(obj.get());
    for (long i = 0; i < nA; ++i) obj->PushBackX(QE[static_cast<std::size_t>(i)]);
    for (long i = 0; i < nAA; ++i) obj->PushBackX(QE[static_cast<std::size_t>(first_pair + i)]);
    _VAE_AAE_VP[t] = share_of(model_ss(obj.get()) - before, R0);
}

// Appends 1 + the number of columns values per block to h2: first the gain of the whole block,
// then that of each column alone. The blocks are left in the design at the end, so the caller's
// next kind is measured over them.
void MCIM::CalcuBlockRC(long, double den, Hend3_ST* obj, std::vector<Matrix>& blocks, long first,
                        long count, std::vector<double>& h2)
{
    check_blocks(blocks, first, count, "MCIM::CalcuBlockRC");
    // Stays valid through the loop, because each trial push is undone before the next one.
    const double base = model_ss(obj);
    for (long i = first; i < first + count; ++i) {
        const Matrix& block = blocks[static_cast<std::size_t>(i)];
        obj->PushBackX(block);
        h2.push_back(share_of(model_ss(obj) - base, den));
        obj->PopBackX(1);
        for (const std::vector<double>& column : block) {
            // A column without any non-zero value (an environment the trait
            // is not observed in) explains nothing.
            if (std::all_of(column.begin(), column.end(), [](double v) { return v == 0.0; })) {
                // The 0 still has to be stored: leaving it out would shift the values of all later
                // environments and entries.
                h2.push_back(0.0);
                continue;
            }
            obj->PushBackX(column);
            h2.push_back(share_of(model_ss(obj) - base, den));
            obj->PopBackX(1);
        }
    }
    for (long i = first; i < first + count; ++i)
        obj->PushBackX(blocks[static_cast<std::size_t>(i)]);
}

// Pushes the whole range and takes a single gain for it, without popping. If the model sum of
// squares rises from 120 to 150 with a denominator of 200, the share is 0.15. A count of 0 leaves
// the design alone and gives 0.
double MCIM::DivBlockRC(long, double den, Hend3_ST* obj, std::vector<Matrix>& blocks, long first,
                        long count, double& share)
{
    check_blocks(blocks, first, count, "MCIM::DivBlockRC");
    const double before = model_ss(obj);
    for (long i = first; i < first + count; ++i)
        obj->PushBackX(blocks[static_cast<std::size_t>(i)]);
    share = share_of(model_ss(obj) - before, den);
    return share;
}

bool MCIM::OutputEnvEff(const std::vector<double>& est, const std::vector<double>& se,
                        const std::vector<double>& p, std::ostream& os, long precision,
                        long number_width) const
{
    if (se.size() < est.size() || p.size() < est.size())
        throw "An environment effect has no standard error or P value! MCIM::OutputEnvEff";
    bool below = false;
    // Goes on after the first hit, since the head line has a column group for each environment and
    // a shortened line would no longer match it.
    for (std::size_t i = 0; i < est.size(); ++i)
        if (OutputFixEff(est[i], se[i], p[i], os, precision, number_width)) below = true;
    return below;
}

// Builds the head line with the field order EffLines writes: location, the fixed effects by kind,
// then the environment effects by kind and environment. Both widths must be those used for the
// lines.
void MCIM::PlanQTLHeadLine(const EffectPlan& plan, long t, long name_width, long number_width)
{
    std::ostringstream os;
    Field(os, "QTL", 10);
    Field(os, "interval", name_width);
    Field(os, "position", 12);
    Field(os, "range", 15);
    const std::vector<Kind> kinds = kinds_of(plan, true);
    for (Kind kind : kinds) {
        Field(os, EffectPlan::Label(kind), number_width);
        Field(os, "SE", 12);
        Field(os, "P-Value", 12);
    }
    if (plan.Env())
        for (Kind kind : kinds)
            for (long k = 1; k <= _env_num; ++k) {
                OutputStringPlusint(std::string(EffectPlan::Label(kind)) + "E", k, os,
                                    number_width);
                Field(os, "SE", 12);
                Field(os, "P-Value", 12);
            }
    // Inserted at the front, so it may be added before or after the effect lines. A second call
    // for the same trait would add a second head line.
    _QTL_eff_lines[t].insert(_QTL_eff_lines[t].begin(), os.str());
}

void MCIM::PlanEpiHeadLine(const EffectPlan& plan, long t, long name_width, long number_width)
{
    std::ostringstream os;
    // Both loci of a pair are described in full before the first effect, just as EffLines calls
    // output_QTL_loc twice per line.
    for (const char* side : {"_i", "_j"}) {
        Field(os, std::string("QTL") + side, 10);
        Field(os, std::string("interval") + side, name_width);
        Field(os, std::string("position") + side, 12);
        Field(os, std::string("range") + side, 15);
    }
    const std::vector<Kind> kinds = kinds_of(plan, false);
    for (Kind kind : kinds) {
        Field(os, EffectPlan::Label(kind), number_width);
        Field(os, "SE", 12);
        Field(os, "P-Value", 12);
    }
    if (plan.Env())
        for (Kind kind : kinds)
            for (long k = 1; k <= _env_num; ++k) {
                OutputStringPlusint(std::string(EffectPlan::Label(kind)) + "E", k, os,
                                    number_width);
                Field(os, "SE", 12);
                Field(os, "P-Value", 12);
            }
    _epi_eff_lines[t].insert(_epi_eff_lines[t].begin(), os.str());
}

// Turns the stored heritabilities into text tables, so PlanRC must have filled the stores for the
// same plan. Traits without entries keep an empty text.
void MCIM::PlanOutputRC(const EffectPlan& plan, long precision, long width)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long E = _env_num;
    _QTL_h2_text.assign(T, std::string());
    if (plan.HasPairs()) _epi_h2_text.assign(T, std::string());

    // One row of heritabilities: the fixed kinds, then per environment kind
    // the whole block and each environment column (1 + E values per entry).
    auto header = [&](std::ostringstream& os, const std::vector<Kind>& kinds) {
        for (Kind kind : kinds)
            Field(os, std::string("h^2(") + EffectPlan::LowLabel(kind) + ")", width);
        if (plan.Env())
            for (Kind kind : kinds) {
                const std::string low = EffectPlan::LowLabel(kind);
                Field(os, "h^2(" + low + "e)", width);
                for (long k = 1; k <= E; ++k)
                    Field(os, "h^2(" + low + "e" + std::to_string(k) + ")", width);
            }
        os << "\n";
    };
    auto values = [&](std::ostringstream& os, const std::vector<Kind>& kinds, long t, long j) {
        for (Kind kind : kinds) Number(os, (*store_of(*this, kind).h2)[t][j], precision, width);
        if (plan.Env())
            for (Kind kind : kinds) {
                const std::vector<double>& h2 = (*store_of(*this, kind).env_h2)[t];
                // Each entry takes 1 + E values: with 3 environments, entry 2 starts at 8, where
                // the whole block's share stands, and 9 to 11 are its environments. This layout
                // must match what CalcuBlockRC appends.
                const std::size_t at = static_cast<std::size_t>(j * (1 + E));
                for (long c = 0; c <= E; ++c)
                    Number(os, h2[at + static_cast<std::size_t>(c)], precision, width);
            }
        os << "\n";
    };

    const std::vector<Kind> QTL_kinds = kinds_of(plan, true);
    const std::vector<Kind> pair_kinds = kinds_of(plan, false);
    for (long t = 0; t < _trait_num; ++t) {
        // The count is tested against _QTL_num, the same number PlanRC used to size the lists, so
        // values never reads past their end.
        if (_QTL_num[t] > 0 && !QTL_kinds.empty()) {
            std::ostringstream os = line_stream(precision);
            os << "_QTL_heritability\n";
            Field(os, "QTL", 10);
            header(os, QTL_kinds);
            for (long j = 0; j < _QTL_num[t]; ++j) {
                OutputQTLName(os, 10, _QTL_itvl[t][j]);
                values(os, QTL_kinds, t, j);
            }
            _QTL_h2_text[t] = os.str();
        }
        // _epi_num is sized only for plans with pairs, so HasPairs has to be tested before it is
        // indexed.
        if (plan.HasPairs() && _epi_num[t] > 0) {
            std::ostringstream os = line_stream(precision);
            os << "_epistasis_heritability\n";
            Field(os, "QTL_i", 10);
            Field(os, "QTL_j", 10);
            header(os, pair_kinds);
            for (long k = 0; k < _epi_num[t]; ++k) {
                OutputQTLName(os, 10, _epi_itvl[t][0][k]);
                OutputQTLName(os, 10, _epi_itvl[t][1][k]);
                values(os, pair_kinds, t, k);
            }
            _epi_h2_text[t] = os.str();
        }
    }
}
