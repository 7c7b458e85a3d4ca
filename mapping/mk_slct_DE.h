// The marker-interval selector of the models with dominance and environment
// interaction: an interval's design is the four columns of mk_slct_D
// (additive codes of both markers, then their dominance codes), each crossed
// with every environment column (environments inner).  Joins mk_slct_D and
// mk_slct_E over the one shared mk_slct part, which owns the population
// object; owned by the mapping model.  Not copyable.
#pragma once

#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_E.h"

class mk_slct_DE : public mk_slct_D, public mk_slct_E {
public:
    explicit mk_slct_DE(data* popu);
    mk_slct_DE();
    ~mk_slct_DE() override;

    void ItvlCoeffMat(long t, long itvl, Matrix& block) const override;
};
