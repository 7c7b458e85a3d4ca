#include "foundation/MatFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/StatFunc.h"

namespace {

using Vec = std::vector<double>;

// Runs f and returns the text of the constant string it throws ("" when it
// throws nothing).
std::string thrown_text(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return "";
}

// Matrix product with the outer index read as the row.
Matrix row_product(const Matrix& a, const Matrix& b)
{
    Matrix out(a.size(), Vec(b[0].size(), 0.0));
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t c = 0; c < b[0].size(); ++c)
            for (size_t k = 0; k < b.size(); ++k) out[r][c] += a[r][k] * b[k][c];
    return out;
}

Matrix transposed(const Matrix& a)
{
    Matrix out(a[0].size(), Vec(a.size()));
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t c = 0; c < a[0].size(); ++c) out[c][r] = a[r][c];
    return out;
}

double max_abs_diff(const Matrix& a, const Matrix& b)
{
    double d = 0.0;
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t c = 0; c < a[r].size(); ++c) d = std::max(d, std::fabs(a[r][c] - b[r][c]));
    return d;
}

void expect_matrix_near(const Matrix& expected, const Matrix& actual, double tol)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(expected[r].size(), actual[r].size()) << "inner vector " << r;
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_NEAR(expected[r][c], actual[r][c], tol) << "at [" << r << "][" << c << "]";
    }
}

// ------------------------------------------------------------------ products

TEST(MatFuncProducts, HandComputedValues)
{
    EXPECT_DOUBLE_EQ(32.0, MatFunc::vec_multiply({1, 2, 3}, {4, 5, 6}));

    Vec b{4, 5, 6};
    MatFunc::com_pdct({1, 2, 3}, b);
    EXPECT_EQ((Vec{4, 10, 18}), b);

    Vec out{9, 9, 9, 9, 9};
    MatFunc::com_pdct({1, 2, 3}, {4, 5, 6}, out);
    EXPECT_EQ((Vec{4, 10, 18}), out);

    // v'Bv with B = [[1,2],[3,4]] (B[j][i]), v = (1,2): 1 + 2*3*1... by hand:
    // sum_i v[i] * sum_j v[j] B[j][i] = 1*(1+6) + 2*(2+8) = 27
    EXPECT_DOUBLE_EQ(27.0, MatFunc::At_B_A(Vec{1, 2}, Matrix{{1, 2}, {3, 4}}));

    // Columns (1,2,3) and (4,5,6): X'X = [[14,32],[32,77]]
    Matrix xtx{{7}};
    MatFunc::At_A({{1, 2, 3}, {4, 5, 6}}, xtx);
    EXPECT_EQ((Matrix{{14, 32}, {32, 77}}), xtx);

    // M as columns (1,2,3), (4,5,6): M*v for v = (1,-1) is (-3,-3,-3).
    Vec mv{1, 2, 3, 4};
    MatFunc::mat_multiply_vec({{1, 2, 3}, {4, 5, 6}}, {1, -1}, mv);
    EXPECT_EQ((Vec{-3, -3, -3}), mv);
    // Transition matrix (outer = from-state) times row vector: (0.5,0.5)*P.
    MatFunc::vec_multiply_mat({0.5, 0.5}, {{0.9, 0.1}, {0.3, 0.7}}, mv);
    ASSERT_EQ(2u, mv.size());
    EXPECT_DOUBLE_EQ(0.6, mv[0]);
    EXPECT_DOUBLE_EQ(0.4, mv[1]);
    // The result may replace the vector it is computed from.
    MatFunc::vec_multiply_mat(mv, {{0.9, 0.1}, {0.3, 0.7}}, mv);
    EXPECT_NEAR(0.66, mv[0], 1e-15);
    EXPECT_NEAR(0.34, mv[1], 1e-15);
}

TEST(MatFuncProducts, AtAOfWideDesignMatchesDotProducts)
{
    // Seven columns exercise the blocked and the remainder path.
    Matrix X(7, Vec(13));
    for (size_t c = 0; c < X.size(); ++c)
        for (size_t k = 0; k < X[c].size(); ++k) X[c][k] = std::sin(1.0 + c * 13 + k) * (c + 1);
    Matrix xtx;
    MatFunc::At_A(X, xtx);
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = 0; j < 7; ++j) {
            double s = 0.0;
            for (size_t k = 0; k < 13; ++k) s += X[i][k] * X[j][k];
            EXPECT_EQ(s, xtx[i][j]) << i << "," << j;  // same summation order: exact
        }
    // The output may be the input itself.
    Matrix same = X;
    MatFunc::At_A(same, same);
    EXPECT_EQ(xtx, same);
}

TEST(MatFuncProducts, DotsSideBySideAreThePlainSums)
{
    // Every count of sums up to two full groups of eight and a remainder,
    // over lengths 0, 1 and odd ones; values of mixed signs and scales, so
    // that another order of addition would round differently.
    Matrix B(19, Vec(37));
    Vec a(37);
    for (size_t k = 0; k < a.size(); ++k) a[k] = std::sin(0.3 + k) * std::pow(10.0, k % 5);
    for (size_t c = 0; c < B.size(); ++c)
        for (size_t k = 0; k < B[c].size(); ++k) B[c][k] = std::cos(1.0 + c * 37 + k) * (c + 1);
    std::vector<const double*> cols;
    for (const Vec& c : B) cols.push_back(c.data());
    for (size_t n : {0u, 1u, 7u, 37u})
        for (size_t w = 1; w <= B.size(); ++w) {
            Vec s(w, -1.0);
            MatFunc::dots(a.data(), cols.data(), w, n, s.data());
            for (size_t q = 0; q < w; ++q) {
                double plain = 0.0;
                for (size_t k = 0; k < n; ++k) plain += a[k] * B[q][k];
                EXPECT_EQ(plain, s[q]) << "n " << n << " w " << w << " q " << q;
            }
        }
}

TEST(MatFuncProducts, MatrixFormOfAtBAIsSymmetricFromLowerTriangle)
{
    // A: two inner vectors of length 2; B not symmetric.
    const Matrix A{{1, 2}, {3, 4}};
    const Matrix B{{1, 2}, {0, 1}};
    // T[k][j] = sum_l B[k][l] A[j][l]: T = [[5, 11], [2, 4]]
    // out[i][j] (j <= i) = sum_k A[i][k] T[k][j]:
    // out[0][0] = 1*5 + 2*2 = 9, out[1][0] = 3*5 + 4*2 = 23, out[1][1] = 3*11 + 4*4 = 49
    Matrix out;
    MatFunc::At_B_A(A, B, out);
    EXPECT_EQ((Matrix{{9, 23}, {23, 49}}), out);
    // The upper entry of the full product would be 1*11 + 2*4 = 19, not 23.
    Matrix same = A;
    MatFunc::At_B_A(same, B, same);
    EXPECT_EQ(out, same);
}

TEST(MatFuncProducts, MultiMultiplyChainsRowProducts)
{
    const Matrix P{{0.9, 0.1}, {0.2, 0.8}};
    const Matrix Q{{0.5, 0.5}, {0.25, 0.75}};
    Matrix out;
    MatFunc::multi_multiply({P}, out);
    EXPECT_EQ(P, out);
    MatFunc::multi_multiply({P, Q}, out);
    // P*Q = [[0.475, 0.525], [0.3, 0.7]]
    expect_matrix_near(Matrix{{0.475, 0.525}, {0.3, 0.7}}, out, 1e-15);
    MatFunc::multi_multiply({P, Q, P}, out);
    expect_matrix_near(row_product(row_product(P, Q), P), out, 1e-15);
    // Rows of a product of transition matrices still sum to one.
    for (const auto& row : out) EXPECT_NEAR(1.0, row[0] + row[1], 1e-15);

    Matrix aliased = Q;
    MatFunc::multi_multiply({P, aliased}, aliased);
    expect_matrix_near(Matrix{{0.475, 0.525}, {0.3, 0.7}}, aliased, 1e-15);

    MatFunc::identity(out, 3);
    EXPECT_EQ((Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), out);
    MatFunc::identity(out, 0);
    EXPECT_TRUE(out.empty());
}

// ----------------------------------------------------------- design builders

TEST(MatFuncDesign, IndicatorColumnsInFirstAppearanceOrder)
{
    Matrix out{{5, 5}};
    MatFunc::coeff_mat({"e2", "e1", "e2", "e3"}, out);
    EXPECT_EQ((Matrix{{1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}), out);
    // Case matters.
    MatFunc::coeff_mat({"a", "A", "a"}, out);
    EXPECT_EQ((Matrix{{1, 0, 1}, {0, 1, 0}}), out);
}

TEST(MatFuncDesign, InteractionColumnOrder)
{
    const Matrix A{{1, 2}, {3, 5}};             // a0, a1
    const Matrix B{{7, 11}, {13, 17}, {19, 23}};  // b0, b1, b2
    Matrix out;
    MatFunc::inter_coeff(A, B, out);
    // b0a0, b0a1, b1a0, b1a1, b2a0, b2a1
    EXPECT_EQ((Matrix{{7, 22}, {21, 55}, {13, 34}, {39, 85}, {19, 46}, {57, 115}}), out);

    // List form: the same as the pairwise form, and chained left to right.
    Matrix listed;
    MatFunc::inter_coeff(std::vector<Matrix>{A, B}, listed);
    EXPECT_EQ(out, listed);
    const Matrix C{{1, -1}};
    MatFunc::inter_coeff(std::vector<Matrix>{A, B, C}, listed);
    Matrix expected;
    MatFunc::inter_coeff(out, C, expected);
    EXPECT_EQ(expected, listed);

    // One effect column crossed with environment indicators.
    Matrix env;
    MatFunc::coeff_mat({"E1", "E2", "E1"}, env);
    MatFunc::inter_coeff(Vec{0.5, -1, 2}, env, out);
    EXPECT_EQ((Matrix{{0.5, 0, 2}, {0, -1, 0}}), out);
    // The output may be the matrix itself.
    MatFunc::inter_coeff(Vec{2, 2, 2}, env, env);
    EXPECT_EQ((Matrix{{2, 0, 2}, {0, 2, 0}}), env);
}

// --------------------------------------------------------- permutation lists

TEST(MatFuncShuffle, ReproducibleShuffledCopies)
{
    std::vector<long> v(10);
    for (long i = 0; i < 10; ++i) v[i] = i * 3;
    std::vector<std::vector<long>> first, second;
    MatFunc::ShuffleVec(v, 5, first);
    // Earlier draws on other streams must not change the lists.
    long other = -17;
    for (int i = 0; i < 7; ++i) StatFunc::ran1(other);
    MatFunc::ShuffleVec(v, 5, second);
    EXPECT_EQ(first, second);

    ASSERT_EQ(5u, first.size());
    for (const auto& copy : first) {
        auto sorted = copy;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(v, sorted);
    }
    // One stream runs across the copies, so they differ from each other.
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], v);

    // The first copy is drawn from the seed -5251949: swap j with the
    // entry at n*u for every j.
    long seed = -5251949;
    std::vector<long> replay = v;
    for (long j = 0; j < 10; ++j) std::swap(replay[j], replay[static_cast<long>(10 * StatFunc::ran1(seed))]);
    EXPECT_EQ(replay, first[0]);

    // The double form draws the same permutations.
    Matrix dbl;
    MatFunc::ShuffleVec(Vec{0, 3, 6, 9, 12, 15, 18, 21, 24, 27}, 5, dbl);
    for (size_t c = 0; c < 5; ++c)
        for (size_t j = 0; j < 10; ++j) EXPECT_EQ(static_cast<double>(first[c][j]), dbl[c][j]);
}

TEST(MatFuncShuffle, DegenerateCounts)
{
    std::vector<std::vector<long>> out{{1}};
    MatFunc::ShuffleVec(std::vector<long>{42}, 3, out);
    EXPECT_EQ((std::vector<std::vector<long>>{{42}, {42}, {42}}), out);
    MatFunc::ShuffleVec(std::vector<long>{1, 2}, 0, out);
    EXPECT_TRUE(out.empty());
    out = {{1}};
    MatFunc::ShuffleVec(std::vector<long>{1, 2}, -4, out);
    EXPECT_TRUE(out.empty());
    out = {{1}};
    EXPECT_EQ("The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec",
              thrown_text([&] { MatFunc::ShuffleVec(std::vector<long>{}, 3, out); }));
    EXPECT_TRUE(out.empty());
}

TEST(MatFuncSort, PairsSortedByFirstThenSecond)
{
    std::vector<long> a{2, 1, 2}, b{5, 9, 3};
    MatFunc::sort_vec_pair(a, b);
    EXPECT_EQ((std::vector<long>{1, 2, 2}), a);
    EXPECT_EQ((std::vector<long>{9, 3, 5}), b);

    std::vector<long> c{5, 3, 5, 1, 3, 5}, d{2, 7, 1, 4, 7, 0};
    MatFunc::sort_vec_pair(c, d);
    EXPECT_EQ((std::vector<long>{1, 3, 3, 5, 5, 5}), c);
    EXPECT_EQ((std::vector<long>{4, 7, 7, 0, 1, 2}), d);

    std::vector<long> shortb{1};
    EXPECT_NE("", thrown_text([&] { MatFunc::sort_vec_pair(c, shortb); }));
}

// ------------------------------------------------------------ failure texts

TEST(MatFuncFailures, FixedTexts)
{
    const Vec e;
    const Matrix none;
    const Matrix sq{{1, 2}, {3, 4}};
    Vec vout;
    Matrix mout;
    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    const std::vector<Case> cases{
        {"Empty vector! MatFunc::vec_multiply", [&] { MatFunc::vec_multiply(e, e); }},
        {"Two vector mismatch! MatFunc::vec_multiply", [&] { MatFunc::vec_multiply({1}, {1, 2}); }},
        {"Empty vector! MatFunc::comp_product", [&] { MatFunc::com_pdct(e, vout); }},
        {"Two vector mismatch! MatFunc::comp_product",
         [&] { Vec b{1, 2}; MatFunc::com_pdct({1}, b); }},
        {"Empty vector! MatFunc::comp_product", [&] { MatFunc::com_pdct(e, e, vout); }},
        {"Two vector mismatch! MatFunc::comp_product", [&] { MatFunc::com_pdct({1}, {1, 2}, vout); }},
        {"Empty matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(Vec{1}, none); }},
        {"B is not square matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(Vec{1, 2}, Matrix{{1}, {2}}); }},
        {"B is not square matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(Vec{1, 2}, Matrix{{1, 2}, {2}}); }},
        {"The size of matrix and vector mismatch! MatFunc::At_B_A", [&] { MatFunc::At_B_A(Vec{1}, sq); }},
        {"The column number of A matrix is zero! MatFunc::At_A", [&] { MatFunc::At_A(none, mout); }},
        {"The row number of A matrix is zero! MatFunc::At_A", [&] { MatFunc::At_A(Matrix{{}}, mout); }},
        {"The columns of A matrix differ in length! MatFunc::At_A",
         [&] { MatFunc::At_A(Matrix{{1, 2}, {1}}, mout); }},
        {"Empty matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(none, sq, mout); }},
        {"Empty matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(sq, none, mout); }},
        {"B is not square matrix! MatFunc::At_B_A", [&] { MatFunc::At_B_A(sq, Matrix{{1}, {2}}, mout); }},
        {"The size of the two matrix mismatch! MatFunc::At_B_A",
         [&] { MatFunc::At_B_A(Matrix{{1, 2, 3}}, sq, mout); }},
        {"Empty matrix or vector! MatFunc::vec_multiply_mat", [&] { MatFunc::vec_multiply_mat(e, sq, vout); }},
        {"Empty matrix or vector! MatFunc::vec_multiply_mat",
         [&] { MatFunc::vec_multiply_mat({1}, none, vout); }},
        {"Matrix and vector size mismath! MatFunc::vec_multiply_mat",
         [&] { MatFunc::vec_multiply_mat({1}, sq, vout); }},
        {"Illegal matrix! MatFunc::vec_multiply_mat",
         [&] { MatFunc::vec_multiply_mat({1, 2}, Matrix{{}, {}}, vout); }},
        {"Illegal matrix! MatFunc::vec_multiply_mat",
         [&] { MatFunc::vec_multiply_mat({1, 2}, Matrix{{1, 2}, {1}}, vout); }},
        {"Empty matrix or vector! MatFunc::mat_multiply_vec", [&] { MatFunc::mat_multiply_vec(sq, e, vout); }},
        {"Matrix and vector size mismath! MatFunc::mat_multiply_vec",
         [&] { MatFunc::mat_multiply_vec(sq, {1}, vout); }},
        {"Illegal matrix! MatFunc::mat_multiply_vec",
         [&] { MatFunc::mat_multiply_vec(Matrix{{}}, {1}, vout); }},
        {"Empty matrix! mat_funcion::multi_multiply!", [&] { MatFunc::multi_multiply({}, mout); }},
        {"Empty matrix! mat_funcion::multi_multiply", [&] { MatFunc::multi_multiply({none}, mout); }},
        {"Not square matrix! mat_funcion::multi_multiply",
         [&] { MatFunc::multi_multiply({Matrix{{1, 2}}}, mout); }},
        {"Matrices size not equal! mat_funcion::multi_multiply",
         [&] { MatFunc::multi_multiply({sq, Matrix{{1}}}, mout); }},
        {"Not square matrix! mat_funcion::multi_multiply",
         [&] { MatFunc::multi_multiply({sq, Matrix{{1, 2}, {1}}}, mout); }},
        {"Empty matrix! MatFunc::interact_coeff", [&] { MatFunc::inter_coeff(none, sq, mout); }},
        {"Empty matrix! MatFunc::interact_coeff", [&] { MatFunc::inter_coeff(sq, none, mout); }},
        {"The two matrices mismatch! MatFunc::coeff_interaction",
         [&] { MatFunc::inter_coeff(sq, Matrix{{1, 2, 3}}, mout); }},
        {"Two vector mismatch! MatFunc::comp_product",
         [&] { MatFunc::inter_coeff(sq, Matrix{{1, 2}, {3}}, mout); }},
        {"Can not use this function when there are less than 2 matrices!",
         [&] { MatFunc::inter_coeff(std::vector<Matrix>{sq}, mout); }},
        {"The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction",
         [&] { MatFunc::inter_coeff(Vec{1}, sq, mout); }},
        {"Empty matrix! MatFunc::interact_coeff", [&] { MatFunc::inter_coeff(Vec{1}, none, mout); }},
        {"Empty vector! MatFunc::coeff_X", [&] { MatFunc::coeff_mat({}, mout); }},
        {"The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec",
         [&] { MatFunc::ShuffleVec(Vec{}, 2, mout); }},
        {"Singular matrix in routine ludcmp",
         [&] { Matrix a{{1, 2}, {0, 0}}; std::vector<long> p(2); double d; MatFunc::ludcmp(a, p, d); }},
        {"Not square matrix! MatFunc::ludcmp",
         [&] { Matrix a{{1, 2}, {3}}; std::vector<long> p(2); double d; MatFunc::ludcmp(a, p, d); }},
        {"Can not SVD this matrix! nr_function::svdcmp",
         [&] { Matrix a; Vec w; Matrix v; MatFunc::SVDCMP(a, w, v, 1e-8); }},
        {"Can not SVD this matrix! nr_function::svdcmp",
         [&] { Matrix a{{1, 2}, {3}}; Vec w; Matrix v; MatFunc::SVDCMP(a, w, v, 1e-8); }},
        {"The tolerance must be positive! MatFunc::SVDCMP",
         [&] { Matrix a = sq; Vec w; Matrix v; MatFunc::SVDCMP(a, w, v, 0.0); }},
        {"Can not inverse this matrix! mat_function::inverse_svdcmp",
         [&] { Matrix a; MatFunc::SVDInversion(a, 1e-8); }},
        {"Can not inverse this matrix! mat_function::inverse_svdcmp",
         [&] { Matrix a{{1, 2, 3}, {4, 5, 6}}; MatFunc::SVDInversion(a, 1e-8); }},
        {"Can not inverse this matrix! mat_function::inverse_svdcmp",
         [&] { Matrix a{{1, 2}, {4}}; MatFunc::SVDInversion(a, 1e-8); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, thrown_text(c.call));
}

TEST(MatFuncFailures, RefusedInputsAreLeftUnchanged)
{
    Matrix a{{1, 2, 3}, {4, 5, 6}};
    const Matrix before = a;
    EXPECT_NE("", thrown_text([&] { MatFunc::SVDInversion(a, 1e-8); }));
    EXPECT_EQ(before, a);

    Matrix zero_row{{1, 2}, {0, 0}};
    const Matrix zr = zero_row;
    std::vector<long> piv(2, 7);
    double d = 5;
    EXPECT_EQ("Singular matrix in routine ludcmp",
              thrown_text([&] { MatFunc::ludcmp(zero_row, piv, d); }));
    EXPECT_EQ(zr, zero_row);

    // A matrix holding a NaN or an infinity has no meaningful rank.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        Matrix m{{1, bad}, {0, 1}};
        const std::string text = thrown_text([&] { MatFunc::SVDInversion(m, 1e-8); });
        EXPECT_NE(std::string::npos, text.find("mat_function::inverse_svdcmp")) << text;
        EXPECT_EQ(1.0, m[0][0]);
    }
}

// ------------------------------------------------------------ decompositions

TEST(MatFuncDecomp, Pythag)
{
    struct Case {
        double a, b, expected;
    };
    for (const Case& c : {Case{3, 4, 5}, Case{0, 0, 0}, Case{-3, 0, 3}, Case{4, -3, 5},
                          Case{1e200, 1e200, 1e200 * std::sqrt(2.0)}, Case{12e-170, 5e-170, 13e-170},
                          // the larger magnitude below 2^-52 counts as zero
                          Case{1e-17, 2e-17, 0}, Case{-3e-17, 3e-17, 0}})
        EXPECT_DOUBLE_EQ(c.expected, MatFunc::pythag(c.a, c.b)) << c.a << " " << c.b;
}

TEST(MatFuncDecomp, LuDecomposition)
{
    {
        Matrix a{{0, 1}, {1, 0}};
        std::vector<long> piv;
        double d = 0;
        MatFunc::ludcmp(a, piv, d);
        EXPECT_EQ(-1.0, d);
        EXPECT_EQ((std::vector<long>{1, 1}), piv);
        EXPECT_EQ((Matrix{{1, 0}, {0, 1}}), a);
    }
    {
        Matrix a{{1, 2}, {2, 4}};  // singular, no zero row: no failure
        std::vector<long> piv(2);
        double d = 0;
        MatFunc::ludcmp(a, piv, d);
        EXPECT_EQ(1e-8, a[1][1]);
    }
    {
        // det = -16 by cofactor expansion; L*U equals the row-permuted input.
        const Matrix orig{{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
        Matrix a = orig;
        std::vector<long> piv(3);
        double d = 0;
        MatFunc::ludcmp(a, piv, d);
        EXPECT_NEAR(-16.0, d * a[0][0] * a[1][1] * a[2][2], 1e-12);
        Matrix L(3, Vec(3, 0.0)), U(3, Vec(3, 0.0));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                if (c < r) L[r][c] = a[r][c];
                else U[r][c] = a[r][c];
            }
        for (int r = 0; r < 3; ++r) L[r][r] = 1;
        Matrix permuted = orig;
        for (int j = 0; j < 3; ++j) std::swap(permuted[j], permuted[piv[j]]);
        expect_matrix_near(permuted, row_product(L, U), 1e-12);
    }
}

TEST(MatFuncDecomp, SingularValueDecompositionReconstructs)
{
    // [[3,0],[4,5]]: A'A = [[25,20],[20,25]] has eigenvalues 45 and 5.
    {
        Matrix a{{3, 0}, {4, 5}};
        Vec w;
        Matrix v;
        MatFunc::SVDCMP(a, w, v, 1e-8);
        std::vector<double> sorted = w;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NEAR(std::sqrt(5.0), sorted[0], 1e-14);
        EXPECT_NEAR(3 * std::sqrt(5.0), sorted[1], 1e-14);
    }
    // Square and tall matrices: U diag(w) V' gives the input back, V and the
    // columns of U are orthonormal, the values are non-negative.  A
    // superdiagonal value below the absolute tolerance 1e-8 counts as zero,
    // so the factors are accurate to about that tolerance, not to rounding.
    const std::vector<Matrix> inputs{
        {{4, -2, 1, 0}, {-2, 5, 0, 3}, {1, 0, 6, -1}, {0, 3, -1, 7}},
        {{1, 2}, {3, 4}, {5, 6}},
        {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}},  // rank 1
    };
    for (const Matrix& in : inputs) {
        Matrix u = in;
        Vec w;
        Matrix v;
        MatFunc::SVDCMP(u, w, v, 1e-8);
        const size_t n = in[0].size();
        ASSERT_EQ(n, w.size());
        ASSERT_EQ(n, v.size());
        Matrix uw = u;
        for (auto& row : uw)
            for (size_t j = 0; j < n; ++j) row[j] *= w[j];
        expect_matrix_near(in, row_product(uw, transposed(v)), 5e-8);
        Matrix ident;
        MatFunc::identity(ident, static_cast<long>(n));
        expect_matrix_near(ident, row_product(transposed(v), v), 5e-8);
        for (double x : w) EXPECT_GE(x, 0.0);
        Matrix utu = row_product(transposed(u), u);
        for (size_t j = 0; j < n; ++j)
            if (w[j] > 1e-8) {
                EXPECT_NEAR(1.0, utu[j][j], 5e-8);
            }
    }
}

// --------------------------------------------------------- generalised inverse

TEST(MatFuncInverse, SmallCases)
{
    Matrix I{{1, 0}, {0, 1}};
    EXPECT_EQ(2.0, MatFunc::SVDInversion(I, 1e-8));
    expect_matrix_near(Matrix{{1, 0}, {0, 1}}, I, 1e-15);

    Matrix ones{{1, 1}, {1, 1}};
    EXPECT_EQ(1.0, MatFunc::SVDInversion(ones, 1e-8));
    expect_matrix_near(Matrix{{0.25, 0.25}, {0.25, 0.25}}, ones, 1e-15);

    Matrix zero{{0}};
    EXPECT_EQ(0.0, MatFunc::SVDInversion(zero, 1e-8));
    EXPECT_EQ((Matrix{{0}}), zero);

    Matrix two{{4, 7}, {2, 6}};  // inverse = [[0.6, -0.7], [-0.2, 0.4]]
    EXPECT_EQ(2.0, MatFunc::SVDInversion(two, 1e-8));
    expect_matrix_near(Matrix{{0.6, -0.7}, {-0.2, 0.4}}, two, 1e-14);
}

TEST(MatFuncInverse, AbsoluteToleranceDecidesTheRank)
{
    const double c = std::cos(0.5), s = std::sin(0.5);
    struct Case {
        double small;
        double rank;
    };
    for (const Case& k : {Case{1e-9, 1}, Case{2e-8, 2}, Case{5e-9, 1}, Case{1.5e-8, 2}}) {
        // diag(1, small) as it is and rotated: R diag R'.
        Matrix diag{{1, 0}, {0, k.small}};
        EXPECT_EQ(k.rank, MatFunc::SVDInversion(diag, 1e-8)) << k.small;
        EXPECT_NEAR(1.0, diag[0][0], 1e-15);
        EXPECT_NEAR(k.rank == 2 ? 1.0 / k.small : 0.0, diag[1][1], 1e-6);

        Matrix rot{{c * c + k.small * s * s, c * s - k.small * c * s},
                   {c * s - k.small * c * s, s * s + k.small * c * c}};
        EXPECT_EQ(k.rank, MatFunc::SVDInversion(rot, 1e-8)) << k.small;
        // The tolerance is absolute: scaling the whole matrix down drops a
        // value a relative test would keep.
    }
    Matrix scaled{{1e-9, 0}, {0, 2e-9}};
    EXPECT_EQ(0.0, MatFunc::SVDInversion(scaled, 1e-8));
    EXPECT_EQ((Matrix{{0, 0}, {0, 0}}), scaled);
}

// The four Moore-Penrose conditions, with the outer index read as the row.
// The decomposition is accurate to about its absolute tolerance 1e-8, which
// the conditions amplify by the size of G; tol is set per matrix for that.
void expect_moore_penrose(const Matrix& A, const Matrix& G, double tol)
{
    const Matrix AG = row_product(A, G);
    const Matrix GA = row_product(G, A);
    EXPECT_LT(max_abs_diff(row_product(AG, A), A), tol) << "A G A = A";
    EXPECT_LT(max_abs_diff(row_product(GA, G), G), tol) << "G A G = G";
    EXPECT_LT(max_abs_diff(AG, transposed(AG)), tol) << "(A G)' = A G";
    EXPECT_LT(max_abs_diff(GA, transposed(GA)), tol) << "(G A)' = G A";
}

TEST(MatFuncInverse, MoorePenroseOnRankDeficientMatrices)
{
    // Cross-products of a design with a mean column, three environment
    // indicators (which sum to the mean column) and a covariate: rank 4 of 5.
    Matrix X;
    MatFunc::coeff_mat({"E1", "E2", "E3", "E1", "E2", "E3", "E1", "E2", "E3", "E1", "E2", "E3"}, X);
    X.insert(X.begin(), Vec(12, 1.0));
    Vec cov(12);
    for (int k = 0; k < 12; ++k) cov[k] = std::cos(0.7 * k) + 0.1 * k;
    X.push_back(cov);
    Matrix xtx;
    MatFunc::At_A(X, xtx);
    Matrix g = xtx;
    EXPECT_EQ(4.0, MatFunc::SVDInversion(g, 1e-8));
    expect_moore_penrose(xtx, g, 1e-10);

    // A non-symmetric 4 x 4 matrix of rank 2: u1 v1' + u2 v2'.
    const Vec u1{1, 2, 0, -1}, v1{2, 0, 1, 1}, u2{0, 1, 3, 1}, v2{1, -1, 0, 2};
    Matrix M(4, Vec(4));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) M[r][c] = u1[r] * v1[c] + u2[r] * v2[c];
    Matrix gm = M;
    EXPECT_EQ(2.0, MatFunc::SVDInversion(gm, 1e-8));
    expect_moore_penrose(M, gm, 1e-12);

    // A duplicated column in a larger cross-product (rank 21 of 22).
    Matrix Y(22, Vec(60));
    for (size_t c = 0; c < 22; ++c)
        for (size_t k = 0; k < 60; ++k) Y[c][k] = std::sin(0.37 * (c + 1) * (k + 1)) + (c == 0 ? 1.0 : 0.0);
    Y[21] = Y[3];
    Matrix yty;
    MatFunc::At_A(Y, yty);
    Matrix gy = yty;
    EXPECT_EQ(21.0, MatFunc::SVDInversion(gy, 1e-8));
    expect_moore_penrose(yty, gy, 1e-6);
}

TEST(MatFuncInverse, EqualsTheSpecifiedSumOverSingularValues)
{
    // A[p][i] = sum over kept j of V[p][j]*U[i][j]/w[j], bit for bit, also
    // after inversions of other sizes have used the work buffers.
    Matrix Y(9, Vec(30));
    for (size_t c = 0; c < 9; ++c)
        for (size_t k = 0; k < 30; ++k) Y[c][k] = std::cos(0.91 * (c + 2) * (k + 1));
    Y[8] = Y[0];
    Matrix A;
    MatFunc::At_A(Y, A);

    Matrix other{{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
    MatFunc::SVDInversion(other, 1e-8);

    Matrix u = A;
    Vec w;
    Matrix v;
    MatFunc::SVDCMP(u, w, v, 1e-8);
    const size_t n = A.size();
    Matrix expected(n, Vec(n, 0.0));
    double rank = 0;
    for (size_t j = 0; j < n; ++j)
        if (std::fabs(w[j]) > 1e-8) ++rank;
    for (size_t p = 0; p < n; ++p)
        for (size_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (size_t j = 0; j < n; ++j)
                if (std::fabs(w[j]) > 1e-8) s += v[p][j] * u[i][j] / w[j];
            expected[p][i] = s;
        }
    Matrix g = A;
    EXPECT_EQ(rank, MatFunc::SVDInversion(g, 1e-8));
    EXPECT_EQ(8.0, rank);
    EXPECT_EQ(expected, g);
    Matrix again = A;
    MatFunc::SVDInversion(again, 1e-8);
    EXPECT_EQ(g, again);
}

}  // namespace

TEST(MatFuncOutput, WritesOneLinePerInnerVectorAndRefusesAnEmptyMatrix)
{
    std::ostringstream os;
    MatFunc::output(Matrix{{1.0, 2.5}, {-3.0}}, os, 2);
    EXPECT_EQ(os.str(), "1.00 2.50 \n-3.00 \n");
    std::ostringstream ol;
    MatFunc::output(std::vector<std::vector<long>>{{1, 2}, {3}}, ol, 2);
    EXPECT_EQ(ol.str(), "1 2 \n3 \n");
    try {
        MatFunc::output(Matrix{}, os, 2);
        FAIL() << "an empty matrix must throw";
    } catch (const char* msg) {
        EXPECT_STREQ(msg, "The matrix is empty! MatFunc::output");
    }
}
