// Map functions between cM and recombination fractions.
#include "foundation/GenetFunc.h"

#include <cmath>

#include "foundation/GlobVarb.h"

namespace GenetFunc {

double haldance(double d) {
    // Written as a negated test so that a distance that is not a number is
    // rejected as well.
    if (!(d >= 0)) throw "Illegal distance value! GenetFunc::haldance";
    return 0.5 * (1 - std::exp(-2 * d / 100));
}

double haldance_wadington(double d) {
    if (!(d >= 0)) throw "Illegal distance value! GenetFunc::haldance_wadington";
    const double h = haldance(d);
    return 2 * h / (1 + 2 * h);
}

double kosambi(double d) {
    if (std::isnan(d)) throw "Illegal distance value! GenetFunc::kosambi";
    const double x = 2 * d / 100;
    // Beyond |x| = 20 the quotient below is exactly 1 in double precision;
    // answering directly also keeps very long distances from overflowing the
    // exponential into inf / inf.
    if (x > 20) return 0.5;
    if (x < -20) return -0.5;
    const double e = std::exp(x);
    return 0.5 * (e - 1 / e) / (e + 1 / e);
}

double haldance_cM(double r) {
    if (!(r >= 0 && r < 0.5)) throw "Illegal recombination fraction! GenetFunc::haldance_cM";
    return -50 * std::log1p(-2 * r);
}

double kosambi_cM(double r) {
    if (!(r >= 0 && r < 0.5)) throw "Illegal recombination fraction! GenetFunc::kosambi_cM";
    return 25 * (std::log1p(2 * r) - std::log1p(-2 * r));
}

double r(double d) {
    switch (g_map_function) {
        case 0: return haldance(d);
        case 1: return haldance_wadington(d);
        case 2: return kosambi(d);
        default: throw "Illegal map GenetFunc! GenetFunc::r";
    }
}

}  // namespace GenetFunc
