// Dense matrix helpers shared by every linear model of the program.
//
// MatFunc is a namespace of free functions on matrices held as vectors of
// vectors of doubles; it owns nothing and keeps no state a caller can see.
// By the program's convention a Matrix is a list of columns: the outer index
// is the column and every column holds one entry per observation, so design
// matrices are appended to tests and models column by column (transition
// matrices of the population kinds are held with the outer index as the
// starting state).  Lengths are read from the first inner vector; empty or
// mismatched inputs, and inner vectors of differing lengths, are refused with
// an exception (a constant character string), never read out of bounds.
// Outputs of the products and builders are resized by the functions and may
// be the same object as an input.  The generalised inverse `SVDInversion` is
// the one road to inverting a matrix: it returns the numerical rank, which
// callers use as degrees of freedom, so give it the program's absolute
// tolerance 1e-8 (a tolerance must be > 0); a matrix with a NaN or infinite
// entry is refused.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// A list of columns (outer index = column, inner index = observation).
using Matrix = std::vector<std::vector<double>>;

namespace MatFunc {

using Matrix = ::Matrix;

// ---------------------------------------------------------------- products

// Sum over i of a[i]*b[i], in increasing index order.
double vec_multiply(const std::vector<double>& a, const std::vector<double>& b);

// s[q] = sum over j < n of a[j]*b[q][j] for every q < w, each a plain sum
// from 0 in increasing j (bitwise vec_multiply's), taken up to eight side by
// side so that they do not wait on one another's additions.
void dots(const double* a, const double* const* b, std::size_t w, std::size_t n, double* s);

// b[i] becomes b[i]*a[i].
void com_pdct(const std::vector<double>& a, std::vector<double>& b);

// out becomes the element-wise product a[i]*b[i] (out may be a or b).
void com_pdct(const std::vector<double>& a, const std::vector<double>& b,
              std::vector<double>& out);

// Sum over i and j of v[j]*B[j][i]*v[i]; B must be square of v's size.
double At_B_A(const std::vector<double>& v, const Matrix& B);

// out[i][j] = sum over k of A[i][k]*A[j][k]: the p x p cross-product of the
// p columns of A (X'X for a design X held as columns).
void At_A(const Matrix& A, Matrix& out);

// out[i][j] = sum over k, l of A[i][k]*B[k][l]*A[j][l], p x p with
// p = A.size(); symmetric by construction (built from its lower triangle).
void At_B_A(const Matrix& A, const Matrix& B, Matrix& out);

// out[i] = sum over j of M[j][i]*v[j]: M*v for M held as columns, the row
// vector v times M for M held with the outer index as the row.
void vec_multiply_mat(const std::vector<double>& v, const Matrix& M,
                      std::vector<double>& out);

// The same formula as vec_multiply_mat, out[i] = sum over j of M[j][i]*v[j].
void mat_multiply_vec(const Matrix& M, const std::vector<double>& v,
                      std::vector<double>& out);

// Chained product of n x n matrices; read with the outer index as the row,
// out = Ms[0]*Ms[1]*...*Ms[m-1].  One matrix is copied unchanged.
void multi_multiply(const std::vector<Matrix>& Ms, Matrix& out);

// out becomes the n x n identity (empty for n <= 0).
void identity(Matrix& out, long n);

// ---------------------------------------------------------- design builders

// Interaction columns: out[i*A.size() + j] = B[i] * A[j] element-wise
// (columns of B outer, columns of A inner).
void inter_coeff(const Matrix& A, const Matrix& B, Matrix& out);

// Interaction of all matrices of the list, left to right (at least two).
void inter_coeff(const std::vector<Matrix>& list, Matrix& out);

// out[i] = v * M[i] element-wise: one effect column crossed with, for
// example, the environment indicator columns.
void inter_coeff(const std::vector<double>& v, const Matrix& M, Matrix& out);

// Indicator columns, one per distinct label in order of first appearance
// (labels compared byte-wise), 1 where observation i carries that label.
void coeff_mat(const std::vector<std::string>& labels, Matrix& out);

// ------------------------------------------------------- permutation lists

// count shuffled copies of v.  The random stream restarts from the seed
// -5251949 on every call, so equal inputs always give equal lists.
void ShuffleVec(const std::vector<long>& v, long count,
                std::vector<std::vector<long>>& out);
void ShuffleVec(const std::vector<double>& v, long count, Matrix& out);

// Sorts the pairs (a[i], b[i]) together into ascending order of a, ties by
// ascending b; equal pairs keep their order.  b must be at least as long as
// a; a shorter b throws.
template <typename List>
void sort_vec_pair(List& a, List& b);

// ---------------------------------------------------------- decompositions

// sqrt(a*a + b*b) without destructive overflow or underflow.
double pythag(double a, double b);

// Crout LU decomposition with implicit scaled partial pivoting, in place on
// the square matrix a (outer index = row).  pivots (resized to n) records the
// row swaps, d becomes +1 or -1 by their parity.  A row of zeros throws
// "Singular matrix in routine ludcmp"; a zero pivot found later becomes 1e-8.
void ludcmp(Matrix& a, std::vector<long>& pivots, double& d);

// Golub-Reinsch singular value decomposition of a (m rows of n entries,
// outer index = row): a becomes U, w (resized to n) the singular values, v
// (resized to n x n) the matrix V, with input = U*diag(w)*V'.  Negligibility
// uses the absolute tolerance tol (> 0).  The values are not sorted; one
// whose QR iteration ran out of its 30 sweeps stands as reached.
void SVDCMP(Matrix& a, std::vector<double>& w, Matrix& v, double tol);

// Replaces the square matrix A by its generalised inverse, keeping only the
// singular values whose absolute value exceeds tol, and returns their number
// (the rank) as a double.  The work buffers are kept between calls, so
// repeated inversions of one size allocate nothing.
double SVDInversion(Matrix& A, double tol);

// ----------------------------------------------------------------- printer

// Writes each inner vector of M on a line of its own, every value followed
// by one blank, in fixed notation with prec decimals.  An empty M throws
// "The matrix is empty! MatFunc::output".
void output(const Matrix& M, std::ostream& os, long prec);
void output(const std::vector<std::vector<long>>& M, std::ostream& os, long prec);

// ------------------------------------------------------------- templates

template <typename List>
void sort_vec_pair(List& a, List& b)
{
    if (b.size() < a.size())
        throw "The second list is shorter than the first! MatFunc::sort_vec_pair";
    const std::size_t n = a.size();
    for (std::size_t pass = 1; pass < n; ++pass) {
        for (std::size_t j = 0; j + pass < n; ++j) {
            if (a[j] > a[j + 1]) {
                auto ta = a[j];
                a[j] = a[j + 1];
                a[j + 1] = ta;
                auto tb = b[j];
                b[j] = b[j + 1];
                b[j + 1] = tb;
            } else if (a[j] == a[j + 1] && b[j] > b[j + 1]) {
                auto tb = b[j];
                b[j] = b[j + 1];
                b[j + 1] = tb;
            }
        }
    }
}

}  // namespace MatFunc
