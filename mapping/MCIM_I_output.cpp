// MCIM_I: the result file with its epistasis blocks, the "_plot_epistasis"
// block and the list of all two-dimensional peaks.

#include "mapping/MCIM_I.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "mapping/ResultLookup.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

// Writes the texts and effect lines prepared by earlier steps, trait by trait, and computes no
// estimates itself. The three checks come before the first write, so a call that fails them leaves
// the stream without partial output. The width argument is not used.
void MCIM_I::output(std::ostream& os, long precision, long, bool show_selection, bool show_scan)
{
    using ResultLookup::Text;
    if (_data == nullptr) throw "The mapping model has no population! MCIM_I::output";
    if (!os) throw "The result file can not be written: its stream has failed! MCIM_I::output";
    if (show_selection && _mk_slct == nullptr)
        throw "The mapping model has no selector to plot! MCIM_I::output";
    // The format is set on the caller's stream and stays set afterwards; output_2D_F_val relies on
    // it for its numbers.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
    os << "// Result file of Tessellan\n\n" << "\n";
    const std::vector<std::string> none;
    for (long t = 0; t < _trait_num; ++t) {
        // A trait beyond the stored lists is bound to the empty list none, which is declared
        // outside the loop so that the references stay valid.
        const std::vector<std::string>& qtl_lines =
            t < static_cast<long>(_QTL_eff_lines.size()) ? _QTL_eff_lines[t] : none;
        const std::vector<std::string>& epi_lines =
            t < static_cast<long>(_epi_eff_lines.size()) ? _epi_eff_lines[t] : none;
        // Traits are counted from 0 in memory and from 1 in the file.
        os << "_trait " << t + 1 << " " << _data->trait_name(t) << "\n\n";
        if (show_selection) _mk_slct->output(t, os, 2);
        if (show_scan) {
            output_1D_F_val(t, os, 2);
            if (g_2D_scan) output_2D_F_val(t, os);
        }
        // The variance components are written as soon as the trait has at least one effect line of
        // either kind.
        if (!qtl_lines.empty() || !epi_lines.empty()) os << Text(_var_comp_text, t) << "\n";
        if (g_ShowAllPeaks) os << Text(_all_peaks_1D_text, t);
        if (!qtl_lines.empty()) {
            os << "_QTL_effect\n";
            for (const std::string& line : qtl_lines) os << line << ";\n";
        }
        os << "\n" << Text(_QTL_h2_text, t) << "\n";
        if (EpiNum(t) > 0) {
            if (g_ShowAllPeaks && g_2D_scan) os << Text(_all_peaks_2D_text, t);
            os << "_epistasis_effect\n";
            for (const std::string& line : epi_lines) os << line << ";\n";
            os << "\n" << Text(_epi_h2_text, t) << "\n";
        }
        if (g_SupGenPre) os << Text(_sup_gen_text, t) << "\n";
    }
    if (g_out4R) OutF_ValForR(os, 2);
    // Flushing before the test brings out write errors that were still hidden in the buffer, such
    // as a full disk.
    os.flush();
    if (!os)
        throw "The result file could not be written completely: its stream failed! MCIM_I::output";
}

void MCIM_I::output_2D_F_val(long t, std::ostream& os) const
{
    // A trait without a grid, as when no 2D scan was run, writes nothing, not even the block
    // title.
    if (t < 0 || t >= static_cast<long>(_itvl_2D.size()) || _itvl_2D[t].size() != 2) return;
    const std::vector<long>& rows = _itvl_2D[t][0];
    const std::vector<long>& cols = _itvl_2D[t][1];
    os << "_plot_epistasis\n";
    os << "_critical_value " << _crt_F_2D[t] << "\n";
    // The x axis is the column axis of the grid, the second intervals of the pairs, and the y axis
    // is the row axis, the first intervals. Swapping them would no longer fit the value lines
    // below.
    os << "_interval_x ";
    for (long s : cols) os << s << " ";
    os << ";\n";
    os << "_interval_y ";
    for (long s : rows) os << s << " ";
    os << ";\n";
    os << "_distance_x ";
    for (double d : _dst_2D[t][1]) os << d << " ";
    os << ";\n";
    os << "_distance_y ";
    for (double d : _dst_2D[t][0]) os << d << " ";
    os << ";\n";
    // One line is written per grid row, so the lines follow the y entries and the values within a
    // line follow the x entries.
    for (const auto& row : _F_2D[t]) {
        for (double f : row) os << f << " ";
        os << ";\n";
    }
    os << "\n";
}

void MCIM_I::Output2DPeaks(long precision)
{
    using ResultText::Field;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _all_peaks_2D_text.assign(T, std::string());
    // The column has room for two marker names of the greatest length and 5 more characters, but
    // is at least 12 wide: length 10 gives 25, while length 3 gives 11 and so 12.
    const long name_width = std::max(12L, 2 * _data->MaxMkLength() + 5);
    for (long t = 0; t < _trait_num; ++t) {
        // A skipped trait keeps the empty text assigned above.
        if (t >= static_cast<long>(_all_epi_idx.size()) || _all_epi_idx[t].size() != 2 ||
            _all_epi_idx[t][0].empty())
            continue;
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os << "_all_peaks_2D\n";
        os << "_critical_value " << ResultText::Fixed(_crt_F_2D[t], 2) << "\n";
        Field(os, "QTL_i", 10);
        Field(os, "interval_i", name_width);
        Field(os, "position_i", 12);
        Field(os, "QTL_j", 10);
        Field(os, "interval_j", name_width);
        Field(os, "position_j", 12);
        os << "\n";
        // Each peak fills one line: the first locus, the second locus, then its F value.
        for (std::size_t p = 0; p < _all_epi_idx[t][0].size(); ++p) {
            output_QTL_loc(_all_epi_itvl[t][0][p], _all_epi_dst[t][0][p], 0.0, 0.0, os, name_width,
                           precision + 8, false);
            output_QTL_loc(_all_epi_itvl[t][1][p], _all_epi_dst[t][1][p], 0.0, 0.0, os, name_width,
                           precision + 8, false);
            // The stored indices are the grid row and column of the peak, so 4 and 7 read
            // _F_2D[t][4][7]. They hold only for the grid they were found on, so the text must be
            // built before that grid is changed.
            const double F = _F_2D[t][static_cast<std::size_t>(_all_epi_idx[t][0][p])]
                                  [static_cast<std::size_t>(_all_epi_idx[t][1][p])];
            // F has two decimals like the critical value above, so the two can be compared
            // directly.
            ResultText::Number(os, F, 2, 10);
            os << "\n";
        }
        os << "\n";
        _all_peaks_2D_text[t] = os.str();
    }
}
