// The dominance model: design, full model, variance shares, heritabilities
// and the result file.  The heterosis statistics and the hybrid prediction
// are in MCIM_D_heterosis.cpp.

#include "mapping/MCIM_D.h"

#include <ostream>
#include <sstream>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/EffectPlan.h"
#include "mapping/ResultLookup.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

MCIM_D::MCIM_D(data* popu, mk_slct* slct) : MCIM(popu, slct) {}

MCIM_D::MCIM_D() : MCIM() {}

MCIM_D::~MCIM_D() = default;

// ------------------------------------------------------------ design

void MCIM_D::xD(std::vector<double>& column, long t, long itvl, double pos) const
{
    const data::ScanPoint p = scan_point(itvl, pos);
    _coeff.Get(_data, GenoCoeff::Dominance, t, p.lg, p.mk, p.rL, p.rR, column);
}

void MCIM_D::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    // Resizing keeps the columns' storage, so a block reused from point to
    // point is filled without allocating.
    Q.resize(2);
    xA(Q[0], t, itvl, pos);
    xD(Q[1], t, itvl, pos);
}

// ------------------------------------------------------------ full model

namespace {

// The full model of the dominance model: an additive and a dominance column
// per QTL, no environment blocks.
EffectPlan dominance_plan()
{
    return EffectPlan({EffectPlan::A, EffectPlan::D});
}

}  // namespace

void MCIM_D::full_mdl(long precision)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM_D::full_mdl";
    const EffectPlan plan = dominance_plan();
    InitEffStore(plan);
    InitHetStore(0);

    FitTraits(plan, [&](long t, TraitFit& fit) {
        // A QTL's line is kept when its additive or its dominance P value is
        // below the level; the flags decide its heterosis row.
        QTLTable(plan, t, precision, fit, &_QTL_kept[t]);
        CalcuHR(t);
    });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_D::InitHetStore(std::size_t env_count)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_kept.assign(T, {});
    _HMP_q.assign(T, {});
    _HBP_q.assign(T, {});
    _HMP_qe.assign(T, {});
    _HBP_qe.assign(T, {});
    for (std::vector<double>* v : {&_QTL_HMP, &_QTL_HBP, &_HMP, &_HBP}) v->assign(T, 0.0);
    for (auto* v : {&_QTL_HMP_env, &_QTL_HBP_env, &_HMP_env, &_HBP_env})
        v->assign(T, std::vector<double>(env_count, 0.0));
}

// ------------------------------------------------------------ variance shares

void MCIM_D::DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // V(A)/V(P) over the mean, then V(D)/V(P) over the mean and all additive
    // columns, on one fitting-constants object.
    PlanVarComp(dominance_plan(), t, Q, Q_env);
}

void MCIM_D::CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env)
{
    // h^2(a) of each additive column over the mean, h^2(d) of each dominance
    // column over the mean and all additive columns.
    PlanRC(dominance_plan(), t, Q, Q_env);
}

// ------------------------------------------------------------ texts

void MCIM_D::O_QTLHeadLine(long t, long name_width, long number_width)
{
    PlanQTLHeadLine(dominance_plan(), t, name_width, number_width);
}

void MCIM_D::OutputVarComp(long precision, long width)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _var_comp_text.assign(T, std::string());
    const bool envs = _env_num > 1;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);
        os << "_variance_components (population mean: " << ResultLookup::At(_miu, t) << ")\n";
        ResultText::Field(os, "V(G)/V(P)", width);
        if (envs) {
            ResultText::Field(os, "V(E)/V(P)", width);
            ResultText::Field(os, "V(GE)/V(P)", width);
        }
        ResultText::Field(os, "V(e)/V(P)", width);
        os << "\n";
        ResultText::Number(os, ResultLookup::At(_VG_VP, t), precision, width);
        if (envs) {
            ResultText::Number(os, ResultLookup::At(_VE_VP, t), precision, width);
            ResultText::Number(os, ResultLookup::At(_VGE_VP, t), precision, width);
        }
        ResultText::Number(os, ResultLookup::At(_Ve_VP, t), precision, width);
        os << "\n";
        ResultText::Field(os, "V(A)/V(P)", width);
        if (envs) ResultText::Field(os, "V(AE)/V(P)", width);
        ResultText::Field(os, "V(D)/V(P)", width);
        if (envs) ResultText::Field(os, "V(DE)/V(P)", width);
        os << "\n";
        ResultText::Number(os, ResultLookup::At(_VA_VP, t), precision, width);
        if (envs) ResultText::Number(os, ResultLookup::At(_VAE_VP, t), precision, width);
        ResultText::Number(os, ResultLookup::At(_VD_VP, t), precision, width);
        if (envs) ResultText::Number(os, ResultLookup::At(_VDE_VP, t), precision, width);
        os << "\n";
        _var_comp_text[t] = os.str();
    }
}

void MCIM_D::OutputRC(long precision, long width)
{
    PlanOutputRC(dominance_plan(), precision, width);
}

namespace {

// Refuses to read entry t of a per-trait list that does not hold it.
template <class List>
void need_trait(const List& list, long t, const char* what)
{
    if (t >= 0 && t < static_cast<long>(list.size())) return;
    std::ostringstream os;
    os << "The " << what << " of trait " << t + 1 << " has not been built"
       << ": the result file is written after the mapping! MCIM_D::output";
    throw os.str();
}

}  // namespace

void MCIM_D::output(std::ostream& os, long precision, long, bool show_selection, bool show_scan)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM_D::output";
    if (!os) throw "The result file can not be written: its stream has failed! MCIM_D::output";
    for (long t = 0; t < _trait_num; ++t) {
        need_trait(_QTL_eff_lines, t, "QTL effect table");
        need_trait(_QTL_h2_text, t, "heritability block");
        if (!_QTL_eff_lines[t].empty()) need_trait(_var_comp_text, t, "variance-components block");
        if (g_SupGenPre) need_trait(_sup_gen_text, t, "superior-genotype block");
    }

    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    os << "// Result file of Tessellan\n\n" << "\n";
    for (long t = 0; t < _trait_num; ++t) {
        os << "_trait " << t + 1 << " " << _data->trait_name(t) << "\n\n";
        if (show_selection) _mk_slct->output(t, os, 2);
        if (show_scan) output_1D_F_val(t, os, 2);
        // The heterosis blocks of a model that builds none (the heterosis-QTL
        // model) are empty texts.
        if (!_QTL_eff_lines[t].empty()) {
            os << _var_comp_text[t] << "\n";
            os << ResultLookup::Text(_het_text, t) << "\n";
        }
        if (g_ShowAllPeaks) os << ResultLookup::Text(_all_peaks_1D_text, t);
        if (!_QTL_eff_lines[t].empty()) {
            os << "_QTL_effect\n";
            for (const std::string& line : _QTL_eff_lines[t]) os << line << ";\n";
        }
        os << "\n" << _QTL_h2_text[t] << "\n";
        os << ResultLookup::Text(_QTL_het_text, t) << "\n";
        if (g_SupGenPre) os << _sup_gen_text[t] << "\n";
    }
    if (g_out4R) OutF_ValForR(os, 2);

    os.flush();
    if (!os)
        throw "The result file could not be written completely: its stream failed! MCIM_D::output";
}
