/*
 * Gives the shared fixed-line tables their doubled-haploid probabilities, recombinant counts
 * included.
 */
#include "linkage/CrossDH.h"

CrossDH::CrossDH() = default;

void CrossDH::ProRem(double r)
{
    FixedLineClasses((1.0 - r) / 2, r / 2, true);
}

void CrossDH::Pro()
{
    FixedLineRatios();
}
