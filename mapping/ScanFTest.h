// The F tests of the genome scans and the selectors, computed the fast way
// with the same numbers as the fitting-constants objects.
//
// A scan tests thousands of small blocks (the QTL design at a point, the
// design of an interval) against one background (mean design, environment
// design, cofactors).  ScanFTest computes the background's cross-products
// once per background, and per tested block only the block's own products,
// then fits the full design with the same generalised inverse, in the same
// column order and with the same sums (each a plain sum over the observations
// in increasing order) as Hend3_ST, so its F and P values are those of
// Hend3_ST::F_Test.  In permutation mode its responses are the residual of
// the trait on the background and its permuted copies, as in Hend3_Permu,
// and it tests a whole batch of blocks against all responses in one pass
// over them; the F values are those of the multi-response test of
// Hend3_Permu (the block alone, without intercept, against each residual).
//
// Columns crossed with an environment are zero outside it.  When the
// background holds indicator columns (0/1 columns with disjoint supports, the
// environment design), their supports split the observations into cells, and
// a column that is zero outside one cell has its products taken over that
// cell's observations only.  The terms left out are exact zeros, which leave
// a sum unchanged, so every sum stays bitwise the plain one.
//
// Optionally (SetSchurRoute, off by default; on for the tests without
// permutation of the interval-pair selection and of the two-dimensional
// scan) the single-response test takes a faster road: the block's extra sum
// of squares from the background's inverse and the block's residual
// cross-products (the Schur complement).  It is taken only when the full
// design's rank is certain to be the one the exact fit computes: a
// background of full rank whose singular values, like a lower bound on those
// of the full design, lie far above the rank tolerance; blocks of at most
// eight columns; sums of squares that are no tiny share of the residual one.
// Every other test (rank-deficient backgrounds such as the mean next to the
// environment indicators, collinear or zero blocks, degenerate tests) is
// fitted exactly.  The degrees of freedom are always those of the exact fit;
// the F and P values are those of the least squares fit to about 1e-12
// relative, while the exact fit's own are off by 1e-9 to 1e-5 relative and
// more with a trait mean far from zero (its inverse carries the errors of an
// absolute negligibility tolerance), so the two roads agree to that, not
// bitwise.
//
// The object is owned by its caller and used for one trait.  It keeps
// pointers to the response and to the background columns, not copies: the
// caller keeps those vectors alive and unchanged until the object is
// re-prepared or destroyed (the permutation lists until SetPermutations is
// called again).
// Every column must hold the response's number of
// values; tested blocks must have at least one column.  Not copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/MatFunc.h"

class ScanFTest {
public:
    ScanFTest();
    ScanFTest(const ScanFTest&) = delete;
    ScanFTest& operator=(const ScanFTest&) = delete;

    // The response (its length is the number of observations; an empty
    // response throws) and the sum of its squares.  Clears the background.
    void SetY(const std::vector<double>& y);
    // Forgets the background columns (the response stays).
    void ClearBackground();
    // Appends every column of block to the background (a block without
    // columns adds nothing).  A column shorter than the response throws.
    void PushBackX(const Matrix& block);
    long BackgroundColumns() const { return static_cast<long>(_bg.size()); }
    long ObsNum() const { return _n; }

    // ---- single response: the partial F test of a block given the background

    // Fits the background: its cross-products, rank and model sum of squares.
    void PrepareF_Test();
    // Partial F test of Q given the background; F is set, the P value is
    // returned when want_p (1 for a degenerate test), else 0.
    double F_Test(const Matrix& Q, double& F, bool want_p);

    // ---- permutation mode

    // Builds the responses: the residual of the response on the background,
    // then one copy permuted by each sequence (each a list of the
    // observation indexes).  Afterwards blocks are tested alone.  The same
    // as SetPermutations(seqs) and then PreparePermuF_Test().
    void PrepareF_Test(const std::vector<std::vector<long>>& seqs);
    // The two steps of it, for a caller that tests many backgrounds of one
    // response against the same permutation lists: SetPermutations checks
    // the lists and lays out their indexes once (the caller keeps the lists
    // alive and unchanged until it is called again or the object is
    // destroyed; they stay in use through SetY of responses with the same
    // number of observations), and PreparePermuF_Test builds the responses
    // of the background in hand from them.
    void SetPermutations(const std::vector<std::vector<long>>& seqs);
    void PreparePermuF_Test();
    // One F per response, the observed residual first.
    void F_Test(const Matrix& Q, std::vector<double>& F);
    // Tests blocks Qs[0 .. count-1] together: F_obs[b] := the observed F of
    // block b, and for every permutation j, max_F[j] := the permuted F of a
    // block when that is larger (max_F must hold one entry per permutation).
    void F_TestMax(const std::vector<Matrix>& Qs, std::size_t count,
                   std::vector<double>& F_obs, std::vector<double>& max_F);
    long PermuNum() const { return _permu ? _resp_num - 1 : 0; }

    // Degrees of freedom of the block and of the error of the last test.
    void DF(double& df_x, double& df_e) const;
    // Those of the last test that was not degenerate (no added rank or no
    // error degree of freedom); false when there was none.
    bool ValidDF(double& df_x, double& df_e) const;

    // The products with the permuted responses, and the F values and
    // permutation maxima from them, run on 256-bit registers where the
    // processor has AVX2, else on 128-bit ones or one value at a time; both
    // give the same numbers.  Turning the wide kernel off lets a test check
    // the other.
    static void AllowWideKernel(bool allow);
    // Lets this object's single-response test take the Schur-complement road
    // where it is safe (see above); off by default, so that F equals the
    // exact fit bitwise.  Takes effect at the next PrepareF_Test().
    void SetSchurRoute(bool allow);
    bool SchurRoute() const { return _allow_schur; }
    // Whether the last single-response test took that road.
    bool LastTestSchur() const { return _last_schur; }

private:
    // Responses of the permutation mode are kept in strips of this many,
    // observation-major inside a strip, so that the products of a few tested
    // columns with one strip are accumulated in registers over one pass
    // through the observations.
    static constexpr std::size_t Chunk = 4;
    // Columns whose products with the responses are accumulated in one pass
    // over the gathered strips: enough that the gathering is a small share
    // of the pass.
    static constexpr std::size_t BatchCols = 192;
    // Cell classes of a column besides a cell number: nonzero in several
    // cells (all values finite), or holding a value that is not finite (its
    // products are always taken over every observation).
    static constexpr long DenseCol = -1;
    static constexpr long RawCol = -2;
    // The widest block the Schur road takes; wider blocks are fitted whole.
    static constexpr std::size_t SchurMaxCols = 8;

    // The F value from the sums of squares and degrees of freedom, with the
    // degenerate cases of the fitting-constants test.
    static double F_from_SS(double ssm_f, double sst, double ssm_r, double df_x,
                            double df_e);
    static bool df_degenerate(double df_x, double df_e);

    // Observation cells from the background's indicator columns, and the
    // cell class of the background columns and of the response.
    void find_cells();
    // The cell a column is zero outside of, DenseCol or RawCol.
    long column_class(const double* x) const;
    // Sum over the observations of a[j]*b[j] in increasing j, skipping the
    // observations where the cell classes say a term is an exact zero.
    double dot_cls(const double* a, long ca, const double* b, long cb) const;

    void permu_batch(const std::vector<const double*>& cols, std::size_t ncols);
    // The responses of the permutation mode are never held whole: their
    // strips are gathered from the residual through index lists, one strip
    // at a time into a buffer that stays in cache while the columns of a
    // batch take their products with it.  A layout is the rows a strip
    // holds: every observation (layout 0), or the observations of one cell
    // (layout 1 + e for cell e).  Each layout's index list is made once per
    // permutation lists (and cells): for strip c, row t and lane ii the
    // position in _rbuf of response 4c + ii at the row's observation.  A
    // layout tested again in narrow batches on one background gets its
    // strips stored for that background instead.
    struct Layout {
        std::vector<std::uint32_t> tab;     // [strip][row][lane]
        std::vector<double> strips;         // stored strips, [strip][row][lane]
        bool stored = false;
        long passes = 0;                    // passes over it on this background
    };
    void build_table(std::size_t L);
    std::size_t layout_rows(std::size_t L) const;
    void gather_strip(std::size_t L, std::size_t c, double* strip) const;
    void store_strips(std::size_t L);
    // The products of count columns with the strips of layout L (the
    // columns hold one value per row of the layout), written to
    // outs[b] + strip * Chunk.  The strips are split among the worker
    // threads; every product is the same whichever thread computes it.
    void strip_pass(std::size_t L, const double* const* cols, double* const* outs,
                    std::size_t count);
    // The same on 256-bit registers: the columns packed in groups, two
    // strips at a time against each group (stored: the layout's stored
    // strips, else null).
    void wide_pass(std::size_t L, const double* stored, const double* const* cols,
                   double* const* outs, std::size_t count);
    // The products of the columns with strip c, held at strip.
    void strip_one(const double* strip, std::size_t c, std::size_t rows,
                   const double* const* cols, double* const* outs, std::size_t count) const;
    // Layouts tested in batches narrower than this take stored strips once
    // they are tested a second time on one background.
    static constexpr std::size_t LazyMinCols = 8;
    // A tested block of a batch: its inverse, degrees of freedom, width and
    // the place of its first column in _col_pos.
    struct BlockFit {
        Matrix G;
        double df_x = 0.0, df_e = 0.0;
        std::size_t k = 0, col0 = 0;
        bool degenerate = true;
    };
    // The F values of the responses r0 .. r1 - 1 into _F_work.
    void F_one_column(const double* v, double g, double df_x, double df_e, std::size_t r0,
                      std::size_t r1);
    // The block's columns are the products idx[0 .. k-1] of the batch.
    void F_columns(const std::size_t* idx, std::size_t stride, const BlockFit& fit,
                   std::size_t r0, std::size_t r1);
    // The responses whose F values a worker thread takes together (a whole
    // number of runs of the quadratic forms).
    static constexpr std::size_t FRun = 64;

    // The Schur road: what it needs of the background, and the test itself:
    // the full design's rank, the block's and the error sum of squares
    // (false: the exact fit must decide).
    void prepare_schur();
    bool schur_F(std::size_t k, double& rank_f, double& ss_x, double& sse);
    // x := G c refined once against the background's cross-products.
    void refine(const double* c, double* x);

    long _n;
    const double* _y;
    double _SST;
    std::vector<const double*> _bg;     // background columns
    Matrix _XtX_bg;                     // background cross-products
    std::vector<double> _Xty_bg;
    double _rank_r;
    double _SSM_r;
    double _df_x;
    double _df_e;
    bool _valid_df;                     // a test with usable degrees of freedom was made
    double _valid_df_x, _valid_df_e;
    bool _prepared;
    bool _permu;

    // Observation cells (none when _cell_of is empty).
    std::vector<long> _cell_of;                 // per observation its cell
    std::vector<std::vector<long>> _cell_rows;  // per cell its observations, increasing
    std::vector<long> _bg_cls;                  // per background column its class
    long _y_cls;

    // Work space of the single-response test, reused from point to point.
    Matrix _XtX;
    std::vector<double> _Xty;
    std::vector<long> _q_cls;

    // The Schur road.
    bool _schur;                        // usable with the prepared background
    Matrix _G_bg;                       // inverse of the background cross-products
    std::vector<double> _b_bg;          // background coefficients G X'y
    double _w_pos_min;                  // the background's smallest singular value
    double _cond_bg;                    // its largest over its smallest singular value
    double _trace_bg;
    double _RSS_r;                      // residual sum of squares of the background
    std::vector<double> _H, _S, _L, _qr, _z, _C, _res;
    bool _allow_schur;                  // the caller lets the road be taken
    bool _last_schur;                   // the last test took it

    // Permutation mode.
    long _resp_num;                     // observed residual + permutations
    std::size_t _chunk_num;
    const std::vector<std::vector<long>>* _seqs;   // the caller's permutation lists
    long _seq_n;                        // the observations they were checked for
    std::vector<double> _rbuf;          // residual of the background, then a 0
    std::vector<Layout> _lay;
    std::vector<long> _lay_cell_of;     // the cells the cell layouts were made for
    std::vector<double> _SST_r;         // per response the sum of squares
    std::vector<double> _acc;           // [column][response] products with the responses
    std::vector<const double*> _cols;   // the distinct columns of the batch in hand
    std::vector<std::size_t> _col_pos;  // per column of its blocks, its place in _cols
    std::vector<long> _col_cls;         // their cell classes
    std::vector<double> _gather;        // cell values of the batch's cell columns
    std::vector<double> _packed;        // the columns of a pass, packed for the wide kernel
    std::vector<const double*> _pass_cols;
    std::vector<double*> _pass_outs;
    std::vector<BlockFit> _fits;        // the blocks of the batch in hand
    std::vector<double> _F_work;
};
