// MkHetF_Test: marker F tests of heterosis.  For every trait of one
// population it tests each marker's additive and dominance coefficients
// [A, D] with partial F tests: a first scan against the population mean and
// the environments, stepwise selection of its peaks as cofactors, a
// conditional scan with the cofactors that lie outside each tested marker's
// test window (critical P by the false-discovery rule or, with permutations,
// from the smallest permuted P values), stepwise selection of its peaks (the
// reported markers) with support intervals; then it scans every marker pair
// for additive-by-additive and dominance-by-dominance epistasis [AA, DD]
// against the reported markers, keeps and selects the pair peaks with their
// support intervals, fits one mixed model per trait with all reported
// effects and writes the result file.
//
// The test works on a loaded population object that its driver owns: the
// test never deletes it, and the object must outlive the test.  Implement
// runs the analysis (a second call starts it afresh); Output writes the
// result file from the filled object and may be called any number of times.
// The population must be able to hold all three genotype classes at a
// marker (F2, immortalised F2, RIX, crossing histories with selfing);
// doubled haploids, recombinant inbred lines and backcrosses are refused, as
// are traits that cannot be tested (too few observations, one value only)
// and fewer permutations than the marker level g_SL_mk needs.
//
// The scans reuse the background's work as the genome scans of the mapping
// engine do: markers that share a cofactor set share one fitted background
// (ScanFTest), and a permuted pair scan takes the products of all pair
// columns of one first marker with every residual response in one pass
// (PermuFTest); their F and P values are those of the fitting-constants
// objects.  The scans keep pointers to the designs _y, _X, _U and _Q, which
// therefore stay unchanged from Init to the end of Implement.
//
// The fields are public so that a driver and the tests can read every
// result.  Markers are the 0-based indexes of the map's serial numbers
// (serial number = index + 1); "per trait" is the outer index.  A pair list
// is two lists of markers, [0] the first and [1] the second marker of each
// pair, first < second.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/MatFunc.h"

class data;
class Hend3_ST;
class mixed_model;

class MkHetF_Test {
public:
    using PairList = std::vector<std::vector<long>>;
    using PairTable = std::vector<std::vector<double>>;

    // Stores the population object (not owned); every count is 0 and every
    // container empty until Implement.
    explicit MkHetF_Test(data* d);
    // No population: such an object cannot run (Implement refuses it).
    MkHetF_Test();
    virtual ~MkHetF_Test();

    MkHetF_Test(const MkHetF_Test&) = delete;
    MkHetF_Test& operator=(const MkHetF_Test&) = delete;

    // The whole analysis; permutations <= 0 selects the false-discovery
    // thresholds, a positive count that many residual permutations.
    void Implement(long permutations);
    // Writes the result file under exactly this name, through a temporary
    // file renamed when complete.  An unwritable name throws "Can not open
    // the file "<name>" for output!" and a line end (a std::string).
    void Output(const std::string& name) const;
    // The same text to a stream.
    void Output(std::ostream& os) const;

    // ------------------------------------------------ steps of Implement

    void Init(long permutations);
    // The caller deletes the objects returned.
    mixed_model* init_MLM(long t) const;
    Hend3_ST* InitHend3(long t, long permutations) const;
    void PlotMk();
    // Peaks of a -log10 P table (per trait, per marker) that reach the cut
    // -log10 critical[t] and have no larger value in their filter window.
    void FltMk(std::vector<std::vector<long>>& selection,
               const std::vector<std::vector<double>>& table,
               const std::vector<double>& critical) const;
    // Stepwise selection of the listed markers' [A, D] blocks per trait.
    void SlctMdl_Mk(std::vector<std::vector<long>>& selection) const;
    void CondPlotMk();
    // Appends to the ANOVA the blocks of the cofactors (_mk_1) outside the
    // test window of marker j.
    void CoFactor(long t, Hend3_ST* anova, long j) const;
    // Appends the blocks of the reported markers (_mk_2) other than j and k.
    void CoFactor_2(long t, Hend3_ST* anova, long j, long k) const;
    void CalcuCI();
    void PlotMk_2();
    void FltMk_2(std::vector<PairList>& pairs, const std::vector<double>& critical) const;
    void SlctMdl_Mk_2(const std::vector<std::vector<long>>& markers,
                      std::vector<PairList>& pairs) const;
    void CalcuEpiCI();
    void FullMdl();

    // ------------------------------------- pair selection offered beside

    // _mdl_mk, _mdl_pair from _pair: markers by SlctMk_A2DD, pairs by
    // SlctMk_Q2QQ.
    void SlctModel();
    // Each replaces its two outputs (markers out, pairs out).
    void SlctMk_Q2QQ(long t, const PairList& pairs, std::vector<long>& markers_out,
                     PairList& pairs_out) const;
    void SlctMk_A2DD(long t, const PairList& pairs, std::vector<long>& markers_out,
                     PairList& pairs_out) const;
    void SlctMkMdl_StepWise_Q(long t, const PairList& pairs, std::vector<long>& markers_out,
                              PairList& pairs_out) const;
    void SlctMkMdl_StepWise_D(long t, const PairList& pairs, std::vector<long>& markers_out,
                              PairList& pairs_out) const;

    // ------------------------------------------------ marker design blocks
    // Each clears block and fills it from _X_A and _X_D of trait t.

    void MkCoeffMat_Q(long t, long j, Matrix& block) const;                // A_j, D_j
    void MkCoeffMat_A(long t, long j, Matrix& block) const;                // A_j
    void MkCoeffMat_D(long t, long j, Matrix& block) const;                // D_j
    void MkCoeffMat_QQ(long t, long j, long k, Matrix& block) const;       // AjAk, DjDk
    void MkCoeffMat_AA(long t, long j, long k, Matrix& block) const;       // AjAk
    void MkCoeffMat_DD(long t, long j, long k, Matrix& block) const;       // DjDk
    void MkCoeffMat_A_2(long t, long j, long k, Matrix& block) const;      // Aj, Ak, AjAk
    void MkCoeffMat_D_2(long t, long j, long k, Matrix& block) const;      // Dj, Dk, DjDk

    // ------------------------------------------------ fields

    data* _data;                                   // not owned
    std::vector<std::vector<std::vector<long>>> _permu_seq;   // [t][permutation]
    long _mk_num;
    std::vector<std::string> _mk_name;
    long _env_num;
    long _trait_num;
    long _permu_num;
    std::vector<std::vector<double>> _y;
    std::vector<Matrix> _X;                        // mean design
    std::vector<Matrix> _U;                        // environment design (several environments)
    std::vector<Matrix> _X_A;                      // [t][marker] additive coefficients
    std::vector<Matrix> _X_D;                      // [t][marker] dominance coefficients
    std::vector<std::vector<Matrix>> _Q;           // [t][marker] the block [A, D]
    std::vector<std::vector<long>> _flt_wnd;       // [marker] {left, right}
    std::vector<std::vector<long>> _test_wnd;      // [marker] {left, right}
    std::vector<std::vector<double>> _F_1, _p_1, _log_p_1;
    std::vector<double> _crit_p_1;
    std::vector<std::vector<double>> _F_2, _p_2, _log_p_2;
    std::vector<std::vector<double>> _permu_min_p;
    std::vector<std::vector<double>> _sort_p_2;
    std::vector<std::vector<double>> _q_2;
    std::vector<std::vector<double>> _mk_q;
    std::vector<double> _crit_p_FDR;
    std::vector<double> _crit_p_permu;
    std::vector<std::vector<long>> _mk_1;          // cofactors
    std::vector<std::vector<long>> _mk_2;          // reported markers
    std::vector<std::vector<long>> _mdl_mk;
    std::vector<PairList> _mk_CI;                  // [t] {left bounds, right bounds}
    std::vector<PairTable> _F_pair, _p_pair, _log_p_pair;   // [t][j][k], j < k
    std::vector<std::vector<double>> _pair_p_list;
    std::vector<std::vector<double>> _pair_q_list;
    std::vector<std::vector<double>> _pair_q;
    std::vector<std::vector<double>> _permu_min_p_pair;
    std::vector<double> _crit_p_permu_pair, _crit_p_FDR_pair;
    std::vector<PairList> _pair;                   // selected pairs
    std::vector<PairList> _mdl_pair;
    std::vector<PairList> _pair_CI;                // [t] {L1, R1, L2, R2}
    std::vector<double> _miu;
    std::vector<std::vector<double>> _A, _A_p, _D, _D_p;
    std::vector<std::vector<double>> _AA, _AA_p, _DD, _DD_p;

    // -log10 P of the tables: a P value of 1 gives +0 (not -0), a P value
    // of 0 infinity, which ranks above every finite value.
    static double MinusLog10(double p);

private:
    // The windows of marker j of width w cM into bounds {left, right}.
    void window(long j, double w, std::vector<long>& bounds) const;
};

// The driver of the tool "heterosis-f": loads the population of the map and
// data file (format 0 own, 1 QTL Cartographer, 2 MapMaker/QTL) through the
// population factory, runs the test with the permutation count (0 or less:
// the false-discovery thresholds) and writes the result file under exactly
// the name given (see HetTest::RunJob for the checks made first).
void run_MkHetF_Test(long format, const std::string& map_file, const std::string& data_file,
                     const std::string& result, long permutations);

// The permutation count of the tool's argument: a whole number (0 or less
// selects the false-discovery thresholds) of at most 5000, the most the
// settings file admits for its permutation count; anything else throws a
// text naming it.
long ParseHetFPermutations(const std::string& text);
