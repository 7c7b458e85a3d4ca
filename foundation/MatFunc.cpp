#include "foundation/MatFunc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"

namespace MatFunc {

namespace {

// Seed every permutation list starts from, so permutation tests repeat.
constexpr long kShuffleSeed = -5251949;

// Sweeps the QR iteration of the singular value decomposition may spend on
// one singular value before the value reached is taken as it stands.
constexpr long kMaxSweeps = 30;

// Throws text when any inner vector of m differs in length from len.
void check_lengths(const Matrix& m, std::size_t len, const char* text)
{
    for (const auto& col : m)
        if (col.size() != len) throw text;
}

// Plane rotation of two distinct columns of len entries:
// (p, q) becomes (p*c + q*s, q*c - p*s) entry by entry.
inline void rotate(double* __restrict p, double* __restrict q, long len, double c, double s)
{
    for (long r = 0; r < len; ++r) {
        const double y = p[r];
        const double z = q[r];
        p[r] = y * c + z * s;
        q[r] = z * c - y * s;
    }
}

// One Householder step on the columns j0 .. j1-1 of a column-major block
// (column j at base + j*ld): for each column, s = the sum over k from k0 to
// k1-1 of x[k]*col[k], accumulated from 0 in increasing k, and then
// col[k] += factor(s)*y[k] for k from u0 to k1-1.  The columns are
// independent of each other and of x and y, so two are done per pass; every
// sum and update keeps its order, and the results are those of one column
// at a time.
template <typename Factor>
void reflect_columns(double* base, long ld, long j0, long j1, const double* x, const double* y,
                     long k0, long u0, long k1, Factor factor)
{
    long j = j0;
    for (; j + 2 <= j1; j += 2) {
        double* c0 = base + j * ld;
        double* c1 = c0 + ld;
        double s0 = 0.0, s1 = 0.0;
        for (long k = k0; k < k1; ++k) {
            s0 += x[k] * c0[k];
            s1 += x[k] * c1[k];
        }
        const double f0 = factor(s0);
        const double f1 = factor(s1);
        for (long k = u0; k < k1; ++k) {
            c0[k] += f0 * y[k];
            c1[k] += f1 * y[k];
        }
    }
    for (; j < j1; ++j) {
        double* c0 = base + j * ld;
        double s0 = 0.0;
        for (long k = k0; k < k1; ++k) s0 += x[k] * c0[k];
        const double f0 = factor(s0);
        for (long k = u0; k < k1; ++k) c0[k] += f0 * y[k];
    }
}

// The same step on the rows j0 .. j1-1 of a column-major block of leading
// dimension m: s = the sum over k from k0 to k1-1 of row[k]*x[k], then
// row[k] += s*y[k]; four neighbouring rows, adjacent in memory, per pass.
void reflect_rows(double* a, long m, long j0, long j1, const double* x, const double* y,
                  long k0, long k1)
{
    long j = j0;
    for (; j + 4 <= j1; j += 4) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (long k = k0; k < k1; ++k) {
            const double* r = a + k * m + j;
            const double xk = x[k];
            s0 += r[0] * xk;
            s1 += r[1] * xk;
            s2 += r[2] * xk;
            s3 += r[3] * xk;
        }
        for (long k = k0; k < k1; ++k) {
            double* r = a + k * m + j;
            const double yk = y[k];
            r[0] += s0 * yk;
            r[1] += s1 * yk;
            r[2] += s2 * yk;
            r[3] += s3 * yk;
        }
    }
    for (; j < j1; ++j) {
        double s0 = 0.0;
        for (long k = k0; k < k1; ++k) s0 += a[k * m + j] * x[k];
        for (long k = k0; k < k1; ++k) a[k * m + j] += s0 * y[k];
    }
}

// Golub-Reinsch singular value decomposition on flat column-major storage
// (entry (r, c) of a at a[c*m + r], of v at v[c*n + r]): a holds m rows of n
// entries and becomes U, w (n) the singular values, v (n x n) the matrix V;
// rv1 and row (n each) are work space.  Zero tests use FloatEqual,
// negligibility the absolute tolerance tol (> 0).  The arithmetic is that of
// the classical algorithm, operation by operation and in the same order; the
// layout only lets the plane rotations and Householder steps, which carry
// the cost, run over contiguous memory.
void svd_core(double* a, long m, long n, double* w, double* v, double* rv1, double* row,
              double tol)
{
    using CommFunc::FloatNotEqual;
    using CommFunc::Sign;
    auto A = [a, m](long r, long c) -> double& { return a[c * m + r]; };
    auto V = [v, n](long r, long c) -> double& { return v[c * n + r]; };

    long i, j, k, l = 0, nm = 0;
    double c, f, h, s, x, y, z;
    double g = 0.0, scale = 0.0;

    // Householder reduction to bidiagonal form.
    for (i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            for (k = i; k < m; ++k) scale += std::fabs(A(k, i));
            if (FloatNotEqual(scale, 0.0)) {
                for (k = i; k < m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                const double* col = &A(0, i);
                reflect_columns(a, m, l, n, col, col, i, i, m, [h](double t) { return t / h; });
                for (k = i; k < m; ++k) A(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (k = l; k < n; ++k) scale += std::fabs(A(i, k));
            if (FloatNotEqual(scale, 0.0)) {
                for (k = l; k < n; ++k) {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                f = A(i, l);
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, l) = f - g;
                for (k = l; k < n; ++k) rv1[k] = A(i, k) / h;
                for (k = l; k < n; ++k) row[k] = A(i, k);
                reflect_rows(a, m, l, m, row, rv1, l, n);
                for (k = l; k < n; ++k) A(i, k) *= scale;
            }
        }
    }

    // Accumulation of the right-hand transformations into V.
    for (i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            // g is the superdiagonal value of column i+1; it is zero for rows
            // beyond the last one of a, which therefore are never read.
            if (i < m && FloatNotEqual(g, 0.0)) {
                for (j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
                for (k = l; k < n; ++k) row[k] = A(i, k);
                reflect_columns(v, n, l, n, row, &V(0, i), l, l, n, [](double t) { return t; });
            }
            for (j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations into U.
    for (i = (m < n ? m : n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (j = l; j < n; ++j) A(i, j) = 0.0;
        if (FloatNotEqual(g, 0.0)) {
            g = 1.0 / g;
            const double* col = &A(0, i);
            const double aii = A(i, i);
            reflect_columns(a, m, l, n, col, col, l, i, m,
                            [aii, g](double t) { return (t / aii) * g; });
            for (j = i; j < m; ++j) A(j, i) *= g;
        } else {
            for (j = i; j < m; ++j) A(j, i) = 0.0;
        }
        A(i, i) += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    for (k = n - 1; k >= 0; --k) {
        for (long its = 1; its <= kMaxSweeps; ++its) {
            bool cancel = true;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // rv1[0] is always zero, so the search ends at l = 0.
                if (l == 0 || std::fabs(rv1[l]) < tol) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) < tol) break;
            }
            if (cancel) {
                c = 0.0;
                s = 1.0;
                for (i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) < tol) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    rotate(&A(0, nm), &A(0, i), m, c, s);
                }
            }
            z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (j = 0; j < n; ++j) V(j, k) = -V(j, k);
                }
                break;
            }
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            c = s = 1.0;
            for (j = l; j <= nm; ++j) {
                i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotate(&V(0, j), &V(0, i), n, c, s);
                z = pythag(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotate(&A(0, j), &A(0, i), m, c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

void check_tolerance(double tol)
{
    if (!(tol > 0.0)) throw "The tolerance must be positive! MatFunc::SVDCMP";
}

// Work buffers of the decompositions, kept between calls so that the
// inversions of the genome scans allocate nothing once they have seen their
// matrix size; one set per thread, since the permutation tests invert
// their blocks on worker threads.
struct SvdBuffers {
    std::vector<double> u, v, w, rv1, row;
    std::vector<long> kept;
};

SvdBuffers& svd_buffers()
{
    thread_local SvdBuffers buffers;
    return buffers;
}

template <typename T, typename Out>
void shuffle_copies(const std::vector<T>& v, long count, Out& out)
{
    out.clear();
    if (v.empty())
        throw "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    long seed = kShuffleSeed;
    const long n = static_cast<long>(v.size());
    // Each copy's deviates drawn at once: the values of one ran1 call each.
    std::vector<double> draws(static_cast<std::size_t>(n));
    if (count > 0) out.reserve(static_cast<std::size_t>(count));
    for (long c = 0; c < count; ++c) {
        out.push_back(v);
        if (n <= 1) continue;
        auto& copy = out.back();
        StatFunc::ran1_fill(seed, draws.data(), draws.size());
        for (long j = 0; j < n; ++j) {
            const double u = draws[static_cast<std::size_t>(j)];
            long k = static_cast<long>(static_cast<double>(n) * u);
            if (k >= n) k = n - 1;  // u < 1 always; kept as a bound guard
            std::swap(copy[j], copy[k]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- products

double vec_multiply(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty()) throw "Empty vector! MatFunc::vec_multiply";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::vec_multiply";
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

namespace {

template <std::size_t W>
inline void dots_side_by_side(const double* a, const double* const* b, std::size_t n, double* s)
{
    double acc[W];
    const double* c[W];
    for (std::size_t q = 0; q < W; ++q) {
        acc[q] = 0.0;
        c[q] = b[q];
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double x = a[j];
#pragma GCC unroll 8
        for (std::size_t q = 0; q < W; ++q) acc[q] += x * c[q][j];
    }
    for (std::size_t q = 0; q < W; ++q) s[q] = acc[q];
}

}  // namespace

void dots(const double* a, const double* const* b, std::size_t w, std::size_t n, double* s)
{
    for (std::size_t q0 = 0; q0 < w; q0 += 8) {
        const double* const* bq = b + q0;
        double* sq = s + q0;
        switch (std::min<std::size_t>(8, w - q0)) {
        case 8: dots_side_by_side<8>(a, bq, n, sq); break;
        case 7: dots_side_by_side<7>(a, bq, n, sq); break;
        case 6: dots_side_by_side<6>(a, bq, n, sq); break;
        case 5: dots_side_by_side<5>(a, bq, n, sq); break;
        case 4: dots_side_by_side<4>(a, bq, n, sq); break;
        case 3: dots_side_by_side<3>(a, bq, n, sq); break;
        case 2: dots_side_by_side<2>(a, bq, n, sq); break;
        default: dots_side_by_side<1>(a, bq, n, sq); break;
        }
    }
}

void com_pdct(const std::vector<double>& a, std::vector<double>& b)
{
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = b[i] * a[i];
}

void com_pdct(const std::vector<double>& a, const std::vector<double>& b,
              std::vector<double>& out)
{
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
    const std::size_t n = a.size();
    out.resize(n);  // resize, not clear: out may be a or b
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

double At_B_A(const std::vector<double>& v, const Matrix& B)
{
    if (B.empty()) throw "Empty matrix! MatFunc::At_B_A";
    const std::size_t n = B.size();
    if (B[0].size() != n) throw "B is not square matrix! MatFunc::At_B_A";
    if (v.size() != n) throw "The size of matrix and vector mismatch! MatFunc::At_B_A";
    check_lengths(B, n, "B is not square matrix! MatFunc::At_B_A");
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double inner = 0.0;
        for (std::size_t j = 0; j < n; ++j) inner += v[j] * B[j][i];
        total += inner * v[i];
    }
    return total;
}

void At_A(const Matrix& A, Matrix& out)
{
    if (A.empty()) throw "The column number of A matrix is zero! MatFunc::At_A";
    const std::size_t n = A[0].size();
    if (n == 0) throw "The row number of A matrix is zero! MatFunc::At_A";
    check_lengths(A, n, "The columns of A matrix differ in length! MatFunc::At_A");
    if (&out == &A) {
        Matrix result;
        At_A(A, result);
        out.swap(result);
        return;
    }
    const std::size_t p = A.size();
    out.resize(p);
    for (auto& row : out) row.assign(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        const double* ai = A[i].data();
        std::size_t j = i;
        // Four dot products at a time, each summed in increasing k from 0,
        // so the results equal those of one product at a time.
        for (; j + 4 <= p; j += 4) {
            const double* b0 = A[j].data();
            const double* b1 = A[j + 1].data();
            const double* b2 = A[j + 2].data();
            const double* b3 = A[j + 3].data();
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double x = ai[k];
                s0 += x * b0[k];
                s1 += x * b1[k];
                s2 += x * b2[k];
                s3 += x * b3[k];
            }
            out[i][j] = s0;
            out[j][i] = s0;
            out[i][j + 1] = s1;
            out[j + 1][i] = s1;
            out[i][j + 2] = s2;
            out[j + 2][i] = s2;
            out[i][j + 3] = s3;
            out[j + 3][i] = s3;
        }
        for (; j < p; ++j) {
            const double* b = A[j].data();
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) s += ai[k] * b[k];
            out[i][j] = s;
            out[j][i] = s;
        }
    }
}

void At_B_A(const Matrix& A, const Matrix& B, Matrix& out)
{
    if (A.empty() || B.empty()) throw "Empty matrix! MatFunc::At_B_A";
    const std::size_t n = B.size();
    if (B[0].size() != n) throw "B is not square matrix! MatFunc::At_B_A";
    if (A[0].size() != n) throw "The size of the two matrix mismatch! MatFunc::At_B_A";
    check_lengths(B, n, "B is not square matrix! MatFunc::At_B_A");
    check_lengths(A, n, "The size of the two matrix mismatch! MatFunc::At_B_A");
    const std::size_t p = A.size();

    // T[k][j] = sum over l of B[k][l]*A[j][l]
    Matrix T(n, std::vector<double>(p, 0.0));
    for (std::size_t k = 0; k < n; ++k) {
        const std::vector<double>& bk = B[k];
        for (std::size_t j = 0; j < p; ++j) {
            const std::vector<double>& aj = A[j];
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += bk[l] * aj[l];
            T[k][j] = s;
        }
    }

    Matrix result(p, std::vector<double>(p, 0.0));
    for (std::size_t i = 0; i < p; ++i) {
        const std::vector<double>& ai = A[i];
        for (std::size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) s += ai[k] * T[k][j];
            result[i][j] = s;
            result[j][i] = s;
        }
    }
    out.swap(result);  // built aside: out may be A or B
}

namespace {

void matrix_times_vector(const std::vector<double>& v, const Matrix& M, std::vector<double>& out,
                         const char* empty_text, const char* size_text, const char* illegal_text)
{
    if (M.empty() || v.empty()) throw empty_text;
    if (M.size() != v.size()) throw size_text;
    const std::size_t len = M[0].size();
    if (len == 0) throw illegal_text;
    check_lengths(M, len, illegal_text);
    if (&out == &v) {
        std::vector<double> result;
        matrix_times_vector(v, M, result, empty_text, size_text, illegal_text);
        out.swap(result);
        return;
    }
    out.assign(len, 0.0);
    // Column by column: every out[i] still sums M[j][i]*v[j] in increasing j.
    for (std::size_t j = 0; j < M.size(); ++j) {
        const double vj = v[j];
        const double* mj = M[j].data();
        for (std::size_t i = 0; i < len; ++i) out[i] += mj[i] * vj;
    }
}

}  // namespace

void vec_multiply_mat(const std::vector<double>& v, const Matrix& M, std::vector<double>& out)
{
    matrix_times_vector(v, M, out, "Empty matrix or vector! MatFunc::vec_multiply_mat",
                        "Matrix and vector size mismath! MatFunc::vec_multiply_mat",
                        "Illegal matrix! MatFunc::vec_multiply_mat");
}

void mat_multiply_vec(const Matrix& M, const std::vector<double>& v, std::vector<double>& out)
{
    matrix_times_vector(v, M, out, "Empty matrix or vector! MatFunc::mat_multiply_vec",
                        "Matrix and vector size mismath! MatFunc::mat_multiply_vec",
                        "Illegal matrix! MatFunc::mat_multiply_vec");
}

void multi_multiply(const std::vector<Matrix>& Ms, Matrix& out)
{
    if (Ms.empty()) throw "Empty matrix! mat_funcion::multi_multiply!";
    if (Ms[0].empty()) throw "Empty matrix! mat_funcion::multi_multiply";
    const std::size_t n = Ms[0].size();
    if (Ms[0][0].size() != n) throw "Not square matrix! mat_funcion::multi_multiply";
    check_lengths(Ms[0], n, "Not square matrix! mat_funcion::multi_multiply");
    for (const auto& m : Ms) {
        if (&m == &out) {  // out is one of the factors: work on copies
            const std::vector<Matrix> copies(Ms);
            multi_multiply(copies, out);
            return;
        }
    }
    if (Ms.size() == 1) {
        out = Ms[0];
        return;
    }
    Matrix prev = Ms[0];
    for (std::size_t e = 1; e < Ms.size(); ++e) {
        out.resize(n);
        for (auto& row : out) row.assign(n, 0.0);
        const Matrix& next = Ms[e];
        if (next.size() != n) throw "Matrices size not equal! mat_funcion::multi_multiply";
        // Every row of the factor is read for every row of out, so all are
        // checked before any is used.
        check_lengths(next, n, "Not square matrix! mat_funcion::multi_multiply");
        for (std::size_t i = 0; i < n; ++i) {
            double* oi = out[i].data();
            // k outer, j inner: each out[i][j] still sums over k in
            // increasing order from 0.
            for (std::size_t k = 0; k < n; ++k) {
                const double pik = prev[i][k];
                const double* nk = next[k].data();
                for (std::size_t j = 0; j < n; ++j) oi[j] += pik * nk[j];
            }
        }
        if (e + 1 < Ms.size()) prev = out;
    }
}

void identity(Matrix& out, long n)
{
    out.clear();
    if (n <= 0) return;
    out.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (long i = 0; i < n; ++i) out[i][i] = 1.0;
}

// ---------------------------------------------------------- design builders

void inter_coeff(const Matrix& A, const Matrix& B, Matrix& out)
{
    if (A.empty() || B.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (A[0].size() != B[0].size()) throw "The two matrices mismatch! MatFunc::coeff_interaction";
    if (&out == &A || &out == &B) {
        Matrix result;
        inter_coeff(A, B, result);
        out.swap(result);
        return;
    }
    const std::size_t na = A.size();
    out.resize(na * B.size());
    for (std::size_t i = 0; i < B.size(); ++i)
        for (std::size_t j = 0; j < na; ++j) com_pdct(B[i], A[j], out[i * na + j]);
}

void inter_coeff(const std::vector<Matrix>& list, Matrix& out)
{
    if (list.size() < 2) throw "Can not use this function when there are less than 2 matrices!";
    Matrix temp = list[0];
    Matrix result;
    for (std::size_t k = 1; k < list.size(); ++k) {
        inter_coeff(temp, list[k], result);
        temp = result;
    }
    out.swap(result);
}

void inter_coeff(const std::vector<double>& v, const Matrix& M, Matrix& out)
{
    if (M.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (v.size() != M[0].size())
        throw "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction";
    if (&out == &M) {
        Matrix result;
        inter_coeff(v, M, result);
        out.swap(result);
        return;
    }
    out.resize(M.size());
    for (std::size_t i = 0; i < M.size(); ++i) com_pdct(v, M[i], out[i]);
}

void coeff_mat(const std::vector<std::string>& labels, Matrix& out)
{
    if (labels.empty()) throw "Empty vector! MatFunc::coeff_X";
    const std::size_t n = labels.size();
    std::unordered_map<std::string, std::size_t> column_of;
    std::vector<std::size_t> column(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto it = column_of.emplace(labels[i], column_of.size()).first;
        column[i] = it->second;
    }
    out.resize(column_of.size());
    for (auto& col : out) col.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) out[column[i]][i] = 1.0;
}

// ------------------------------------------------------- permutation lists

void ShuffleVec(const std::vector<long>& v, long count, std::vector<std::vector<long>>& out)
{
    shuffle_copies(v, count, out);
}

void ShuffleVec(const std::vector<double>& v, long count, Matrix& out)
{
    shuffle_copies(v, count, out);
}

// ---------------------------------------------------------- decompositions

double pythag(double a, double b)
{
    const double x = std::fabs(a);
    const double y = std::fabs(b);
    if (x > y) {
        const double t = y / x;
        return x * std::sqrt(1.0 + t * t);
    }
    if (CommFunc::FloatEqual(y, 0.0)) return 0.0;
    const double t = x / y;
    return y * std::sqrt(1.0 + t * t);
}

void ludcmp(Matrix& a, std::vector<long>& pivots, double& d)
{
    const std::size_t n = a.size();
    check_lengths(a, n, "Not square matrix! MatFunc::ludcmp");
    std::vector<double> scale(n);
    d = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double t = std::fabs(a[i][j]);
            if (t > big) big = t;
        }
        if (CommFunc::FloatEqual(big, 0.0)) throw "Singular matrix in routine ludcmp";
        scale[i] = 1.0 / big;
    }
    pivots.assign(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        std::size_t imax = j;  // stays j when no row qualifies (entries not numbers)
        for (std::size_t i = j; i < n; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = scale[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (imax != j) {
            a[imax].swap(a[j]);
            d = -d;
            scale[imax] = scale[j];
        }
        pivots[j] = static_cast<long>(imax);
        if (CommFunc::FloatEqual(a[j][j], 0.0)) a[j][j] = 1e-8;
        if (j + 1 != n)
            for (std::size_t i = j + 1; i < n; ++i) a[i][j] /= a[j][j];
    }
}

void SVDCMP(Matrix& a, std::vector<double>& w, Matrix& v, double tol)
{
    if (a.empty()) throw "Can not SVD this matrix! nr_function::svdcmp";
    const std::size_t m = a.size();
    const std::size_t n = a[0].size();
    check_lengths(a, n, "Can not SVD this matrix! nr_function::svdcmp");
    check_tolerance(tol);

    SvdBuffers& buf = svd_buffers();
    buf.u.resize(m * n);
    buf.v.assign(n * n, 0.0);
    buf.w.assign(n, 0.0);
    buf.rv1.assign(n, 0.0);
    buf.row.assign(n, 0.0);
    for (std::size_t r = 0; r < m; ++r)
        for (std::size_t c = 0; c < n; ++c) buf.u[c * m + r] = a[r][c];

    svd_core(buf.u.data(), static_cast<long>(m), static_cast<long>(n), buf.w.data(),
             buf.v.data(), buf.rv1.data(), buf.row.data(), tol);

    for (std::size_t r = 0; r < m; ++r)
        for (std::size_t c = 0; c < n; ++c) a[r][c] = buf.u[c * m + r];
    w.assign(buf.w.begin(), buf.w.end());
    v.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        v[r].resize(n);
        for (std::size_t c = 0; c < n; ++c) v[r][c] = buf.v[c * n + r];
    }
}

double SVDInversion(Matrix& A, double tol)
{
    const std::size_t n = A.size();
    if (n == 0 || A[0].size() != n) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    check_lengths(A, n, "Can not inverse this matrix! mat_function::inverse_svdcmp");
    // A number that is not finite would leave the decomposition with
    // meaningless values and a meaningless rank.
    for (const auto& row : A)
        for (double x : row)
            if (!std::isfinite(x))
                throw "Can not inverse a matrix with an entry that is not a finite number! "
                      "mat_function::inverse_svdcmp";
    check_tolerance(tol);

    SvdBuffers& buf = svd_buffers();
    buf.u.resize(n * n);
    buf.v.assign(n * n, 0.0);
    buf.w.assign(n, 0.0);
    buf.rv1.assign(n, 0.0);
    buf.row.assign(n, 0.0);
    buf.kept.clear();
    buf.kept.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) buf.u[c * n + r] = A[r][c];

    const long ln = static_cast<long>(n);
    svd_core(buf.u.data(), ln, ln, buf.w.data(), buf.v.data(), buf.rv1.data(), buf.row.data(),
             tol);

    for (std::size_t j = 0; j < n; ++j)
        if (std::fabs(buf.w[j]) > tol) buf.kept.push_back(static_cast<long>(j));

    // A[p][i] = sum over kept j, in increasing j from 0, of V[p][j]*U[i][j]/w[j];
    // with U and V held by columns the innermost loop runs over contiguous i.
    const double* V = buf.v.data();
    const double* U = buf.u.data();
    const double* w = buf.w.data();
    for (std::size_t p = 0; p < n; ++p) {
        double* row = A[p].data();
        for (std::size_t i = 0; i < n; ++i) row[i] = 0.0;
        for (long j : buf.kept) {
            const double vpj = V[static_cast<std::size_t>(j) * n + p];
            const double wj = w[j];
            const double* uj = U + static_cast<std::size_t>(j) * n;
            for (std::size_t i = 0; i < n; ++i) row[i] += (vpj * uj[i]) / wj;
        }
    }
    return static_cast<double>(buf.kept.size());
}

}  // namespace MatFunc

namespace MatFunc {

namespace {

template <typename List>
void print_lines(const List& M, std::ostream& os, long prec)
{
    if (M.empty()) throw "The matrix is empty! MatFunc::output";
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(prec);
    for (const auto& line : M) {
        for (const auto& v : line) os << v << ' ';
        os << '\n';
    }
}

}  // namespace

void output(const Matrix& M, std::ostream& os, long prec) { print_lines(M, os, prec); }

void output(const std::vector<std::vector<long>>& M, std::ostream& os, long prec)
{
    print_lines(M, os, prec);
}

}  // namespace MatFunc
