// CrossElse: the class model of every other population in which both sexes
// recombine (F2 family, backcrosses, crossing histories): the two-locus
// genotype distribution is walked from the F1 (AB/ab) through the crossing
// history, generation by generation, with the ten-state step matrices, and
// the one-locus ratios through the same history with the three-state ones.
// Owned like every builder by the driver.
#pragma once

#include "linkage/Crosslinkage.h"

class CrossElse : public Crosslinkage {
public:
    CrossElse();
    void ProRem(double r) override;
    void Pro() override;
};
