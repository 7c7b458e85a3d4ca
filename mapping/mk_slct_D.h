// The marker-interval selector of the models with dominance: an interval's
// design holds the additive and the dominance codes of its two flanking
// markers.  Derives virtually from mk_slct, which owns the population object;
// owned by the mapping model like every selector.  Not copyable.
#pragma once

#include "mapping/mk_slct.h"

class mk_slct_D : public virtual mk_slct {
public:
    explicit mk_slct_D(data* popu);
    mk_slct_D();
    ~mk_slct_D() override;

    // Additive codes of the left and right marker, then their dominance
    // codes.
    void ItvlCoeffMat(long t, long itvl, Matrix& block) const override;
    bool uses_mk_D() const override;
};
