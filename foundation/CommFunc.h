// Number helpers shared by every unit: the absolute value, the program's one
// tolerance test for doubles (FloatEqual / FloatNotEqual, also its test for
// zero), square, max, min and sign transfer.
//
// A namespace of stateless free functions, owned by nobody; they are defined
// inline here because the scans and matrix code call them in their innermost
// loops.  They never fail.  The tolerance is absolute, so they must not be
// used to compare large numbers for equality of their leading digits.
#pragma once

#include <cmath>

namespace CommFunc {

// The machine epsilon of doubles, 2^-52: the tolerance of FloatEqual.
inline constexpr double DoubleErr = 2.220446049250313e-16;

// |x| in extended precision.
inline long double Abs(const double& x) {
    return std::fabs(static_cast<long double>(x));
}

// True when |a - b| (difference formed as a double) is strictly below
// DoubleErr; false when a or b is not a number.
inline bool FloatEqual(double a, double b) {
    const double diff = a - b;
    return Abs(diff) < DoubleErr;
}

// True when |a - b| is at least DoubleErr; false when a or b is not a number.
inline bool FloatNotEqual(double a, double b) {
    const double diff = a - b;
    return Abs(diff) >= DoubleErr;
}

inline double Sqr(const double& x) { return x * x; }

// The larger of a and b; a on a tie, on +0 against -0 and when either is NaN.
inline double Max(const double& a, const double& b) { return b > a ? b : a; }

// The smaller of a and b; a on a tie, on +0 against -0 and when either is NaN.
inline double Min(const double& a, const double& b) { return b < a ? b : a; }

// |a| with the sign of b; -0 counts as non-negative, a NaN b as negative.
inline double Sign(const double& a, const double& b) {
    const double mag = std::fabs(a);
    return b >= 0 ? mag : -mag;
}

}  // namespace CommFunc
