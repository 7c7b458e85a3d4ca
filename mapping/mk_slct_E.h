// The marker-interval selector of the models with environment interaction:
// an interval's design is the additive code of each flanking marker crossed
// with every environment column (environments inner).  Derives virtually
// from mk_slct, which owns the population object; owned by the mapping model.
// Meant for populations with several environments (with one there is no
// environment design to cross with).  Not copyable.
#pragma once

#include <cstddef>
#include <vector>

#include "mapping/mk_slct.h"

class mk_slct_E : public virtual mk_slct {
public:
    explicit mk_slct_E(data* popu);
    mk_slct_E();
    ~mk_slct_E() override;

    void ItvlCoeffMat(long t, long itvl, Matrix& block) const override;

protected:
    // block := each of the count columns cols[0 .. count-1] crossed with
    // every column of U, environments inner: block[c * E + k] = cols[c] times
    // U[k] element by element.  A block reused from call to call is filled
    // in its own storage.
    static void CrossEnv(const Matrix& U, const std::vector<double>* const* cols,
                         std::size_t count, Matrix& block);
};
