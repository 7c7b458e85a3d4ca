// MkHetF_Test: the result file.  Fields are separated by tabs and numbers
// written in the stream's default notation (six significant digits).

#include "heterosis/MkHetF_Test.h"

#include <ostream>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "heterosis/HetTest.h"
#include "population/data.h"

// Writes the finished analysis as text: first each trait's reported markers and pairs with
// thresholds, intervals and effects, then, in a second pass over the traits, the full tables of
// both scans. The overload taking a name wraps the stream overload and commits the file once that
// has returned. Nothing is recomputed, so Implement must have run to its end. Lists belonging to
// one selection are read in parallel by position.
void MkHetF_Test::Output(const std::string& name) const
{
    AtomicOutFile file(name, &HetTest::CannotOpenResult);
    Output(file.stream());
    file.commit();
}

void MkHetF_Test::Output(std::ostream& os) const
{
    // With a population but no run yet, the trait count is 0 and nothing is written.
    if (_data == nullptr) throw "No population object to report! MkHetF_Test::Output";
    const bool permu = _permu_num > 0;
    const auto& name = _mk_name;
    for (long t = 0; t < _trait_num; ++t) {
        os << "_Trait " << t + 1 << " " << _data->trait_name(t) << '\n';

        os << "\n_One_Marker" << '\n';
        if (permu)
            os << "_Select_Markers_Permu" << '\n'
               << "_Critical_P by Permutation (SL=" << g_SL_mk << "): " << _crit_p_permu[t] << '\n';
        else
            os << "_Select_Markers_FDR" << '\n'
               << "_Critical_P (FDR=" << g_SL_mk << "): " << _crit_p_FDR[t] << '\n';
        // Rows must drop the q-value under the same condition as this heading, or the columns
        // shift.
        os << "SN\tMarker\tSI\tF-Val\tP-Val\t-log(P)\t" << (permu ? "" : "Q-Val\t")
           << "A\tProb(A)\tD\tProb(D)\t" << '\n';
        for (std::size_t i = 0; i < _mk_2[t].size(); ++i) {
            // b indexes the scan tables, which cover all markers; i indexes the lists that run
            // parallel to the selection. Marker index 11 is printed as serial number 12.
            const long b = _mk_2[t][i];
            os << b + 1 << '\t' << name[b] << '\t' << name[_mk_CI[t][0][i]] << '|'
               << name[_mk_CI[t][1][i]] << '\t' << _F_2[t][b] << '\t' << _p_2[t][b] << '\t'
               << _log_p_2[t][b] << '\t';
            if (!permu) os << _mk_q[t][i] << '\t';
            os << _A[t][i] << '\t' << _A_p[t][i] << '\t' << _D[t][i] << '\t' << _D_p[t][i] << '\t'
               << '\n';
        }

        os << "\n_Two_Markers" << '\n';
        if (permu)
            os << "_Select_Marker_Pairs_Permu" << '\n'
               << "_Critical_P by permuation (SL=" << g_SL_mk << "): " << _crit_p_permu_pair[t]
               << '\n';
        else
            os << "_Select_Marker_Pairs_FDR" << '\n'
               << "_Critical_P (FDR=" << g_SL_mk << "): " << _crit_p_FDR_pair[t] << '\n';
        os << "SN_1\tMarker_1\tSI_1\tSN_2\tMarker_2\tSI_2\tF-Val\tP-Val\t-log(P)\t"
           << (permu ? "" : "Q-Val\t") << "AA\tProb(AA)\tDD\tProb(DD)\t" << '\n';
        const PairList& pr = _pair[t];
        for (std::size_t i = 0; i < pr[0].size(); ++i) {
            // j < k holds for each stored pair, and only that half of the pair tables is filled;
            // swapped indexes would read zeros.
            const long j = pr[0][i], k = pr[1][i];
            os << j + 1 << '\t' << name[j] << '\t' << name[_pair_CI[t][0][i]] << '|'
               << name[_pair_CI[t][1][i]] << '\t' << k + 1 << '\t' << name[k] << '\t'
               << name[_pair_CI[t][2][i]] << '|' << name[_pair_CI[t][3][i]] << '\t'
               << _F_pair[t][j][k] << '\t' << _p_pair[t][j][k] << '\t' << _log_p_pair[t][j][k]
               << '\t';
            // With permutations _pair_q[t] is empty, so this condition also prevents a read past
            // its end.
            if (!permu) os << _pair_q[t][i] << '\t';
            os << _AA[t][i] << '\t' << _AA_p[t][i] << '\t' << _DD[t][i] << '\t' << _DD_p[t][i]
               << '\t' << '\n';
        }
    }

    for (long t = 0; t < _trait_num; ++t) {
        os << "\n_Trait " << t + 1 << " " << _data->trait_name(t) << '\n';
        os << "\n_Total_List_One_Marker" << '\n';
        os << "SN\tMarker\tF-Val\tP-Val\t-log(P)" << '\n';
        for (long i = 0; i < _mk_num; ++i)
            os << i + 1 << '\t' << name[i] << '\t' << _F_2[t][i] << '\t' << _p_2[t][i] << '\t'
               << _log_p_2[t][i] << '\n';
        os << "\n_Total_List_Two_Markers" << '\n';
        os << "SN_1\tMarker_1\tSN_2\tMarker_2\tF-Val\tP-Val\t-log(P)" << '\n';
        // M markers give M(M - 1)/2 rows per trait, so 200 markers write 19900.
        for (long j = 0; j < _mk_num; ++j)
            for (long k = j + 1; k < _mk_num; ++k)
                os << j + 1 << '\t' << name[j] << '\t' << k + 1 << '\t' << name[k] << '\t'
                   << _F_pair[t][j][k] << '\t' << _p_pair[t][j][k] << '\t' << _log_p_pair[t][j][k]
                   << '\n';
    }
    // A stream's error state persists, so one check after the last write covers them all. When
    // writing by name, the throw comes before the commit.
    if (!os) throw "The result of the marker F test could not be written! MkHetF_Test::Output";
}
