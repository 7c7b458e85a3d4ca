/*
 * Constructs the joined selector, passing popu directly to the shared base.
 */
#include "mapping/mk_slct_DI_A.h"

mk_slct_DI_A::mk_slct_DI_A(data* popu) : mk_slct(popu), mk_slct_D(), mk_slct_I() {}

mk_slct_DI_A::mk_slct_DI_A() : mk_slct(), mk_slct_D(), mk_slct_I() {}

mk_slct_DI_A::~mk_slct_DI_A() = default;
