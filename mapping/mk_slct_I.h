// The marker-interval selector of the epistasis models: after the
// single-interval selection of mk_slct it tests every pair of candidate
// intervals for an epistatic signal on top of the selected intervals, keeps
// the local maxima of the pair grid above a genome-wide threshold, reduces
// them by stepwise selection, and from the selected pairs gives the
// two-dimensional scan its interval pairs (a rectangle of intervals grown
// around every selected pair) and, for every scanned pair, the cofactor block
// of the other selected pairs.  It also writes the pair F grid as the
// "_plot_interval_interaction" block.
//
// mk_slct_I derives virtually from mk_slct, which owns the population object;
// the selector is owned by the mapping model.  Its variants (mk_slct_IE,
// mk_slct_DI_A, mk_slct_DI_B, mk_slct_DIE_A, mk_slct_DIE_B) change only the
// design of a pair.  That design is the design of the pair's two left
// markers followed by the same design of its two right markers, so a variant
// gives the design of one marker pair (the virtual MkPairCoeffMat) and
// ItvlPairCoeffMat joins the two halves; the scan of all pairs relies on
// this to reuse the work on a marker pair shared by two interval pairs.
// SlctMkItvlPair runs once, after ScltMkItvl; the pair fields of mk_slct are
// written here only.  Not copyable.
#pragma once

#include <iosfwd>
#include <vector>

#include "mapping/mk_slct.h"

class mk_slct_I : public virtual mk_slct {
public:
    explicit mk_slct_I(data* popu);
    mk_slct_I();
    ~mk_slct_I() override;

    using mk_slct::cofactor_mat;

    // ------------------------------------------------ overrides of mk_slct

    // plot_itvl_pair, calcu_F_crt_2D, flt_itvl_pair, itvl_pair_mdl_slct.
    void SlctMkItvlPair() override;
    // block := the design blocks of the selected pairs of trait t that are
    // not near the scanned pair (s1, s2): a selected pair is left out when
    // both its intervals have a flanking marker within g_test_wnd cM (or at
    // distance 0) of a flanking marker of the respective scanned interval.
    // False, with an empty block, when the trait has no selected pair.
    bool cofactor_mat(long t, long s1, long s2, Matrix& block) override;
    // pairs[t][0], pairs[t][1]: the interval pairs to scan for every trait,
    // sorted by first, then second interval, without repeats.
    void candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& pairs) override;
    // The "_plot_interval" block, then the "_plot_interval_interaction"
    // block (both with 2 decimals).
    void output(long t, std::ostream& os, long precision) const override;

    // ------------------------------------------------ pair selection

    // The F test of every pair of candidate intervals against the mean
    // design, the environment design (several environments) and the blocks
    // of the selected intervals; with permutations also the largest pair F
    // of every permuted data set.
    virtual void plot_itvl_pair();
    // Stepwise reduction of the selected pairs of every trait.
    virtual void itvl_pair_mdl_slct();
    // The critical values of the pair selection (level g_SL_mk).
    void calcu_F_crt_2D();
    // The local maxima of the pair grid above the critical value, without
    // pairs of neighbouring intervals.
    void flt_itvl_pair();

    // block := the design of the interval pair (s1, s2) for trait t: the
    // design of the left markers (MkPairCoeffMat(t, s1, s2)) followed by that
    // of the right markers (MkPairCoeffMat(t, s1 + 1, s2 + 1)).
    void ItvlPairCoeffMat(long t, long s1, long s2, Matrix& block) const;
    // half := the design of the marker pair with serial numbers m1 (a marker
    // of the first interval) and m2 (of the second): here the element-wise
    // product of their additive codes.
    virtual void MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const;

    // The positions (in _slct_itvl_pair[t]) of the selected pairs that
    // cofactor_mat puts into the block of the scanned pair (s1, s2), in
    // order.
    void cofactor_pair(long t, long s1, long s2, std::vector<long>& picks) const;

protected:
    // The pair design of one marker pair from its description: the products
    // A1*A2, and with dominance further A1*D2, D1*A2, D1*D2 (A, D the
    // additive and dominance codes of markers m1 and m2); with environments
    // every product crossed with every environment column (environments
    // inner).
    void MkPairCols(long t, long m1, long m2, bool dominance, bool environments,
                    Matrix& half) const;

private:
    void check_itvl(long s, const char* where) const;
    void plot_pairs_permu(long t, const std::vector<const Matrix*>& bg,
                          const std::vector<std::vector<long>>& lists);
    void plot_pairs(long t, const std::vector<const Matrix*>& bg);
};
