// Test support: ordinary least squares computed independently of the
// program's fitting-constants engine (Householder QR in long double), for
// checking estimates, sums of squares and F statistics against the textbook
// formulas, and the tokeniser of result-file lines.  Header-only; used by
// the model tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace ls {

using Columns = std::vector<std::vector<double>>;

// A fit of y on the columns: the coefficients (one per column, in column
// order; 0 for a column that adds no new direction), the residual sum of
// squares and the rank of the design.
struct Fit {
    std::vector<double> b;
    double sse = 0.0;
    long rank = 0;
};

inline std::vector<double> ones(std::size_t n)
{
    return std::vector<double>(n, 1.0);
}

inline Fit fit(const Columns& X, const std::vector<double>& y)
{
    const std::size_t n = y.size(), p = X.size();
    // R holds the Householder-reduced columns, z the reduced response.
    std::vector<std::vector<long double>> R(p);
    for (std::size_t c = 0; c < p; ++c) R[c].assign(X[c].begin(), X[c].end());
    std::vector<long double> z(y.begin(), y.end());
    std::vector<std::size_t> pivot_row(p, n);   // n: the column was dropped
    std::size_t row = 0;
    for (std::size_t c = 0; c < p && row < n; ++c) {
        long double norm0 = 0, norm = 0;
        for (std::size_t j = 0; j < n; ++j) norm0 += (long double)X[c][j] * X[c][j];
        for (std::size_t j = row; j < n; ++j) norm += R[c][j] * R[c][j];
        if (!(norm > 1e-20L * (norm0 > 1 ? norm0 : 1))) continue;
        norm = std::sqrt(norm);
        const long double alpha = R[c][row] > 0 ? -norm : norm;
        std::vector<long double> v(n, 0);
        for (std::size_t j = row; j < n; ++j) v[j] = R[c][j];
        v[row] -= alpha;
        long double vv = 0;
        for (std::size_t j = row; j < n; ++j) vv += v[j] * v[j];
        auto reflect = [&](std::vector<long double>& a) {
            long double d = 0;
            for (std::size_t j = row; j < n; ++j) d += v[j] * a[j];
            const long double f = 2 * d / vv;
            for (std::size_t j = row; j < n; ++j) a[j] -= f * v[j];
        };
        for (std::size_t c2 = c; c2 < p; ++c2) reflect(R[c2]);
        reflect(z);
        pivot_row[c] = row;
        ++row;
    }
    Fit f;
    f.rank = static_cast<long>(row);
    long double sse = 0;
    for (std::size_t j = row; j < n; ++j) sse += z[j] * z[j];
    f.sse = static_cast<double>(sse);
    // Back substitution over the kept columns.
    f.b.assign(p, 0.0);
    std::vector<long double> b(p, 0);
    for (std::size_t c = p; c-- > 0;) {
        if (pivot_row[c] == n) continue;
        const std::size_t r = pivot_row[c];
        long double s = z[r];
        for (std::size_t c2 = c + 1; c2 < p; ++c2)
            if (pivot_row[c2] != n) s -= R[c2][r] * b[c2];
        b[c] = s / R[c][r];
        f.b[c] = static_cast<double>(b[c]);
    }
    return f;
}

// The classical partial F of the full fit over the reduced one, n
// observations.
inline double partial_F(const Fit& reduced, const Fit& full, std::size_t n)
{
    const double df1 = static_cast<double>(full.rank - reduced.rank);
    const double df2 = static_cast<double>(static_cast<long>(n) - full.rank);
    return ((reduced.sse - full.sse) / df1) / (full.sse / df2);
}

// The tokens of a line as the program's readers cut it: at blanks, commas,
// tabs, semicolons, carriage returns and line ends.
inline std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::string cur;
    for (char ch : line) {
        if (ch == ' ' || ch == ',' || ch == '\t' || ch == ';' || ch == '\r' || ch == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace ls
