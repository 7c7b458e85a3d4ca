// The pair selector of the model with dominance and additive-by-additive
// epistasis: an interval's design is that of mk_slct_D (additive and
// dominance codes of both markers), a pair's design that of mk_slct_I (the
// additive products of the left markers and of the right markers).  Joins
// mk_slct_D and mk_slct_I over the one shared mk_slct part, which owns the
// population object; owned by the mapping model.  Not copyable.
#pragma once

#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_I.h"

class mk_slct_DI_A : public mk_slct_D, public mk_slct_I {
public:
    explicit mk_slct_DI_A(data* popu);
    mk_slct_DI_A();
    ~mk_slct_DI_A() override;
};
