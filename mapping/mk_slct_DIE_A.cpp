/*
 * Forwards the interval design to mk_slct_DE and leaves the pair design inherited.
 */
#include "mapping/mk_slct_DIE_A.h"

mk_slct_DIE_A::mk_slct_DIE_A(data* popu) : mk_slct(popu), mk_slct_DE(), mk_slct_IE() {}

mk_slct_DIE_A::mk_slct_DIE_A() : mk_slct(), mk_slct_DE(), mk_slct_IE() {}

mk_slct_DIE_A::~mk_slct_DIE_A() = default;

void mk_slct_DIE_A::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    // The qualified call bypasses virtual dispatch, which would re-enter this override.
    mk_slct_DE::ItvlCoeffMat(t, itvl, block);
}
