// The pair selector of the model with dominance and all four kinds of
// epistasis: an interval's design is that of mk_slct_D; a pair's design has
// eight columns, for the left markers and then for the right markers the
// products AA, AD, DA and DD of the two markers' additive (A) and dominance
// (D) codes, the first interval's code first.  Derives from mk_slct_DI_A
// (one shared mk_slct part, which owns the population object); owned by the
// mapping model.  Not copyable.
#pragma once

#include "mapping/mk_slct_DI_A.h"

class mk_slct_DI_B : public mk_slct_DI_A {
public:
    explicit mk_slct_DI_B(data* popu);
    mk_slct_DI_B();
    ~mk_slct_DI_B() override;

    // A1*A2, A1*D2, D1*A2, D1*D2 of the marker pair.
    void MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const override;
};
