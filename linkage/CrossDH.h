// CrossDH: the class model of doubled haploids: each line carries one
// gamete of the F1, so a pair of markers shows the parental classes with
// (1 - r)/2 each and the recombinant ones with r/2 each; every marker splits
// 1 : 1.  Owned like every builder by the driver.
#pragma once

#include "linkage/Crosslinkage.h"

class CrossDH : public Crosslinkage {
public:
    CrossDH();
    void ProRem(double r) override;
    void Pro() override;
};
