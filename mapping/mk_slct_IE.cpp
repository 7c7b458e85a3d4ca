/*
 * Builds marker-pair designs through MkPairCols, with environments and without dominance.
 */
#include "mapping/mk_slct_IE.h"

// The most derived class must itself pass popu to the virtual base.
mk_slct_IE::mk_slct_IE(data* popu) : mk_slct(popu), mk_slct_I(), mk_slct_E() {}

mk_slct_IE::mk_slct_IE() : mk_slct(), mk_slct_I(), mk_slct_E() {}

mk_slct_IE::~mk_slct_IE() = default;

void mk_slct_IE::MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const
{
    MkPairCols(t, m1, m2, false, true, half);
}
