// The epistasis model: the additive model of MCIM extended by pairs of loci
// with an additive-by-additive (AA) effect.  After the one-dimensional QTL
// (MapQTL) it searches epistatic pairs: with g_2D_scan it lets the pair
// selector choose interval pairs, scans the rectangles of intervals around
// them point by point in two dimensions, keeps the two-dimensional peaks
// above a genome-wide threshold with support intervals for both loci, adds
// the interacting pairs among the one-dimensional QTL, reduces the merged
// list by stepwise selection and moves pair loci onto overlapping QTL or
// narrower loci of other pairs; without g_2D_scan only the pairs among the
// QTL are searched.  Then it fits the QTL and pairs of every trait together,
// splits the variance and writes the result file with its epistasis blocks.
//
// MCIM_I derives virtually from MCIM, which holds all results (the pairs in
// _epi_itvl, _epi_dst, _epi_CI, the grid in _itvl_2D, _dst_2D, _F_2D); the
// combined models derive from it and change the pair design through the
// virtual constr_epi_mat.  Like every model it owns its selector (a pair
// selector, mk_slct_I or a variant, when g_2D_scan is set; a plain one
// otherwise, which then gives no interval pairs) and runs once.  Not
// copyable.
//
// Other documents of the project name some operations and fields
// differently; here and there:
//
//   here                          other name
//   _epi_dst, _mim_dst            _epi_pos, _mim_pos
//   _epi_eff_lines                _epi_eff_txt
//   _epi_h2_text                  _epi_RC_txt
//   _all_peaks_2D_text            _peaks_2D_txt
#pragma once

#include <iosfwd>
#include <vector>

#include "mapping/MCIM.h"

class MCIM_I : public virtual MCIM {
public:
    // The complete model: the MCIM part with the population and the selector
    // (owned from now on), then the own (empty) fields.
    MCIM_I(data* popu, mk_slct* slct);
    // The base-object form of the derived models: only the own fields.
    MCIM_I();
    ~MCIM_I() override;

    // ------------------------------------------------ virtual operations

    // Q := the test design of one point pair of the pair search, from the
    // additive and dominance columns of locus i and locus j: here the one
    // column xA_i * xA_j (the dominance columns are not used).  Q's storage
    // is reused.
    virtual void constr_epi_mat(long t, const std::vector<double>& xA_i,
                                const std::vector<double>& xD_i,
                                const std::vector<double>& xA_j,
                                const std::vector<double>& xD_j, Matrix& Q) const;
    // MapQTL, then MapEpi.
    void Mapping() override;
    // The full model of every trait with its QTL and pairs.
    void full_mdl(long precision) override;
    // Inserts the header line of trait t's epistasis effect table.
    virtual void O_EpiHeadLine(long t, long name_width, long number_width);
    // V(A)/V(P), V(I)/V(P) and V(A+AA)/V(P).
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // Variance shares, h^2(a) and h^2(aa).
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The QTL and epistasis heritability texts.
    void OutputRC(long precision, long width) override;
    // _epi_num[t].
    long EpiNum(long t) const override;
    // The loci of the genotype prediction: the QTL, then the pair loci that
    // are no QTL.
    void InitGen() override;
    // The variance-components texts (with V(I)/V(P) and V(A+AA)/V(P) for a
    // trait with pairs).
    void OutputVarComp(long precision, long width) override;
    // The result file with the epistasis blocks.
    void output(std::ostream& os, long precision, long width, bool show_selection,
                bool show_scan) override;

    // ------------------------------------------------ epistasis search

    // The search for epistatic pairs of every trait, with its progress
    // messages.
    void MapEpi();

    // The partial two-dimensional scan of every trait.
    void scan_2D();
    // The two axes of trait t's grid (the walk points of every first and
    // every second interval of its candidate pairs) and the zeroed grid.
    void init_F_2D(long t);
    // rows, cols := the first and second intervals of the group of candidate
    // pairs that starts at pair k (a run of pairs whose first intervals are
    // equal or neighbours), ascending without repeats; k := the first pair
    // after the group.
    void get_scan_buf_2D(long t, long& k, std::vector<long>& rows, std::vector<long>& cols) const;
    // Scans every point pair of the intervals s1 (rows) and s2 (columns) of
    // trait t on the grid that init_F_2D built (lists: the permutation lists
    // of the trait, empty without permutation).
    void scan_itvl_pair(long t, long s1, long s2, const std::vector<std::vector<long>>& lists);
    // The critical values of the scan (level g_SL_QTL).
    void calcu_crt_val_2D();
    // The peaks of every trait's grid (with use_threshold only those at or
    // above the critical value) into the three per-trait lists: grid row and
    // column, the two intervals, the two distances.
    void flt_scan_rst_2D(std::vector<std::vector<std::vector<long>>>& idx,
                         std::vector<std::vector<std::vector<long>>>& itvl,
                         std::vector<std::vector<std::vector<double>>>& dst,
                         bool use_threshold);
    // The support intervals of the two loci of every peak in _epi_idx, into
    // _epi_CI; empties _epi_idx afterwards.
    void calcu_epi_CI();

    // The interacting pairs among the one-dimensional QTL of every trait,
    // into _mim_itvl, _mim_dst, _mim_CI.
    void MIM();
    // Puts the pairs among the QTL in front of the epistatic pair lists.
    void MergeEpi();
    // Stepwise reduction of the merged pairs of every trait.
    void slct_epi();
    // Moves pair loci onto overlapping QTL or narrower loci of other pairs,
    // drops pairs whose two loci have become one, removes duplicate pairs.
    void AdjEpiPos();
    // Moves the locus (s, d) with support interval [L, R] onto the first QTL
    // of trait t on its chromosome whose support interval overlaps it; true
    // when it moved.
    bool AdjEpiPosByMQTL(long t, long& s, double& d, double& L, double& R);
    // Moves the locus onto the narrowest overlapping locus of another pair
    // on its chromosome that a chain of strictly narrower overlaps reaches.
    // The loci of pair own_pair (the pair the locus belongs to, -1 for none)
    // are not considered.
    void AdjEpiPosByEpi(long t, long& s, double& d, double& L, double& R, long own_pair = -1);

    // ------------------------------------------------ estimation and report

    // share := the explained-sum-of-squares gain of the columns
    // first_A .. first_A + count_A - 1 and first_AA .. first_AA + count_AA - 1
    // of cols, pushed one by one onto obj (they stay), over den.
    void DivAddEpiFixRC(long t, double den, Hend3_ST* obj, Matrix& cols, long first_A,
                        long count_A, long first_AA, long count_AA, double& share);
    // The "_plot_epistasis" block of trait t (when it has a grid), in the
    // number format the stream has.
    void output_2D_F_val(long t, std::ostream& os) const;
    // Builds _all_peaks_2D_text from the unthresholded peaks.
    void Output2DPeaks(long precision);

    // ------------------------------------------------ own fields
    // (per trait: the outer index is the trait)

    std::vector<std::vector<std::vector<long>>> _mim_itvl;    // [0] first, [1] second interval
    std::vector<std::vector<std::vector<double>>> _mim_dst;   // [0], [1]: cM from the left marker
    std::vector<std::vector<std::vector<double>>> _mim_CI;    // [0], [1] first locus, [2], [3] second

protected:
    // Q := the pair design (constr_epi_mat) of the loci (s1, d1) and (s2, d2)
    // of trait t.
    void epi_block(long t, long s1, double d1, long s2, double d2, Matrix& Q) const;
    // blocks := the design block of every putative QTL of trait t, in QTL
    // order (the selection's blocks when it built them, else built here).
    void qtl_blocks(long t, std::vector<Matrix>& blocks) const;
    // A new F-test object of trait t without permutation holding the
    // observations, the mean design, the environment design (several
    // environments) and the blocks of every putative QTL; owned by the
    // caller.
    Hend3_ST* qtl_background(long t);

private:
    struct PairScan;
    // A fresh scan state for trait t's grid: its QTL blocks, no background.
    void begin_scan(long t, PairScan& state) const;
    void scan_itvl_pair(long t, long s1, long s2, const std::vector<std::vector<long>>& lists,
                        PairScan& state);
    void remove_pair(long t, long p);
};
