/*
 * Switches on the dominance products in MkPairCols without environments, so each half has four
 * columns.
 */
#include "mapping/mk_slct_DI_B.h"

mk_slct_DI_B::mk_slct_DI_B(data* popu) : mk_slct(popu), mk_slct_DI_A() {}

mk_slct_DI_B::mk_slct_DI_B() : mk_slct(), mk_slct_DI_A() {}

mk_slct_DI_B::~mk_slct_DI_B() = default;

void mk_slct_DI_B::MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const
{
    MkPairCols(t, m1, m2, true, false, half);
}
