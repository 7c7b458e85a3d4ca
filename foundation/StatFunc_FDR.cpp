// False-discovery-rate rules of StatFunc and the cubic spline that serves the
// estimate of the proportion of true null hypotheses.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/StatFunc.h"

namespace StatFunc {

namespace {

// A NaN P value has no place in an ordering (sorting it is undefined), so a
// list holding one is refused with its position.
void check_no_nan(const std::vector<double>& p, const char* func)
{
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::isnan(p[i])) {
            std::ostringstream os;
            os << "P value " << i + 1 << " of " << p.size() << " is not a number! StatFunc::"
               << func;
            throw os.str();
        }
    }
}

// Sorted copy of p.
std::vector<double> sorted_copy(const std::vector<double>& p)
{
    std::vector<double> s(p);
    std::sort(s.begin(), s.end());
    return s;
}

// Threshold of the step-up rule over n P values at the first rank i
// (1-based, i < n) where s(i) <= i*q/n < s(i+1); found is false when no rank
// crosses.  s holds the m <= n smallest values, sorted; when m < n the values
// left out lie above q and so above every threshold: only ranks i <= m can
// cross, and at i = m the next value is such a value.
double first_crossing(const std::vector<double>& s, std::size_t n, double q, bool& found)
{
    const std::size_t m = s.size();
    const double dn = static_cast<double>(n);
    const std::size_t last = std::min(m, n - 1);
    for (std::size_t i = 1; i <= last; ++i) {
        const double t = static_cast<double>(i) * q / dn;
        if (s[i - 1] <= t && (i == m || t < s[i])) {
            found = true;
            return t;
        }
    }
    found = false;
    return 0.0;
}

}  // namespace

double ControlFDR(const std::vector<double>& p, double q, bool keep)
{
    if (p.empty()) throw "Invalid size! StatFunc::ControlFDR";
    if (p.size() == 1) return q;
    check_no_nan(p, "ControlFDR");
    const std::vector<double> s = sorted_copy(p);
    bool found;
    const double t = first_crossing(s, s.size(), q, found);
    if (found) return t;
    const double dn = static_cast<double>(s.size());
    const double last = dn * q / dn;
    if (s.back() <= last || keep) return last;
    return -1.0;
}

double ControlFDR_Zou(const std::vector<double>& p, double q)
{
    if (p.empty()) return 0.0;
    check_no_nan(p, "ControlFDR_Zou");
    std::vector<double> low;
    for (double v : p)
        if (v <= q) low.push_back(v);
    return ControlFDR_Zou(std::move(low), p.size(), q);
}

double ControlFDR_Zou(std::vector<double> s, std::size_t n, double q)
{
    if (n == 0) return 0.0;
    check_no_nan(s, "ControlFDR_Zou");
    std::sort(s.begin(), s.end());
    const std::size_t m = s.size();
    if (m > n || (m > 0 && s.back() > q)) {
        std::ostringstream os;
        os << "Of " << n << " P values " << m << " are given as not above " << q;
        if (m > 0 && s.back() > q) os << ", but one is " << s.back();
        os << "! StatFunc::ControlFDR_Zou";
        throw os.str();
    }
    bool found;
    const double t = first_crossing(s, n, q, found);
    return found ? t : q;
}

double CalcuPi0(const std::vector<double>& p, const std::vector<double>& lambda)
{
    const std::size_t nl = lambda.size();
    const double n = static_cast<double>(p.size());
    std::vector<double> pi0(nl);
    for (std::size_t j = 0; j < nl; ++j) {
        long count = 0;
        for (double v : p)
            if (v >= lambda[j]) ++count;
        pi0[j] = static_cast<double>(count) / (n * (1.0 - lambda[j]));
    }
    std::vector<double> y2(nl);
    spline(lambda, pi0, 0.0, 0.0, y2);
    double value;
    splint(lambda, pi0, y2, lambda[nl - 1], value);
    if (std::isnan(value) || value >= 1.0) return 1.0;
    return value;
}

namespace {

// q-values of the sorted P values p with null proportion pi0: qv(n) =
// pi0 s(n), qv(i) = min(pi0 n s(i) / i, qv(i+1)).
void storey_q_values(const std::vector<double>& p, double pi0, std::vector<double>& qv)
{
    const std::size_t n = p.size();
    const double c = pi0 * static_cast<double>(n);
    qv.resize(n);
    qv[n - 1] = pi0 * p[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        const double q = c * p[i] / static_cast<double>(i + 1);
        qv[i] = q > qv[i + 1] ? qv[i + 1] : q;
    }
}

// The midpoint (s(i) + s(i+1)) / 2 at the first i with qv(i) < alpha <
// qv(i+1); found is false when the q-values cross alpha nowhere.
double crossing_threshold(const std::vector<double>& p, const std::vector<double>& qv,
                          double alpha, bool& found)
{
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        if (qv[i] < alpha && alpha < qv[i + 1]) {
            found = true;
            return (p[i] + p[i + 1]) / 2.0;
        }
    }
    found = false;
    return 0.0;
}

}  // namespace

double ControlFDR_Storey(std::vector<double>& p, std::vector<double>& qv, double alpha,
                         double& fdr)
{
    if (p.empty()) return alpha;
    check_no_nan(p, "ControlFDR_Storey");

    std::vector<double> lambda;
    for (double l = 0.0; l < 0.9001; l += 0.05) lambda.push_back(l);
    std::stable_sort(p.begin(), p.end());
    const std::size_t n = p.size();
    double pi0 = CalcuPi0(p, lambda);
    storey_q_values(p, pi0, qv);

    bool found = false;
    double threshold = crossing_threshold(p, qv, alpha, found);
    if (!found && pi0 < 1.0) {
        // On strongly correlated tests (neighbouring points of a genome
        // scan) the estimate of pi0 can collapse and carry every q-value
        // below alpha, which would pass every test.  Where the q-values
        // cross alpha nowhere, the threshold comes from the q-values with
        // pi0 = 1 (the Benjamini-Hochberg rule) instead.
        pi0 = 1.0;
        storey_q_values(p, pi0, qv);
        threshold = crossing_threshold(p, qv, alpha, found);
    }
    if (!found) {
        if (qv[n - 1] < alpha)
            // Even these lie below the level: every test passes, and the
            // threshold lies above the largest P value, midway to 1.
            threshold = (p[n - 1] + 1.0) / 2.0;
        else
            threshold = alpha < p[0] ? alpha : p[0];
    }

    const double c = pi0 * static_cast<double>(n);
    long k = 0;
    for (double v : p)
        if (v < threshold) ++k;
    fdr = k == 0 ? 0.0 : threshold * c / static_cast<double>(k);
    if (fdr > 1.0) fdr = 1.0;
    return threshold;
}

void spline(const std::vector<double>& x, const std::vector<double>& y, double yp1, double ypn,
            std::vector<double>& y2)
{
    const std::size_t n = y2.size();
    if (n < 2) throw "Too few knots for a spline! StatFunc::spline";
    if (x.size() < n || y.size() < n) throw "Too few knots or values for a spline! StatFunc::spline";
    std::vector<double> u(n - 1);
    if (yp1 > 9.9e29) {
        y2[0] = u[0] = 0.0;
    } else {
        y2[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double pp = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / pp;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / pp;
    }
    double qn, un;
    if (ypn > 9.9e29) {
        qn = un = 0.0;
    } else {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

void splint(const std::vector<double>& xa, const std::vector<double>& ya,
            const std::vector<double>& y2a, double x, double& y)
{
    const std::size_t n = xa.size();
    if (n < 2) throw "Bad xa input to routine splint";
    if (ya.size() < n || y2a.size() < n)
        throw "Too few values or second derivatives for a spline! StatFunc::splint";
    // 1-based bisection as in the classical routine.
    std::size_t lo = 1;
    std::size_t hi = n;
    while (hi - lo > 1) {
        const std::size_t k = (hi + lo) / 2;
        if (xa[k - 1] > x)
            hi = k;
        else
            lo = k;
    }
    const double h = xa[hi - 1] - xa[lo - 1];
    if (h == 0.0) throw "Bad xa input to routine splint";
    const double a = (xa[hi - 1] - x) / h;
    const double b = (x - xa[lo - 1]) / h;
    y = a * ya[lo - 1] + b * ya[hi - 1] +
        ((a * a * a - a) * y2a[lo - 1] + (b * b * b - b) * y2a[hi - 1]) * (h * h) / 6.0;
}

}  // namespace StatFunc
