// The result-file writers of MCIM: the file as a whole, the scan plot block,
// the all-peaks block, the rows of the effect table, the variance-components
// and heritability blocks and the plot block for R.  Every table field goes
// through ResultText::Field, so a value that fills its width still stands
// apart from the next one.

#include "mapping/MCIM.h"

#include <ostream>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

using ResultText::Field;
using ResultText::Number;

namespace {

// Refuses to read entry t of a per-trait list that does not hold it.
template <class List>
void need_trait(const List& list, long t, const char* what, const char* where)
{
    // The comparison is made in signed numbers, so a negative t is refused as well.
    if (t >= 0 && t < static_cast<long>(list.size())) return;
    std::ostringstream os;
    os << "The " << what << " of trait " << t + 1 << " has not been built";
    os << ": the result file is written after the mapping! " << where;
    throw os.str();
}

// Refuses to plot a scan that has not run for trait t: its lists must have
// one entry per scan point.
void check_scan(const MCIM& m, long t, const char* where)
{
    const std::size_t ts = static_cast<std::size_t>(t);
    // The range tests stand before the indexing: run has to be true before any list is read at ts.
    const bool run = t >= 0 && m._crt_F_1D.size() > ts &&
                     m._itvl_1D.size() > ts && m._dst_1D.size() > ts && m._F_1D.size() > ts;
    // Interval, distance and F value are parallel lists, and entry k of each describes scan point
    // k. Unequal lengths would pair values with the wrong positions.
    if (run && m._itvl_1D[ts].size() == m._F_1D[ts].size() &&
        m._dst_1D[ts].size() == m._F_1D[ts].size())
        return;
    std::ostringstream os;
    os << "The genome scan of trait " << t + 1 << " has not run: there is nothing to plot! "
       << where;
    throw os.str();
}

}  // namespace

// Puts together the blocks that the other writers have stored as text, trait by trait. The effect
// tables, variance components and genotype tables must therefore have been built before the call.
// The third parameter is unnamed and has no effect.
void MCIM::output(std::ostream& os, long precision, long, bool show_selection, bool show_scan)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM::output";
    if (!os) throw "The result file can not be written: its stream has failed! MCIM::output";
    if (show_selection && _mk_slct == nullptr)
        throw "The mapping model has no selector to plot! MCIM::output";
    // All traits are checked before the first character is written, so a missing block does not
    // leave half a result file behind.
    for (long t = 0; t < _trait_num; ++t) {
        need_trait(_QTL_eff_lines, t, "QTL effect table", "MCIM::output");
        need_trait(_QTL_h2_text, t, "heritability block", "MCIM::output");
        // Variance components are demanded just for traits with effect lines, the same condition
        // under which they are printed below.
        if (!_QTL_eff_lines[t].empty())
            need_trait(_var_comp_text, t, "variance-components block", "MCIM::output");
        if (g_SupGenPre) need_trait(_sup_gen_text, t, "superior-genotype block", "MCIM::output");
        if (show_scan || g_out4R) check_scan(*this, t, "MCIM::output");
    }

    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    os << "// Result file of Tessellan\n\n" << "\n";
    for (long t = 0; t < _trait_num; ++t) {
        os << "_trait " << t + 1 << " " << _data->trait_name(t) << "\n\n";
        if (show_selection) _mk_slct->output(t, os, 2);
        // This call leaves the stream at 2 decimals. The blocks after it are finished strings and
        // are not affected.
        if (show_scan) output_1D_F_val(t, os, 2);
        if (!_QTL_eff_lines[t].empty()) os << _var_comp_text[t] << "\n";
        // The peak texts are optional: a trait beyond the end of the list is passed over instead
        // of being refused.
        if (g_ShowAllPeaks && t < static_cast<long>(_all_peaks_1D_text.size()))
            os << _all_peaks_1D_text[t];
        if (!_QTL_eff_lines[t].empty()) {
            os << "_QTL_effect\n";
            for (const std::string& line : _QTL_eff_lines[t]) os << line << ";\n";
        }
        os << "\n" << _QTL_h2_text[t] << "\n";
        if (g_SupGenPre) os << _sup_gen_text[t] << "\n";
    }
    // The block for R covers all traits at once and so stands after the trait loop.
    if (g_out4R) OutF_ValForR(os, 2);

    // Flushing pushes out buffered text, so that a failure such as a full disk can show in the
    // stream state tested next.
    os.flush();
    if (!os)
        throw "The result file could not be written completely: its stream failed! MCIM::output";
}

void MCIM::O_QTLHeadLine(long t, long name_width, long number_width)
{
    PlanQTLHeadLine(EffectPlan(), t, name_width, number_width);
}

// Writes estimate, standard error and p-value of one effect and returns whether p lies strictly
// below g_SL_QTL. The first two use the precision the stream already has; the p-value gets 6
// decimals, and the stream is then left at the precision passed in.
bool MCIM::OutputFixEff(double est, double se, double p, std::ostream& os, long precision,
                        long number_width) const
{
    const long prec = static_cast<long>(os.precision());
    Number(os, est, prec, number_width);
    Number(os, se, prec, number_width);
    os.precision(6);
    Number(os, p, 6, number_width);
    os.precision(precision);
    return p < g_SL_QTL;
}

// Builds one text per trait with two small tables: the shares of V(G) and V(e), then that of V(A).
// With several environments the E, GE and AE shares are added, and the heading and number lines
// must follow the same order.
void MCIM::OutputVarComp(long precision, long width)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const bool envs = _env_num > 1;
    // This test comes before the general ones, so that a model without an AE share gets the
    // message naming that cause.
    if (envs && _VAE_VP.size() < T) {
        std::ostringstream msg;
        msg << "The population has " << _env_num
            << " environments, but this model has no V(AE)/V(P) share: the additive model "
               "writes results of one environment only! MCIM::OutputVarComp";
        throw msg.str();
    }
    for (const std::vector<double>* list : {&_miu, &_VG_VP, &_Ve_VP, &_VA_VP})
        if (list->size() < T)
            throw "The variance shares have not been computed: fit the full model first! "
                  "MCIM::OutputVarComp";
    if (envs && (_VE_VP.size() < T || _VGE_VP.size() < T))
        throw "The environment shares have not been computed: fit the full model first! "
              "MCIM::OutputVarComp";
    _var_comp_text.assign(T, std::string());
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);
        os << "_variance_components (population mean: " << _miu[t] << ")\n";
        Field(os, "V(G)/V(P)", width);
        if (envs) {
            Field(os, "V(E)/V(P)", width);
            Field(os, "V(GE)/V(P)", width);
        }
        Field(os, "V(e)/V(P)", width);
        os << "\n";
        Number(os, _VG_VP[t], precision, width);
        if (envs) {
            Number(os, _VE_VP[t], precision, width);
            Number(os, _VGE_VP[t], precision, width);
        }
        Number(os, _Ve_VP[t], precision, width);
        os << "\n";
        Field(os, "V(A)/V(P)", width);
        if (envs) Field(os, "V(AE)/V(P)", width);
        os << "\n";
        Number(os, _VA_VP[t], precision, width);
        if (envs) Number(os, _VAE_VP[t], precision, width);
        os << "\n";
        _var_comp_text[t] = os.str();
    }
}

void MCIM::OutputRC(long precision, long width)
{
    PlanOutputRC(EffectPlan(), precision, width);
}

// Writes four parts in a fixed order: critical value, intervals, distances and F values. It sets
// the precision of the stream and does not restore it.
void MCIM::output_1D_F_val(long t, std::ostream& os, long precision) const
{
    check_scan(*this, t, "MCIM::output_1D_F_val");
    os.precision(precision);
    os << "_plot_QTL\n";
    os << "_critical_value " << _crt_F_1D[t] << "\n";
    os << "_interval ";
    for (long s : _itvl_1D[t]) os << s << " ";
    os << ";\n";
    os << "_distance ";
    for (double d : _dst_1D[t]) os << d << " ";
    os << ";\n";
    for (double f : _F_1D[t]) os << f << " ";
    os << ";\n" << "\n";
}

void MCIM::Output1DPeaks(long precision)
{
    _all_peaks_1D_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long name_width = NameWidth();
    for (long t = 0; t < _trait_num; ++t) {
        // A trait without peaks keeps an empty text, so MCIM::output prints nothing for it.
        if (t >= static_cast<long>(_all_peak_idx.size()) || _all_peak_idx[t].empty()) continue;
        std::ostringstream os;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.setf(std::ios::left, std::ios::adjustfield);
        os << "_all_peaks_1D\n";
        os << "_critical_value " << ResultText::Fixed(_crt_F_1D[t], 2) << "\n";
        Field(os, "QTL", 10);
        Field(os, "interval", name_width);
        Field(os, "position", 12);
        Field(os, "F", precision + 8);
        os << "\n";
        for (std::size_t j = 0; j < _all_peak_idx[t].size(); ++j) {
            // The two zeros stand for the support range, which is not printed because the last
            // argument is false.
            output_QTL_loc(_all_peak_itvl[t][j], _all_peak_dst[t][j], 0.0, 0.0, os, name_width,
                           precision + 8, false);
            // _all_peak_idx holds positions in the scan, so the F value is looked up in _F_1D,
            // whereas interval and distance are stored per peak and indexed by j.
            Number(os, _F_1D[t][static_cast<std::size_t>(_all_peak_idx[t][j])], 2, 10);
            os << "\n";
        }
        os << "\n";
        _all_peaks_1D_text[t] = os.str();
    }
}

void MCIM::output_QTL_loc(long itvl, double pos, double left, double right, std::ostream& os,
                          long name_width, long, bool with_range) const
{
    const long g = _data->LG(itvl);
    const long m = _data->SN_to_mk(itvl);
    // Group and marker are counted from 0 inside and from 1 in the output: g = 0 and m = 2 print
    // as 1-3.
    Field(os, std::to_string(g + 1) + "-" + std::to_string(m + 1), 10);

    std::string mk_left, mk_right;
    _data->mk_name(g, m, mk_left, mk_right);
    Field(os, mk_left + "-" + mk_right, name_width);

    // pos is measured from the left marker of the interval. With that marker at 35.2 and pos = 4.0
    // the column shows 39.2.
    Field(os, ResultText::Fixed(_data->M0_M_dst(g, m) + pos, 1), 12);
    if (with_range)
        Field(os, ResultText::Fixed(left, 1) + "-" + ResultText::Fixed(right, 1), 15);
}

// Uses the same label as the first column of output_QTL_loc, so a locus can be matched between the
// tables.
void MCIM::OutputQTLName(std::ostream& os, long width, long itvl)
{
    Field(os, std::to_string(_data->LG(itvl) + 1) + "-" + std::to_string(_data->SN_to_mk(itvl) + 1),
          width);
}

void MCIM::OutputStringPlusint(const std::string& text, long number, std::ostream& os, long width)
{
    Field(os, text + std::to_string(number), width);
}

void MCIM::OutF_ValForR(std::ostream& os, long precision) const
{
    // MCIM::output has made this check already when it calls here; repeating it protects a direct
    // call, since the loops below index the scan lists without further tests.
    for (long t = 0; t < _trait_num; ++t) check_scan(*this, t, "MCIM::OutF_ValForR");
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(precision);

    // Cumulative marker positions: each chromosome starts where the one
    // before it ends (at its last marker).  A new chromosome is told by the
    // map itself, so that one whose first marker does not lie at 0 cM, or a
    // chromosome of one marker, does not merge with its neighbour.
    const long M = _data->ttl_mk_num();
    // Markers are numbered from 1, so the list has M + 1 places and entry 0 stays unused.
    std::vector<double> cum(static_cast<std::size_t>(M + 1), 0.0);
    std::vector<double> length;
    double offset = 0.0;
    for (long i = 1; i <= M; ++i) {
        const double pos = _data->M0_M_dst(i);
        // Take markers at 0, 10, 25 on the first chromosome and 5, 20 on the second. At marker 4
        // the offset becomes 25, so the cumulative positions are 0, 10, 25, 30, 45 and the lengths
        // 25 and 20.
        if (i > 1 && _data->LG(i) != _data->LG(i - 1)) {
            const double prev = _data->M0_M_dst(i - 1);
            offset += prev;
            length.push_back(prev);
        }
        cum[static_cast<std::size_t>(i)] = i == 1 ? 0.0 : offset + pos;
    }
    // The loop closes a chromosome when the next one begins, so the last one is closed here. An
    // empty map has none.
    if (M > 0) length.push_back(_data->M0_M_dst(M));

    os << "_F_plot_for_R\n";
    for (double f : _crt_F_1D) os << f << "\t";
    os << "\n";
    // Writes the middle of each chromosome on the cumulative axis: lengths 25 and 20 give 12.5 and
    // 25 + 10 = 35.
    double before = 0.0;
    for (double len : length) {
        os << before + 0.5 * len << " ";
        before += len;
    }
    os << "\n";
    for (long i = 1; i <= M; ++i) os << cum[static_cast<std::size_t>(i)] << " ";
    os << "\n";
    if (_trait_num > 0)
        for (std::size_t k = 0; k < _itvl_1D[0].size(); ++k) {
            const long s = _itvl_1D[0][k];
            // The interval number serves as an index into cum, and 0 is refused too because that
            // entry belongs to no marker. With cum[4] = 30, a point 2 cM into interval 4 is
            // written as 32.
            if (s < 1 || s > M) {
                std::ostringstream msg;
                msg << "Scan point " << k + 1 << " lies in interval " << s
                    << ", which is not on the map of " << M << " markers! MCIM::OutF_ValForR";
                throw msg.str();
            }
            os << _dst_1D[0][k] + cum[static_cast<std::size_t>(s)] << " ";
        }
    os << "\n";
    for (long t = 0; t < _trait_num; ++t) os << _data->trait_name(t) << " ";
    os << "\n";
    // One line of F values per trait, in the order of the names just written. The positions above
    // come from the first trait's scan points.
    for (long t = 0; t < _trait_num; ++t) {
        for (double f : _F_1D[t]) os << f << " ";
        os << "\n";
    }
}
