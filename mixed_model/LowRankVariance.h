// The variance matrix V = s I + U D U' of the n observations of a mixed
// model and its inverse, held without any n x n matrix.  U holds the columns
// of every random component (a few next to n), D the variance of each column
// (its component's) and s the residual variance.  The inverse comes from the
// Woodbury identity
//     V^-1 = (I - U H U') / s,   H = D^1/2 C^-1 D^1/2,   C = s I + D^1/2 U'U D^1/2,
// so memory and work grow with n times the number of columns: products with
// V and V^-1, the diagonal, trace and trace of the square of V^-1 and
// ln |det V^-1| all come from the columns, H and C (whose traces and
// determinant are kept from its factorisation).
// C has every eigenvalue at or above s, so it is factored by Cholesky (the
// generalised inverse's absolute tolerance would cut directions of a small
// residual variance).  mixed_model builds one object for each V^-1 and V it
// needs.  An object keeps its own copy of the non-zero values of the columns
// it was built from, so it stays the matrix it was built as when the model's
// design changes later; it may be copied freely.  Columns with variance 0 or
// without values add nothing and are left out.  Build refuses a residual
// variance that is not a finite positive number, a column variance that is
// negative or not finite, and columns whose rows are outside 0 .. n - 1.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/MatFunc.h"

class LowRankVariance {
public:
    // Holds nothing: Size() is 0 until Build.
    LowRankVariance();

    // V := s I + sum_j d[j] u_j u_j' for the n observations, where column j
    // has the non-zero values vals[j] in the rows rows[j] (increasing).
    void Build(long n, double s, const Matrix& vals, const std::vector<std::vector<long>>& rows,
               const std::vector<double>& d);
    // V := s I (no column).
    void Build(long n, double s);

    // The number of observations; 0 before Build.
    long Size() const { return _n; }
    // The number of columns kept (variance above 0, at least one value).
    long Columns() const { return static_cast<long>(_d.size()); }

    // out := V^-1 b for the n values at b; out may be b.  Without columns
    // every entry is b_i times 1 / s.
    void Apply(const double* b, double* out) const;
    // out := V b; out may be b.
    void ApplyV(const double* b, double* out) const;
    // b' V b.
    double QuadV(const double* b) const;
    // diag := the n diagonal entries of V^-1.
    void Diagonal(std::vector<double>& diag) const;
    // tr V^-1 = (n - c) / s + tr C^-1 with c the columns kept.
    double Trace() const;
    // tr V^-2 = (n - c) / s^2 + tr C^-2.
    double TraceSquare() const;
    // tr(U D U' V^-1) = tr(I - s V^-1) = tr(C^-1 D^1/2 U'U D^1/2), without
    // the cancellation of n - s tr V^-1.
    double RandomTrace() const;
    // ln |det V^-1| = -((n - c) ln s + ln det C).
    double LnDet() const;

private:
    // t := U' b (one entry per column kept).
    void design_t(const double* b, std::vector<double>& t) const;

    long _n;
    double _s;
    double _inv_s;
    // The columns kept: values and rows of column a at [_start[a], _start[a + 1]).
    std::vector<std::size_t> _start;
    std::vector<double> _val;
    std::vector<long> _row;
    std::vector<double> _d;
    // H (c x c, row-major) and what the traces and the determinant need of
    // C^-1 and C: tr C^-1, tr C^-2, tr(C^-1 D^1/2 U'U D^1/2), ln det C.
    std::vector<double> _H;
    double _tr_Ci;
    double _tr_Ci2;
    double _tr_CiK;
    double _ln_det_C;
};
