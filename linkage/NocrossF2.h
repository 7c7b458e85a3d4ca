// NocrossF2: the class models of an F2 in which one parent transmits only
// its two parental chromosomes: the ordinary pair classes show the
// recombinations of the other parent alone, and the sex-linked markers split
// like a backcross to P1 in individuals of sex '1' and like a backcross to
// P2 in those of sex '2'.  Owned like every builder by the driver.
#pragma once

#include "linkage/Nocrosslinkage.h"

class NocrossF2 : public Nocrosslinkage {
public:
    NocrossF2();
    void ProRem(double r) override;
    void Pro() override;
    void SexProRem(double r) override;
};
