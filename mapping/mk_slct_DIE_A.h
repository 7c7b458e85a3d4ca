// The pair selector of the model with dominance, additive-by-additive
// epistasis and environments: an interval's design is that of mk_slct_DE
// (the additive and dominance codes of both markers crossed with the
// environments), a pair's design that of mk_slct_IE (the additive products
// crossed with the environments).  Joins mk_slct_DE and mk_slct_IE over the
// one shared mk_slct part, which owns the population object; owned by the
// mapping model.  Meant for populations with several environments.  Not
// copyable.
#pragma once

#include "mapping/mk_slct_DE.h"
#include "mapping/mk_slct_IE.h"

class mk_slct_DIE_A : public mk_slct_DE, public mk_slct_IE {
public:
    explicit mk_slct_DIE_A(data* popu);
    mk_slct_DIE_A();
    ~mk_slct_DIE_A() override;

    // That of mk_slct_DE: both parents hold an environment selector, so the
    // interval design is named here.
    void ItvlCoeffMat(long t, long itvl, Matrix& block) const override;
};
