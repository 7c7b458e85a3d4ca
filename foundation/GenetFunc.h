// Map functions: the conversion of a genetic distance in cM into a
// recombination fraction, and of a fraction back into a distance.
//
// A namespace of stateless free functions, owned by nobody.  GenetFunc::r
// dispatches on the global g_map_function (0 Haldane, 1 Haldane-Waddington for
// recombinant inbred lines by selfing, 2 Kosambi), read anew at every call.
// Haldane and Haldane-Waddington must not be given a negative distance, and no
// function may be given a distance that is not a number: both throw.
#pragma once

namespace GenetFunc {

// 0.5 (1 - exp(-2d/100)).  Throws "Illegal distance value! GenetFunc::haldance".
double haldance(double d);

// 2h / (1 + 2h) with h = haldance(d).  Throws
// "Illegal distance value! GenetFunc::haldance_wadington".
double haldance_wadington(double d);

// 0.5 tanh(2d/100); a negative distance gives the negative fraction.  Throws
// "Illegal distance value! GenetFunc::kosambi" for a distance that is not a
// number.
double kosambi(double d);

// The distance in cM of a recombination fraction 0 <= r < 0.5 under
// Haldane's map function, -50 ln(1 - 2r), the inverse of haldance.  Throws
// "Illegal recombination fraction! GenetFunc::haldance_cM" for any other r.
double haldance_cM(double r);

// The same under Kosambi's map function, 25 ln((1 + 2r) / (1 - 2r)), the
// inverse of kosambi.  Throws "Illegal recombination fraction!
// GenetFunc::kosambi_cM" for r outside [0, 0.5).
double kosambi_cM(double r);

// The fraction by the map function in g_map_function.  Throws
// "Illegal map GenetFunc! GenetFunc::r" for any other code.
double r(double d);

}  // namespace GenetFunc
