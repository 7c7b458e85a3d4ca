// The result file of the marker t tests of heterosis: per trait the selected
// markers, pairs and triples under the level cut and under the
// false-discovery-rate cut, then the whole single-marker and pair scans.
// Fields are separated by tabs and numbers written in the stream's default
// notation (six significant digits).
#include <ostream>

#include "foundation/AtomicOutFile.h"
#include "heterosis/HetTest.h"
#include "heterosis/MkHetT_Test.h"
#include "population/data.h"

namespace {

// The heads have to match, field for field, what OutputMkRow, OutputPairRow and OutputTripleRow
// write; a column added in one place needs the other.
const char* const kMkHead = "SN\tMarker\tt-Val\tP-Val\t-log(P)";
const char* const kPairHead = "SN_1\tMarker_1\tSN_2\tMarker_2\tt-Val\tP-Val\t-log(P)";
const char* const kTripleHead =
    "SN_1\tMarker_1\tSN_2\tMarker_2\tSN_3\tMarker_3\tt-Val\tP-Val\t-log(P)";

}  // namespace

// Markers are numbered from 1 in the file, so index j = 0 is written as SN 1.
void MkHetT_Test::OutputMkRow(std::ostream& os, long t, long j) const
{
    os << j + 1 << '\t' << _mk_name[j] << '\t' << _t_1[t][j] << '\t' << _p_1[t][j] << '\t'
       << _log_p_1[t][j] << '\n';
}

// Needs j < k: the pair tables are filled only above the diagonal, and swapped indexes would print
// zeros instead of a test.
void MkHetT_Test::OutputPairRow(std::ostream& os, long t, long j, long k) const
{
    os << j + 1 << '\t' << _mk_name[j] << '\t' << k + 1 << '\t' << _mk_name[k] << '\t'
       << _t_2[t][j][k] << '\t' << _p_2[t][j][k] << '\t' << _log_p_2[t][j][k] << '\n';
}

void MkHetT_Test::OutputTripleRow(std::ostream& os, long t, long i, long j, long k) const
{
    double tval, p, log_p;
    // No table holds triples, so the test runs again for each row written; a triple in both
    // selections is computed twice.
    CalcuT_Mk_3(t, i, j, k, tval, p, &log_p);
    os << i + 1 << '\t' << _mk_name[i] << '\t' << j + 1 << '\t' << _mk_name[j] << '\t' << k + 1
       << '\t' << _mk_name[k] << '\t' << tval << '\t' << p << '\t' << log_p << '\n';
}

void MkHetT_Test::Output(const std::string& name) const
{
    // Nothing is created for an object that can not report.
    RequireResults();
    // The checks come before this line, so a refused object leaves no trace on disk.
    AtomicOutFile file(name, &HetTest::CannotOpenResult);
    Output(file.stream());
    // An exception while writing skips this call, so the result name never receives half a report.
    file.commit();
}

void MkHetT_Test::RequireResults() const
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // While _trait_num is still 0, the empty selections match T, so the tests of _data and _mk_num
    // are what refuse an object that was never filled.
    if (_data == nullptr || _mk_num == 0 || _mk_FDR.size() != T || _pair_FDR.size() != T ||
        _triple_FDR.size() != T)
        throw "The heterosis t test has not been run to its end! MkHetT_Test::Output";
}

void MkHetT_Test::Output(std::ostream& os) const
{
    RequireResults();
    const std::ios_base::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    // With neither fixed nor scientific set, the precision counts significant digits whatever the
    // caller had chosen: 0.000012345678 is written as 1.23457e-05.
    os.flags(std::ios_base::dec | std::ios_base::skipws);
    os.precision(6);

    // This is the cut that PlotMk_3 hands to TriplePeaks, on the -log10 scale, so it compares
    // directly with the last column.
    const double level = LevelCut();
    for (long t = 0; t < _trait_num; ++t) {
        os << "_Trait " << t + 1 << " " << _data->trait_name(t) << '\n';

        os << "\n_One_Marker\n";
        os << "\n_Select_Markers\n";
        os << "_Threshold " << level << '\n' << kMkHead << '\n';
        for (long j : _mk[t]) OutputMkRow(os, t, j);
        os << "\n_Select_Markers_FDR\n";
        // The critical P is kept as a probability and converted here to the scale of the level
        // threshold: 0.001 is written as 3.
        os << "_Threshold_FDR " << MinusLog10(_crit_p_1[t]) << '\n' << kMkHead << '\n';
        for (long j : _mk_FDR[t]) OutputMkRow(os, t, j);

        os << "\n_Two_Markers\n";
        os << "\n_Select_Marker_Pairs\n";
        os << "_Threshold " << level << '\n' << kPairHead << '\n';
        // Entry r of list [0] and entry r of list [1] form one pair, so the length of the first
        // rules the loop; an empty selection leaves just the heads.
        for (std::size_t r = 0; r < _pair[t][0].size(); ++r)
            OutputPairRow(os, t, _pair[t][0][r], _pair[t][1][r]);
        os << "\n_Select_Marker_Pairs_FDR\n";
        os << "_Threshold_FDR " << MinusLog10(_crit_p_2[t]) << '\n' << kPairHead << '\n';
        for (std::size_t r = 0; r < _pair_FDR[t][0].size(); ++r)
            OutputPairRow(os, t, _pair_FDR[t][0][r], _pair_FDR[t][1][r]);

        os << "\n_Three_Markers\n";
        os << "\n_Select_Marker_3\n";
        os << "_Threshold " << level << '\n' << kTripleHead << '\n';
        for (std::size_t r = 0; r < _triple[t][0].size(); ++r)
            OutputTripleRow(os, t, _triple[t][0][r], _triple[t][1][r], _triple[t][2][r]);
        os << "\n_Select_Marker_FDR_3\n";
        os << "_Threshold_FDR " << MinusLog10(_crit_p_3[t]) << '\n' << kTripleHead << '\n';
        for (std::size_t r = 0; r < _triple_FDR[t][0].size(); ++r)
            OutputTripleRow(os, t, _triple_FDR[t][0][r], _triple_FDR[t][1][r],
                            _triple_FDR[t][2][r]);

        os << "\n_Total_List_One_Marker\n" << kMkHead << '\n';
        for (long j = 0; j < _mk_num; ++j) OutputMkRow(os, t, j);
        os << "\n_Total_List_Two_Markers\n" << kPairHead << '\n';
        // Writes m(m-1)/2 rows per trait, 124750 for 500 markers.
        for (long j = 0; j < _mk_num; ++j)
            for (long k = j + 1; k < _mk_num; ++k) OutputPairRow(os, t, j, k);
    }
    // The stream may belong to the caller, so its formatting is put back.
    os.flags(flags);
    os.precision(precision);
}
