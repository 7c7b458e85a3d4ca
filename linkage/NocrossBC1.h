// NocrossBC1: the class model of a backcross to the first parent in which
// one sex does not recombine: the recombining F1 gives gametes AB and ab with
// (1 - r)/2 each and Ab, aB with r/2 each, so a codominant pair shows
// (P1,P1), (P1,F1), (F1,P1), (F1,F1) and each marker splits P1 : F1 = 1 : 1.
// Dominant markers have no class here and fail the segregation filter.
// Owned like every builder by the driver.
#pragma once

#include "linkage/Crosslinkage.h"

class NocrossBC1 : public Crosslinkage {
public:
    NocrossBC1();
    void ProRem(double r) override;
    void Pro() override;
};
