// The pair selector of the epistasis model with environments: an interval's
// design is that of mk_slct_E (the additive codes of both markers crossed
// with every environment column), and a pair's design is the two additive
// products of mk_slct_I, each crossed with every environment column
// (environments inner).  Joins mk_slct_I and mk_slct_E over the one shared
// mk_slct part, which owns the population object; owned by the mapping model.
// Meant for populations with several environments.  Not copyable.
#pragma once

#include "mapping/mk_slct_E.h"
#include "mapping/mk_slct_I.h"

class mk_slct_IE : public mk_slct_I, public mk_slct_E {
public:
    explicit mk_slct_IE(data* popu);
    mk_slct_IE();
    ~mk_slct_IE() override;

    // The additive product of the marker pair crossed with the environments.
    void MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const override;
};
