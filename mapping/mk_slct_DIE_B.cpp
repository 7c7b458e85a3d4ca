/*
 * Switches on both dominance and environment products in MkPairCols; with 3 environment columns,
 * each half has 12 columns.
 */
#include "mapping/mk_slct_DIE_B.h"

mk_slct_DIE_B::mk_slct_DIE_B(data* popu) : mk_slct(popu), mk_slct_DIE_A() {}

mk_slct_DIE_B::mk_slct_DIE_B() : mk_slct(), mk_slct_DIE_A() {}

mk_slct_DIE_B::~mk_slct_DIE_B() = default;

void mk_slct_DIE_B::MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const
{
    MkPairCols(t, m1, m2, true, true, half);
}
