// The permutation F tests of the pair scans (interval-pair selection and the
// two-dimensional epistasis scan), computed from the products of many tested
// columns with all residual responses at once.
//
// A pair scan tests tens of thousands of small blocks against one background,
// each against the observed residual and every permuted copy of it, as the
// permutation object of the fitting-constants engine does: the responses are
// the residual of the trait on the background and its permuted copies, and a
// block is tested alone (no intercept) against each of them.  The costly part
// is the product of every tested column with every response; PermuFTest
// computes those products for a whole batch of columns in one pass over the
// responses (a register-blocked kernel, on 512-, 256- or 128-bit registers by
// what the processor has), hands them to the caller, who may reuse the
// products of a column in several blocks, and turns the products of one block
// into its F values.  Every sum is a plain sum over the observations in
// increasing order, and the F arithmetic is that of the permutation test, so
// the values are those of the permutation object.
//
// The object is owned by its caller and used for one trait and background at
// a time (Prepare may be called again).  It keeps its own copy of the
// responses; columns handed to Products are only read during the call.
// Columns must hold at least the response's number of values.  Not copyable.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/MatFunc.h"

class PermuFTest {
public:
    PermuFTest();
    PermuFTest(const PermuFTest&) = delete;
    PermuFTest& operator=(const PermuFTest&) = delete;

    // The responses: r, the least-squares residual of y on the background
    // blocks (fitted by the fitting-constants object), then one copy of r
    // permuted by each sequence (copy i takes r[seq[j]] at j).  An empty y,
    // a background column of another length, or a sequence that does not
    // hold one index per observation throws.
    void Prepare(const std::vector<double>& y, const std::vector<const Matrix*>& background,
                 const std::vector<std::vector<long>>& seqs);

    long ObsNum() const { return _n; }
    // The observed residual and the permutations.
    long RespNum() const { return _resp_num; }
    // The products of one column take this many doubles (RespNum rounded
    // up); the first RespNum of them are the products, observed first.
    std::size_t Stride() const { return _stride; }

    // out[c * Stride() + i] := sum over the observations j of
    // cols[c][j] * response_i[j], for c < ncols and i < RespNum(); out must
    // hold ncols * Stride() doubles.  After SelectObs the sums run over the
    // selected observations only and each column holds one value per
    // selected observation, in their order; with whole_columns every column
    // holds one value per observation instead, and the selected ones are
    // taken from it.
    void Products(const double* const* cols, std::size_t ncols, double* out,
                  bool whole_columns = false);

    // Restricts the following Products to the observations listed
    // (ascending, each below ObsNum()); an empty list, or every observation,
    // lifts the restriction.  Every sum starts at +0 and never becomes -0,
    // so adding a term 0 leaves it as it was: for columns that are 0 at
    // every observation left out, the products are bit for bit those over
    // all observations.  Prepare lifts the restriction.
    void SelectObs(const std::vector<long>& obs);
    long SelectedNum() const { return _n_sel; }

    // The F value of a block of k columns against every response, from the
    // products of its columns (prods[l] points to the Stride() products of
    // column l) and its k x k cross-product matrix QtQ (sum over the
    // observations of column l times column m), which is replaced by its
    // generalised inverse.  F must hold RespNum() values; a degenerate test
    // gives F = 0 for every response.  Returns false when it was degenerate.
    bool BlockF(const double* const* prods, std::size_t k, Matrix& QtQ, double* F);

    // The same test for a scan that keeps only the observed F and the
    // largest F of every permutation: F0 := the observed F, and for every
    // permutation j, max_F[j] := its F when that is larger (max_F holds one
    // entry per permutation, none negative).  The values are those of
    // BlockF; an F that can not exceed the maximum is not computed.
    bool BlockMaxF(const double* const* prods, std::size_t k, Matrix& QtQ, double& F0,
                   std::vector<double>& max_F);

    // The same for a batch of blocks: each block's products and its QtQ
    // (replaced by the inverse; with cols given, first filled by
    // CrossProducts of the k columns over the first n observations);
    // results[b] gets its observed F, whether the test was made and its
    // degrees of freedom, and max_F the largest F of every permutation over
    // all of them.  The blocks' cross-products and inverses, and then the
    // permutations, are split among the worker threads; the values are those
    // of CrossProducts and BlockMaxF block by block.
    struct Block {
        const double* const* prods;
        std::size_t k;
        Matrix* QtQ;
        const double* const* cols = nullptr;
        long n = 0;
    };
    struct BlockResult {
        double F0 = 0.0;
        bool made = false;
        double df_x = 0.0, df_e = 0.0;
    };
    void BlocksMaxF(const Block* blocks, std::size_t count, BlockResult* results,
                    std::vector<double>& max_F);

    // QtQ := the k x k cross-products of the k columns over the first n
    // observations (each a plain sum in increasing order), the matrix that
    // BlockF takes; QtQ's storage is reused when it has the shape already.
    static void CrossProducts(const double* const* cols, std::size_t k, long n, Matrix& QtQ);

    // Degrees of freedom of the block and of the error of the last BlockF
    // (or of the last block of BlocksMaxF).
    void DF(double& df_x, double& df_e) const;

    // The widest registers the products may use from the next Prepare on:
    // 2 for 512 bits, 1 for 256, 0 for 128 (never wider than the processor
    // has).  All widths give the same sums; a test narrows them to check.
    static void LimitKernel(int widest);
    // The width the next Prepare will use.
    static int KernelInUse();

private:
    long _n;
    long _resp_num;
    std::size_t _panel;                // responses per panel
    std::size_t _panel_num;
    std::size_t _stride;               // _panel * _panel_num
    int _kernel;                       // which register width the products use
    std::vector<double> _R;            // [panel][observation][response in panel]
    std::vector<long> _sel;            // the selected observations (empty: all)
    long _n_sel;                       // observations the products run over
    std::vector<double> _SST;          // per response the sum of squares
    std::vector<double> _packed;       // columns of a batch, [group][observation][column]
    double _df_x;
    double _df_e;
};
