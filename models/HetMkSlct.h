// The marker-interval selector of the heterosis-QTL model: an interval's
// design is the dominance codes of its two flanking markers alone, so the
// pre-selection of cofactor intervals looks for intervals with dominance
// effects only.  Everything else (the interval scan, thresholds, peak filter,
// stepwise reduction, cofactor blocks) is the base selector's.  Derives from
// mk_slct_D over the one virtual mk_slct part, which owns the population
// object; owned by the HetQTL model the factory builds with it.  It must be
// given a population that gives dominance codes of its markers.  Not
// copyable.
#pragma once

#include "mapping/mk_slct_D.h"

class HetMkSlct : public mk_slct_D {
public:
    // Builds the shared mk_slct part with the population (owned from now
    // on), then the mk_slct_D part.
    explicit HetMkSlct(data* popu);
    // No population; nothing calls it.
    HetMkSlct();
    ~HetMkSlct() override;

    // block := the dominance codes of the left and the right marker of
    // interval itvl (serial number of its left marker) for trait t: two
    // columns.  Throws, naming the interval, for a number that is no marker
    // interval.  block's storage is reused.
    void ItvlCoeffMat(long t, long itvl, Matrix& block) const override;
};
