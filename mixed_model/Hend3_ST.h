// Fitting-constants ANOVA of one response: the fixed linear model y = Xb + e
// fitted by least squares through the generalised inverse of X'X (singular
// values above 1e-8, whose count is the rank and so the degrees of freedom),
// with sums of squares, partial F tests of one block of columns given all
// pushed columns (the background) and stepwise selection of candidate blocks.
// Every F test of the scans and selectors, and every sum of squares behind a
// variance share or heritability, goes through an object of this class or of
// its multi-response and permutation descendants (Hend3_MT, Hend3_Permu).
// An object is created with new by a mapping model, selector or marker test,
// used for one trait and deleted through the virtual destructor; it is not
// copyable.  It keeps its own copy of the response and of every pushed
// background column, so the caller may change or free its vectors at once;
// blocks given to a test or a selection are only read during that call.  It
// may not be given an empty response or one of fewer than two observations,
// columns whose length differs from the response's, values that are not
// finite, or an empty block to test: each of these throws.  Degenerate tests
// (no added rank, no error degrees of freedom, a zero mean square) are no
// failure: they give F = 0 and P = 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <vector>

#include "foundation/MatFunc.h"

class Hend3_ST {
public:
    Hend3_ST();
    virtual ~Hend3_ST();
    Hend3_ST(const Hend3_ST&) = delete;
    Hend3_ST& operator=(const Hend3_ST&) = delete;

    // ------------------------------------------------ response and design

    // Sets the one response (copied); _n becomes its length.  An empty y
    // throws "Y is a empty vector! Hend3_ST::init"; fewer than two values,
    // a value that is not finite, or a length other than that of the columns
    // already pushed throws as well.
    virtual void PushBackY(const std::vector<double>& y);
    // _SST := the sum of y^2 over the observations.
    virtual void Init();

    // Appends every column of block (copied) as one block; a block without
    // columns is ignored.  A column whose length differs from the response's
    // or that holds a value that is not finite throws.
    void PushBackX(const Matrix& block);
    // Appends one column as a one-column block; an empty column is ignored.
    void PushBackX(const std::vector<double>& column);
    // Removes the last k blocks with all their columns; k = 0 does nothing;
    // fewer than k blocks (or k < 0) throws "Illegal operation!
    // Hend3_ST::PopBackX".
    void PopBackX(long k);

    long ObsNum() const { return _n; }
    long BlockNum() const { return static_cast<long>(_lvl_num.size()); }
    long ColNum() const { return static_cast<long>(_X.size()); }

    // ------------------------------------------------ fits and tests

    // Fits the current design: ssm := (X'y)' G (X'y), rank := rank of X'X.
    // A design without columns throws the generalised inverse's error.
    virtual void CalcuSSM(double& ssm, double& rank) const;
    // Fits the background and stores _SSM_r and _rank_r, against which the
    // following F tests compare; must follow every change of the background.
    virtual void PrepareF_Test();
    // Permutation preparation: only permutation objects (Hend3_Permu) have
    // one; a single-response object throws.
    virtual void PrepareF_Test(const std::vector<std::vector<long>>& seqs);
    // Multi-response tests: only multi-response objects have them; a
    // single-response object throws.
    virtual void F_Test(const Matrix& block, std::vector<double>& F);
    virtual void F_Test(const Matrix& block, std::vector<double>& F,
                        std::vector<double>& P);

    // Partial F test of block given the background prepared last: F is set;
    // returns the upper-tail P value when want_p (1 for F = 0), else 0.  The
    // background is the same afterwards.  An empty block throws.
    double F_Test(const Matrix& block, double& F, bool want_p);
    // Fits the current design: ssm := its model sum of squares (uncorrected),
    // sse := _SST - ssm.
    void SSX(double& ssm, double& sse);
    // Degrees of freedom of the block and of the error of the last test.
    void DF(double& df_x, double& df_e) const;
    // Mean squares of the block and of the error of the last single-response
    // test (0 when its degrees of freedom were degenerate).
    void MSX(double& ms_x, double& ms_e) const;
    // Least-squares residual of the _n values at y on the current design;
    // resid is cleared and resized to _n.  y must point to _n values.
    void EstResidue(const double* y, std::vector<double>& resid) const;
    // The same for a vector, whose length must be _n.
    void EstResidue(const std::vector<double>& y, std::vector<double>& resid) const;

    // Prints _n, the column count of every block and one line per
    // observation with the response and every column value.
    virtual void Output(std::ostream& os) const;

    // ------------------------------------------------ stepwise selection
    // Selection of candidate blocks (each of at least one column) on top of
    // the pushed background by partial F tests; the background is the same
    // after each call, and so are the values PrepareF_Test stored.  Index
    // lists hold candidate indexes.  With fdr the level of each step is
    // replaced by the false-discovery-rate threshold of that step's P values.

    // method 0 Forward(SL_entry), 1 Backward(SL_stay), 2 Stepwise; another
    // method throws "Illegal method Option! Hend3_ST::ModelSlct".
    std::vector<long> ModelSlct(const std::vector<Matrix>& candidates, double SL_entry,
                                double SL_stay, long method, bool fdr);
    // Indexes in order of entry.
    std::vector<long> Forward(const std::vector<Matrix>& candidates, double SL, bool fdr);
    // The indexes that stay, ascending.
    std::vector<long> Backward(const std::vector<Matrix>& candidates, double SL, bool fdr);
    // Entry steps, each followed by stay steps until nothing leaves (a block
    // that leaves returns to the end of the pool); stops when nothing enters
    // or an entry recreates a selected list seen before.
    std::vector<long> Stepwise(const std::vector<Matrix>& candidates, double SL_entry,
                               double SL_stay, bool fdr);
    // One entry step: the pool block with the smallest P (first on ties),
    // when that P is below the level, moves from pool to the end of selected.
    bool SlctEntry(const std::vector<Matrix>& candidates, std::vector<long>& selected,
                   std::vector<long>& pool, double SL, bool fdr);
    // One stay step: the selected block with the largest P given the others
    // (first on ties), when that P is not below the level, moves from
    // selected to the end of out.
    bool SlctStay(const std::vector<Matrix>& candidates, std::vector<long>& selected,
                  std::vector<long>& out, double SL, bool fdr);

protected:
    // Singular values at or below this are dropped by the generalised inverse.
    static constexpr double InvTol = 1e-8;

    // The degenerate-test rules shared by every F test: degrees of freedom
    // or a mean square of 0 or beyond 1e28.
    static bool df_degenerate(double df_x, double df_e);
    static bool ms_degenerate(double ms);

    // Removes every pushed block.
    void clear_design();
    // Throws (with the text empty_text) unless block has at least one column,
    // and (naming where) unless every column holds _n finite values.
    void check_block(const Matrix& block, const char* empty_text, const char* where) const;
    // Throws unless the object holds a single response.
    void require_single(const char* where) const;

    // Brings the cross-products of the pushed columns up to date: _xx[i][l]
    // (l <= i) = sum_j x_l[j] x_i[j], and, with a single response,
    // _xy[i] = sum_j x_i[j] y[j]; the columns already done are kept.
    void sync_cross() const;
    // G := X'X of the pushed columns followed by the columns of block (when
    // given), every entry summed over the observations in increasing order;
    // with a single response and xy given, xy := X'y in the same order.
    void fill_normal(const Matrix* block, Matrix& G, std::vector<double>* xy) const;
    // The work matrix of an m x m system, kept per size between calls.
    Matrix& work_matrix(std::size_t m) const;
    // Throws the generalised inverse's error for a design without columns.
    [[noreturn]] static void fail_empty_design();

    long _n;                          // number of observations
    const double* _Y;                 // first value of the response (_Y_store)
    std::vector<const double*> _X;    // first value of every pushed column, in push order
    std::vector<long> _lvl_num;       // column count per pushed block, in push order
    double _SST;                      // sum of y^2
    double _rank_r;                   // rank of the background at the last PrepareF_Test
    double _SSM_r;                    // model sum of squares of that background
    double _MS_x;                     // last single test: mean square of the block
    double _df_x;                     // last test: degrees of freedom of the block
    double _MS_e;                     // last single test: error mean square
    double _df_e;                     // last test: error degrees of freedom
    std::vector<std::uint64_t> _X_id; // per column a serial number, unique in the object

private:
    struct SlctCache;  // products of the candidates of one selection call

    void push_column(const std::vector<double>& column);
    void pop_blocks(long k);
    void check_candidates(const std::vector<Matrix>& candidates, const char* where) const;
    void check_indexes(const std::vector<long>& list, std::size_t count,
                       const char* where) const;
    // The single-response fit of the pushed columns plus block.
    void fit_single(const Matrix* block, double& ssm, double& rank) const;
    // The single-response fit of the pushed columns plus the candidate
    // blocks listed, in list order, from the products kept in sc.
    void fit_slct(SlctCache& sc, const std::vector<long>& blocks, double& ssm,
                  double& rank) const;
    // The parts of fit_slct: the columns of the fit (refused when there are
    // none), the products it reads kept in sc, and the fit from them in the
    // caller's matrix and vector.
    std::size_t slct_size(const SlctCache& sc, const std::vector<long>& blocks) const;
    void fill_slct(SlctCache& sc, const std::vector<long>& blocks) const;
    void fit_slct_from(const SlctCache& sc, const std::vector<long>& blocks, Matrix& G,
                       std::vector<double>& xy, double& ssm, double& rank) const;
    // The fits of several block lists, on the worker threads when there are
    // several lists and threads; the same numbers as one fit after another.
    void fit_slct_all(SlctCache& sc, const std::vector<std::vector<long>>& lists,
                      std::vector<double>& ssm, std::vector<double>& rank) const;
    // F (and the result: P when want_p, else 0) from the fits of the full and
    // the reduced design; sets _df_x, _df_e, _MS_x and _MS_e.
    double f_rule(double ssm_f, double rank_f, double ssm_r, double rank_r, double& F,
                  bool want_p);
    bool slct_entry(SlctCache& sc, std::vector<long>& selected, std::vector<long>& pool,
                    double SL, bool fdr);
    bool slct_stay(SlctCache& sc, std::vector<long>& selected, std::vector<long>& out,
                   double SL, bool fdr);
    std::vector<long> forward(SlctCache& sc, double SL, bool fdr);
    std::vector<long> backward(SlctCache& sc, double SL, bool fdr);
    std::vector<long> stepwise(SlctCache& sc, double SL_entry, double SL_stay, bool fdr);
    // The level of a step: SL, or with fdr the false-discovery-rate
    // threshold of the step's P values.
    static double threshold(const std::vector<double>& p, double SL, bool fdr);
    // The packed background rows: for every observation j the values of the
    // pushed columns and, with a single response, last the response, so that
    // the products of one new column with the whole background are one pass
    // over the observations.
    void sync_packed() const;
    // Forgets every cross-product (after a change of the response).
    void drop_cross() const;

    std::vector<double> _Y_store;            // the response (owned copy)
    std::deque<std::vector<double>> _X_own;  // the pushed columns (owned copies)
    std::uint64_t _next_id;
    std::uint64_t _design_gen;               // changes with every push, pop and response

    // Cross-product cache of the pushed columns (see sync_cross).
    mutable std::vector<std::uint64_t> _cross_id;
    mutable std::vector<std::vector<double>> _xx;
    mutable std::vector<double> _xy;
    // Packed background rows (see sync_packed), valid for _packed_gen.
    mutable std::vector<double> _packed;
    mutable std::size_t _packed_width;
    mutable std::uint64_t _packed_gen;
    mutable bool _packed_valid;
    // Work space of the fits, reused from call to call.
    mutable std::vector<Matrix> _work;       // indexed by the system size
    mutable std::vector<double> _xy_work;
    mutable std::vector<double> _acc;
};
