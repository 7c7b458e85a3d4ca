#include "linkage/CrossRI.h"

CrossRI::CrossRI() = default;

// The recombinant classes count lines, not gametes of r: no EM estimate.
void CrossRI::ProRem(double r)
{
    FixedLineClasses(0.5 / (1.0 + 2.0 * r), r / (1.0 + 2.0 * r), false);
}

void CrossRI::Pro()
{
    FixedLineRatios();
}
