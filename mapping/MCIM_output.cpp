// The result-file writers of MCIM: the scan plot block, the all-peaks block
// and the location and name columns of the QTL lines.  The result file as a
// whole, the effect columns and the R block are not in this build yet and
// refuse to run with a clear message.

#include "mapping/MCIM.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "population/data.h"

void MCIM::output(std::ostream&, long, long, bool, bool)
{
    throw "The result file is not available in this build! MCIM::output";
}

bool MCIM::OutputFixEff(double, double, double, std::ostream&, long, long) const
{
    throw "The QTL effect columns are not available in this build! MCIM::OutputFixEff";
}

void MCIM::OutF_ValForR(std::ostream&, long) const
{
    throw "The F plots for R are not available in this build! MCIM::OutF_ValForR";
}

void MCIM::output_1D_F_val(long t, std::ostream& os, long precision) const
{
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
    const long name_width = std::max(12L, 2 * _data->MaxMkLength() + 5);
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_all_peak_idx.size()) || _all_peak_idx[t].empty()) continue;
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os << "_all_peaks_1D\n";
        os << "_critical_value " << std::setprecision(2) << _crt_F_1D[t] << "\n";
        os << std::setw(10) << "QTL" << std::setw(name_width) << "interval" << std::setw(12)
           << "position" << std::setw(precision + 8) << "F" << "\n";
        for (std::size_t j = 0; j < _all_peak_idx[t].size(); ++j) {
            output_QTL_loc(_all_peak_itvl[t][j], _all_peak_dst[t][j], 0.0, 0.0, os, name_width,
                           precision + 8, false);
            os << std::setprecision(2) << std::setw(10)
               << _F_1D[t][static_cast<std::size_t>(_all_peak_idx[t][j])] << "\n";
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
    std::ostringstream field;
    field.setf(std::ios::fixed);
    field.setf(std::ios::left, std::ios::adjustfield);
    field.precision(1);

    field << g + 1 << "-" << m + 1;
    os << std::setw(10) << field.str();

    std::string mk_left, mk_right;
    _data->mk_name(g, m, mk_left, mk_right);
    os << std::setw(name_width) << (mk_left + "-" + mk_right);

    field.str("");
    field << _data->M0_M_dst(g, m) + pos;
    os << std::setw(12) << field.str();

    if (with_range) {
        field.str("");
        field << left << "-" << right;
        os << std::setw(15) << field.str();
    }
}

void MCIM::OutputQTLName(std::ostream& os, long width, long itvl)
{
    os << std::setw(width)
       << (std::to_string(_data->LG(itvl) + 1) + "-" + std::to_string(_data->SN_to_mk(itvl) + 1));
}

void MCIM::OutputStringPlusint(const std::string& text, long number, std::ostream& os, long width)
{
    os << std::setw(width) << (text + std::to_string(number));
}
