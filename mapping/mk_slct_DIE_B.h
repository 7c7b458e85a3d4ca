// The pair selector of the model with dominance, all four kinds of epistasis
// and environments: an interval's design is that of mk_slct_DE; a pair's
// design is the eight columns of mk_slct_DI_B (AA, AD, DA, DD of the left
// markers, then of the right markers), each crossed with every environment
// column (environments inner).  Derives from mk_slct_DIE_A (one shared
// mk_slct part, which owns the population object); owned by the mapping
// model.  Meant for populations with several environments.  Not copyable.
#pragma once

#include "mapping/mk_slct_DIE_A.h"

class mk_slct_DIE_B : public mk_slct_DIE_A {
public:
    explicit mk_slct_DIE_B(data* popu);
    mk_slct_DIE_B();
    ~mk_slct_DIE_B() override;

    // A1*A2, A1*D2, D1*A2, D1*D2 of the marker pair, each crossed with the
    // environments.
    void MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const override;
};
