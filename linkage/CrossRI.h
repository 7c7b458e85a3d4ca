// CrossRI: the class model of recombinant inbred lines by selfing: the
// classes of doubled haploids with the line fraction R = 2r / (1 + 2r) in
// place of r (parental classes (1 - R)/2, recombinant ones R/2), so the
// estimate is r itself.  Owned like every builder by the driver.
#pragma once

#include "linkage/Crosslinkage.h"

class CrossRI : public Crosslinkage {
public:
    CrossRI();
    void ProRem(double r) override;
    void Pro() override;
};
