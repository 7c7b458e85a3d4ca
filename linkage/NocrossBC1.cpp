/*
 * Fills the codominant pair classes and the 1 : 1 marker ratio, leaving all other table entries
 * untouched.
 */
#include "linkage/NocrossBC1.h"

NocrossBC1::NocrossBC1() = default;

void NocrossBC1::ProRem(double r)
{
    // With r = 0.2 the four classes get 0.4, 0.1, 0.1 and 0.4.
    const double a = (1.0 - r) / 2, x = r / 2;
    std::vector<double>& t0 = _pair_pro[0];
    t0[0] = a, t0[1] = x, t0[3] = x, t0[4] = a;
    _pair_rec[0][1] = _pair_rec[0][3] = 1.0;
}

void NocrossBC1::Pro()
{
    _seg_cod[0] = 0.5;
    _seg_cod[1] = 0.5;
}
