// The low-rank variance matrix s I + U D U' and its Woodbury inverse,
// checked against the same matrices formed in full and inverted by
// Gauss-Jordan elimination.
#include "mixed_model/LowRankVariance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MatFunc.h"

namespace {

using Vec = std::vector<double>;

// Returns the text of a thrown C string or std::string and an empty string when nothing is thrown,
// so a missing refusal shows up as a mismatch with the expected text. An exception of another type
// passes through and fails the test.
std::string thrown_text(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (const std::string& text) {
        return text;
    }
    return "";
}

// The inverse by Gauss-Jordan elimination with partial pivoting in extended
// precision, so that it stays the more accurate one where V is
// ill-conditioned (a small residual variance).
Matrix inverse(const Matrix& M)
{
    using LVec = std::vector<long double>;
    const size_t n = M.size();
    std::vector<LVec> A(n, LVec(n)), I(n, LVec(n, 0.0L));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) A[i][j] = M[i][j];
        I[i][i] = 1.0L;
    }
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        std::swap(I[c], I[piv]);
        // The pivot is copied first because the loop overwrites A[c][c] at k = c; dividing by the
        // element itself would leave the later columns unscaled.
        const long double d = A[c][c];
        for (size_t k = 0; k < n; ++k) {
            A[c][k] /= d;
            I[c][k] /= d;
        }
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            // The factor is copied for the same reason as the pivot: A[r][c] becomes zero at k = c
            // while the rest of the row still needs it.
            const long double f = A[r][c];
            for (size_t k = 0; k < n; ++k) {
                A[r][k] -= f * A[c][k];
                I[r][k] -= f * I[c][k];
            }
        }
    }
    // Rounding to double happens only here, after the elimination is finished.
    Matrix out(n, Vec(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) out[i][j] = static_cast<double>(I[i][j]);
    return out;
}

// ln |det M| by Gaussian elimination with partial pivoting in extended
// precision.
double ln_det(const Matrix& M)
{
    const size_t n = M.size();
    std::vector<std::vector<long double>> A(n, std::vector<long double>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) A[i][j] = M[i][j];
    long double sum = 0.0L;
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        // A row swap changes only the sign of the determinant, which the absolute value drops.
        // Adding logarithms also avoids forming the product of the pivots, which gets very small
        // when s is 1e-6.
        sum += std::log(std::fabs(A[c][c]));
        for (size_t r = c + 1; r < n; ++r) {
            const long double f = A[r][c] / A[c][c];
            // Only the rows below the pivot are reduced, from column c on: the determinant needs
            // the triangular form, not the full reduction used for the inverse.
            for (size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
        }
    }
    return static_cast<double>(sum);
}

// Dense columns, their sparse copies and variances.
struct Design {
    // The same columns are held twice: cols in full for the reference matrix, vals and rows
    // without the zeros for Build. vals[a][k] stands in row rows[a][k], so {0, 1, 1} becomes
    // values {1, 1} in rows {1, 2}.
    long n;
    double s;
    Matrix cols;
    Vec d;
    Matrix vals;
    std::vector<std::vector<long>> rows;

    // The loop must read the member cols, since the parameter c has been moved from. A column of
    // zeros still adds an empty entry to vals and rows, which keeps index a in step with d[a].
    Design(long n_, double s_, Matrix c, Vec d_) : n(n_), s(s_), cols(std::move(c)), d(std::move(d_))
    {
        for (const Vec& col : cols) {
            vals.emplace_back();
            rows.emplace_back();
            for (long l = 0; l < n; ++l)
                if (col[l] != 0.0) {
                    vals.back().push_back(col[l]);
                    rows.back().push_back(l);
                }
        }
    }
    // Forms s I + U D U' entry by entry from the full columns, so a mistake in the sparse copies
    // cannot hide in the reference. In the design with three observations V[0][0] is 0.5 + 0.3 +
    // 0.7 + 0.2 * 0.25 = 1.55.
    Matrix V() const
    {
        Matrix M(n, Vec(n, 0.0));
        for (long i = 0; i < n; ++i) M[i][i] = s;
        for (size_t a = 0; a < cols.size(); ++a)
            for (long i = 0; i < n; ++i)
                for (long j = 0; j < n; ++j) M[i][j] += d[a] * cols[a][i] * cols[a][j];
        return M;
    }
    LowRankVariance build() const
    {
        LowRankVariance v;
        v.Build(n, s, vals, rows, d);
        return v;
    }
};

// Environment indicators, an interaction column, a dense column, a column
// of zeros and one with variance 0; several designs and variance levels.
std::vector<Design> designs()
{
    std::vector<Design> out;
    for (double s : {1.0, 0.35, 1e-6}) {
        const long n = 12;
        Matrix c(5, Vec(n, 0.0));
        for (long i = 0; i < n; ++i) {
            // The first three columns split the 12 rows into three groups of four, so together
            // they sum to a column of ones.
            c[i % 3][i] = 1.0;
            c[3][i] = std::cos(0.7 * i) + 0.2;
            // Nonzero only within the second group: rows 1, 4, 7 and 10 get -0.5, -1.5, 1.5 and
            // 0.5.
            c[4][i] = (i % 3 == 1) ? static_cast<double>(i % 4) - 1.5 : 0.0;
        }
        Matrix zero(1, Vec(n, 0.0));
        c.push_back(zero[0]);
        c.push_back(c[3]);
        // The variances pair with the columns by position: the column of zeros has variance 3.0
        // and the repeated cosine column variance 0.0. Either one must drop out, but for different
        // reasons.
        out.emplace_back(n, s, c, Vec{0.8, 1.7, 0.05, 2.5, 0.6, 3.0, 0.0});
    }
    // More columns than observations.
    out.emplace_back(3, 0.5, Matrix{{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0.5, -1, 2}, {0, 0, 1}},
                     Vec{0.3, 1.1, 0.7, 0.2, 4.0});
    return out;
}

TEST(LowRankVariance, ProductsTracesAndDeterminantMatchTheDenseMatrices)
{
    int which = 0;
    for (const Design& g : designs()) {
        const std::string what = "design " + std::to_string(which++);
        const LowRankVariance v = g.build();
        const Matrix V = g.V();
        const Matrix Vi = inverse(V);
        const size_t n = static_cast<size_t>(g.n);
        EXPECT_EQ(v.Size(), g.n) << what;

        // Columns with variance 0 or without values are left out.
        long kept = 0;
        // Each comparison adds 0 or 1. The designs with seven columns keep five; the one with more
        // columns than observations keeps all five.
        for (size_t a = 0; a < g.d.size(); ++a) kept += g.d[a] > 0 && !g.vals[a].empty();
        EXPECT_EQ(v.Columns(), kept) << what;

        // Forward errors are bounded by the condition number of V (about
        // 1e7 at the smallest residual variance) times the rounding unit;
        // the residual V (V^-1 b) - b is checked as well.
        double scale = 0.0, normV = 0.0, normVi = 0.0;
        // normV and normVi become the largest absolute row sums, whose product is the condition
        // number in that norm; scale is the largest entry of the inverse.
        for (size_t i = 0; i < n; ++i) {
            double rv = 0.0, rvi = 0.0;
            for (size_t j = 0; j < n; ++j) {
                scale = std::max(scale, std::fabs(Vi[i][j]));
                rv += std::fabs(V[i][j]);
                rvi += std::fabs(Vi[i][j]);
            }
            normV = std::max(normV, rv);
            normVi = std::max(normVi, rvi);
        }
        // A relative bound, so the checks below multiply it by the size of the quantity they
        // compare.
        const double tol = 1e-14 * normV * normVi;
        Vec b(n), out(n), vb(n);
        for (size_t i = 0; i < n; ++i) b[i] = std::sin(1.1 * i) + 0.3;
        v.Apply(b.data(), out.data());
        v.ApplyV(b.data(), vb.data());
        double quad = 0.0, out_max = 0.0;
        for (size_t i = 0; i < n; ++i) {
            double want = 0.0, wv = 0.0;
            for (size_t j = 0; j < n; ++j) {
                want += Vi[i][j] * b[j];
                wv += V[i][j] * b[j];
            }
            EXPECT_NEAR(out[i], want, tol * scale) << what << " " << i;
            EXPECT_NEAR(vb[i], wv, 1e-13 * (1.0 + std::fabs(wv))) << what << " " << i;
            quad += b[i] * wv;
            out_max = std::max(out_max, std::fabs(out[i]));
        }
        for (size_t i = 0; i < n; ++i) {
            // Unlike the forward error, this residual is bounded without the condition number, so
            // the check stays strict where tol is loose.
            double back = -b[i];
            for (size_t j = 0; j < n; ++j) back += V[i][j] * out[j];
            EXPECT_NEAR(back, 0.0, 1e-13 * normV * out_max) << what << " " << i;
        }
        EXPECT_NEAR(v.QuadV(b.data()), quad, 1e-12 * std::fabs(quad)) << what;
        // In place.
        Vec same(b);
        // Input and output are the same array, so Apply may not overwrite a value it still has to
        // read. The result must be identical, not just close.
        v.Apply(same.data(), same.data());
        EXPECT_EQ(same, out) << what;

        Vec diag;
        v.Diagonal(diag);
        ASSERT_EQ(diag.size(), n);
        double tr = 0.0, tr2 = 0.0;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(diag[i], Vi[i][i], tol * scale) << what << " " << i;
            tr += Vi[i][i];
            // The inverse is symmetric, so the trace of its square is the sum of its squared
            // entries.
            for (size_t j = 0; j < n; ++j) tr2 += Vi[i][j] * Vi[i][j];
        }
        EXPECT_NEAR(v.Trace(), tr, tol * tr) << what;
        EXPECT_NEAR(v.TraceSquare(), tr2, tol * tr2) << what;
        // n - s tr(V^-1) equals the trace of V^-1 U D U', because U D U' is V - s I.
        EXPECT_NEAR(v.RandomTrace(), static_cast<double>(n) - g.s * tr, tol * n) << what;

        // LnDet refers to the inverse, hence the minus sign on the logarithm for V.
        const double lndet = -ln_det(V);
        EXPECT_NEAR(v.LnDet(), lndet, tol * n) << what;
    }
}

TEST(LowRankVariance, WithoutColumnsItIsTheScaledIdentity)
{
    LowRankVariance v;
    EXPECT_EQ(v.Size(), 0);
    v.Build(4, 0.3);
    EXPECT_EQ(v.Columns(), 0);
    const Vec b{1.0, -2.5, 0.0, 7.25};
    Vec out(4);
    v.Apply(b.data(), out.data());
    // The expected value multiplies by the reciprocal, since b / 0.3 can differ in the last bit
    // and the comparison is exact.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], b[i] * (1.0 / 0.3));
    EXPECT_DOUBLE_EQ(v.Trace(), 4 / 0.3);
    EXPECT_DOUBLE_EQ(v.TraceSquare(), 4 / (0.3 * 0.3));
    EXPECT_EQ(v.RandomTrace(), 0.0);
    EXPECT_DOUBLE_EQ(v.LnDet(), -4 * std::log(0.3));
}

TEST(LowRankVariance, KeepsItsOwnCopyOfTheColumns)
{
    LowRankVariance v;
    Vec want(4);
    {
        // g lives only inside this block, so the later Apply on v works from storage of its own.
        // The reference result is taken while the columns still exist.
        Design g(4, 1.0, Matrix{{1, 1, 0, 0}, {0, 0.5, 2, 0}}, Vec{0.4, 1.5});
        v = g.build();
        const Vec b{1, 2, 3, 4};
        g.build().Apply(b.data(), want.data());
    }
    const Vec b{1, 2, 3, 4};
    Vec out(4);
    v.Apply(b.data(), out.data());
    EXPECT_EQ(out, want);
}

TEST(LowRankVariance, RefusesWhatHasNoInverse)
{
    // One column with two values serves all the cases; each case spoils a single argument, so the
    // message can be tied to that argument.
    const Matrix vals{{1.0, 2.0}};
    const std::vector<std::vector<long>> rows{{0, 2}};
    LowRankVariance v;
    struct Case {
        long n;
        double s;
        std::vector<std::vector<long>> rows;
        Vec d;
        const char* text;
    };
    // NaN needs its own case because it fails every ordered comparison, so a test such as s <= 0
    // would let it pass. With n = 2 the row 2 is outside 0 .. 1, and {0} gives one row for two
    // values.
    const std::vector<Case> cases = {
        {0, 1.0, rows, {1.0}, "A variance matrix needs at least one observation! LowRankVariance::Build"},
        {3, 0.0, rows, {1.0}, "The residual variance must be a finite positive number! LowRankVariance::Build"},
        {3, -1.0, rows, {1.0}, "The residual variance must be a finite positive number! LowRankVariance::Build"},
        {3, NAN, rows, {1.0}, "The residual variance must be a finite positive number! LowRankVariance::Build"},
        {3, 1.0, rows, {-0.1}, "A column variance is negative or not finite! LowRankVariance::Build"},
        {3, 1.0, rows, {INFINITY}, "A column variance is negative or not finite! LowRankVariance::Build"},
        {3, 1.0, rows, {}, "The columns, their rows and their variances mismatch! LowRankVariance::Build"},
        {3, 1.0, {{0}}, {1.0}, "The columns, their rows and their variances mismatch! LowRankVariance::Build"},
        {2, 1.0, rows, {1.0}, "A row of a column is outside the observations or out of order! LowRankVariance::Build"},
        {3, 1.0, {{2, 0}}, {1.0}, "A row of a column is outside the observations or out of order! LowRankVariance::Build"},
        {3, 1.0, {{-1, 0}}, {1.0}, "A row of a column is outside the observations or out of order! LowRankVariance::Build"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown_text([&] { v.Build(c.n, c.s, vals, c.rows, c.d); }), c.text) << c.text;
    EXPECT_EQ(v.Size(), 0);  // nothing was built
}

}  // namespace
