// The linear mixed model engine: y = X b + U_0 e_0 + ... + U_{r-1} e_{r-1} + e
// fitted to the n observations of one trait, with variance components by
// MINQUE(0), MINQUE(1), MINQUE with given priors, MIVQUE, REML (iterated
// MINQUE) or EM, fixed effects by OLS or GLS, random effects by BLUP, LUP or
// AUP, and standard errors and P values by a single-site Gibbs sampler or a
// delete-a-group jackknife.  One model is created per trait and fit (with
// new, deleted through the virtual destructor) by a mapping model or a marker
// test; it copies every response and design it is given and owns nothing
// outside itself, so a caller may change or free its own vectors at once.
// It may not be given an empty response, fewer than two observations, values
// that are not finite numbers, or design columns whose length differs from
// the number of observations: each of these throws.  The residual counts as
// the last random component (identity design, never stored in _U), so a
// model with r random components has r + 1 variance components.  Each model
// draws its Gibbs deviates from its own stream _seed, started at -5251949, so
// a fit repeats exactly from run to run.  The random design is low rank next
// to the observations: V = var_e I + U D U', V^-1 (Woodbury identity) and the
// projection Q are held through the design's columns and matrices of the
// size of U'U (LowRankVariance), never as n x n matrices, so memory grows
// linearly in n.
#pragma once

#include <iosfwd>
#include <vector>

#include "foundation/MatFunc.h"
#include "mixed_model/LowRankVariance.h"

class mixed_model {
public:
    mixed_model();
    virtual ~mixed_model();

    // Stores the method codes unchanged: variance components 0 MINQUE(0),
    // 1 MINQUE(1), 2 REML, 3 EM, 5 MIVQUE; fixed effects 0 OLS, other GLS;
    // random effects 0 BLUP, 1 LUP, 2 AUP.  Unknown codes fail when used.
    void set_method(long var, long fix, long rand);

    // ------------------------------------------------------------ loading
    // The observations, first, on a fresh model.
    void import_data(const std::vector<double>& y);
    // Appends every column of X as a fixed effect.
    void push_back_X(const Matrix& X);
    // Appends one fixed column.
    void push_back_X(const std::vector<double>& col);
    // Appends one random component made of all columns of Ui.
    void push_back_U(const Matrix& Ui);
    // Removes the last `size` fixed columns / random components.
    void pop_back_X(long size);
    void pop_back_U(long size);
    // Removes observation `index` (0-based) from the response and every
    // design column.
    void RemoveOneObs(long index);
    // Rebuilds the sparse copy (_U_v, _U_p, _U_r) of the random design.
    void sparse_mat();

    // ----------------------------------------------------------- results
    // The estimate of the first fixed column (the population mean).
    double Miu() const;
    // The residual variance.
    double Ve() const;
    // Fixed effect counted from the last column pushed (pos 0 = last).
    void b(double& est, double& se, double& p, long pos) const;
    void b(std::vector<double>& est) const;
    void b(std::vector<double>& est, std::vector<double>& p) const;
    // Random component counted from the last one pushed (pos 1 = last); the
    // three lists are replaced.
    void e(std::vector<double>& est, std::vector<double>& se, std::vector<double>& p,
           long pos) const;
    // Predictions of component r counted from the first pushed (0-based);
    // r = number of random components gives the residual predictions.
    void e(long r, std::vector<double>& est) const;
    void e(Matrix& est) const;
    void e(Matrix& est, Matrix& p) const;
    void var_cmp(std::vector<double>& v) const;
    void var_cmp(std::vector<double>& v, std::vector<double>& p) const;
    // After a fit to (y - centre) / scale: puts the results in the unit of
    // y.  Every fixed effect, random prediction and their standard errors
    // times scale, the first mean_columns fixed effects (the mean levels,
    // whose columns add up to one in every observation) plus centre, the
    // variance components and their standard errors times scale squared; t
    // and P values stay.  The observations and the working fields stay as
    // they were fitted.  Returns false when an effect, prediction or
    // standard error is then beyond the range of a double.
    bool rescale(double centre, double scale, long mean_columns);

    // ---------------------------------------------------------- printers
    void output(std::ostream& os) const;
    // Variance component counted from the residual (pos 0 = residual).
    void output_var_comp(std::ostream& os, long pos, long prec, long width,
                         bool with_se) const;
    void output_b(std::ostream& os, long pos, long prec, long width, bool with_se,
                  bool with_t) const;
    void output_e(std::ostream& os, long pos, long prec, long width, bool with_se) const;
    // ln |det V^-1| of the current V^-1, from its factorisation.
    double calcu_lnV();

    // ------------------------------------------------ variance components
    // Runs the method of the variance code.
    void var_est();
    void MINQUE_0();
    void MINQUE_1();
    void MINQUE_alpha(const std::vector<double>& alpha);
    void MIVQUE();
    void REML();
    void EM();
    // V := var[r] I + sum_k var[k] U_k U_k' from the dense design, as an
    // n x n matrix for a caller that wants it whole (the model never does).
    void calcu_V(Matrix& V, const std::vector<double>& var) const;
    // Keeps V of the estimated components as the V last built (for
    // contrast), without forming it.
    void calcu_V();

    // ---------------------------------------------- fixed and random effects
    void fixed_eff_est(bool with_se);
    void GLS(bool with_se);
    void OLS(bool with_se);
    void random_eff_pre();
    void BLUP();
    void LUP();
    void AUP();
    // -(y - X b)' V^-1 (y - X b) + ln |det V^-1| after a full estimation.
    double calcu_L();
    // The contrast c'y of the observations with its standard error under
    // the last V built; returns the two-sided P value.
    double contrast(const std::vector<double>& c, double& est, double& se, double& p);
    // Removes, one at a time, the observations whose studentised residual
    // is significant at the false-discovery level.
    void OutlierAnalysis(double level);

    // ---------------------------------------------------------- inference
    // Gibbs sampling over all fixed and random effects: n_s burn-in sweeps,
    // then 10 n_s sweeps of which every tenth is kept.  An estimate is the
    // mean of its kept conditional means; its standard error is the
    // posterior standard deviation, the square root of the mean of its kept
    // conditional variances plus the variance of its kept conditional means.
    void MCMC(bool estimate_var, long n_s);
    // Delete-a-group jackknife over blocks of `group` consecutive
    // observations.
    void jknf_test(bool var, bool fix, bool rand, long group);
    // cols := the m columns of W = [X | U] (pointers into this model, valid
    // until its design next changes), WtW := W'W; returns m.
    long CalcuWtW(std::vector<const std::vector<double>*>& cols, Matrix& WtW) const;
    // w[j] := w0[j] + var[r] / var[k] for every random column j of component
    // k; fixed columns are left as they are.
    void update_wii(std::vector<double>& w, const std::vector<double>& w0,
                    const std::vector<double>& var) const;
    // Gaussian kernel density estimate at x with bandwidth h over the first
    // count values of data, and its integral by the trapezoid refinement
    // (levels 1, 2, 3, ... called in order) and by Simpson's rule.
    double kernel_func(double x, long count, const std::vector<double>& data,
                       double h) const;
    double trapzd(double a, double b, long level, long count,
                  const std::vector<double>& data, double h);
    double qsimp(double a, double b, long count, const std::vector<double>& data, double h);

protected:
    // Building blocks of the estimators; they work on the fields below and
    // expect the order in which the estimators call them.
    void init_Vi();
    void init_Vi(const std::vector<double>& alpha);
    void morrision_Vi(const std::vector<double>& alpha);
    void Xt_Vi_X_inverse();
    // Q := V^-1 - V^-1 X (X' V^-1 X)^- X' V^-1 of the current V^-1, held
    // as that V^-1, T = V^-1 X and G = (X' V^-1 X)^- (with at most one
    // fixed column X is the column of ones).
    void calcu_Q();
    // QU := the vectors Q u for the columns of component k starting at col
    // (col advances past them); for the residual Q itself as n vectors of
    // n, for small models only (the estimators never ask for it).
    void calcu_Q_U(Matrix& QU, long k, long& col);
    // _Ut_Q_Y[k] := QU' y, _q[k] := its sum of squares.
    void calcu_q(const Matrix& QU, long k);
    void HR_equation();
    // out := U_k' M U_k for an n x n matrix M.
    void Ut_M_U(const Matrix& M, Matrix& out, long k, long col) const;
    // out := Q b for the n values at b (out may not be b).
    void Q_times(const double* b, double* out) const;
    // diag := the n diagonal entries of Q.
    void Q_diag(std::vector<double>& diag) const;
    // tr(Q Q) from traces of matrices of the fixed design's size.
    double Q_trace_square() const;

    // Observations and design.
    long _n;
    std::vector<double> _Y;
    Matrix _X;
    long _X_c;
    Matrix _U;
    long _U_c;
    Matrix _U_v;
    std::vector<std::vector<long>> _U_p;
    std::vector<long> _U_r;
    std::vector<long> _Uu_c;
    long _r;

    // Method codes.
    long _var_est_mtd;
    long _fix_est_mtd;
    long _rand_est_mtd;

    // Results.
    std::vector<double> _var_comp;
    std::vector<double> _var_comp_se;
    std::vector<double> _var_comp_p;
    std::vector<double> _b;
    std::vector<double> _b_se;
    std::vector<double> _b_t;
    std::vector<double> _b_p;
    Matrix _e;
    Matrix _e_se;
    Matrix _e_p;

    // Working storage, kept between calls.
    std::vector<double> _alpha;
    LowRankVariance _Vi;      // V^-1 as last built
    LowRankVariance _V;       // V as last built by calcu_V or OLS
    Matrix _ViX;              // n rows of V^-1 X
    Matrix _XtViX_inv;
    // Q as last built by calcu_Q: its V^-1, T (columns of n values one after
    // the other, _Q_p of them) and G (_Q_p x _Q_p); _Q_n is the number of
    // observations it was built for, 0 before the first.
    LowRankVariance _Q_Vi;
    std::vector<double> _Q_T;
    Matrix _Q_G;
    long _Q_p;
    long _Q_n;
    Matrix _Ut_Q_Y;
    std::vector<double> _q;
    Matrix _S;

    // The model's own random stream for the Gibbs sampler.
    long _seed;

private:
    // The scale of the variance floor: |y_0|, or, when the first
    // observation is zero, the first observation that is not, or 1 when
    // every observation is zero.
    double floor_scale() const;
    // Replaces the components below the floor bound by the floor value.
    void floor_var_comp();
    // Q u for the columns of component k < r into _wk_QU (col advances).
    const Matrix& Q_U_ref(long k, long& col);
    // The residual's part of the MINQUE vectors: _Ut_Q_Y[r] := Q y and
    // _q[r] := y' Q Q y.
    void residual_q();
    // V := var[r] I + sum_k var[k] U_k U_k' for the n observations, built
    // into out from the sparse copy of the random design.
    void build_V(LowRankVariance& out, const std::vector<double>& var) const;
    // Throws unless a response has been imported.
    void check_loaded(const char* text) const;
    // Two-sided P value of Student's t with df degrees of freedom; 1 when
    // there is no degree of freedom left.
    static double two_sided_p(double df, double t);
    // The report of an estimate with its standard error: an estimate of 0
    // gets se 0, t 0 and P 1; otherwise t = |est / se|, or 103.56 when the
    // standard error is 0, with its two-sided P on df degrees of freedom.
    static void zero_rule(double est, double& se, double& t, double& p, double df);

    // Scratch buffers of the hot loops, reused between calls.
    Matrix _wk_QU;
    std::vector<double> _wk_ViXt;
    double _trapzd_s;
};
