// Crosslinkage: the map builder for populations in which both sexes
// recombine (and the backcross builder NocrossBC1).  It fixes the order of
// the construction steps (Run) and writes the map and data files
// (Putoutfile); its population classes CrossDH, CrossRI, CrossElse and
// NocrossBC1 supply the class models.  It holds the one-generation step
// matrices of the two-locus genotypes (selfing, backcross to P1, backcross to
// P2) that CrossElse walks a crossing history with.
//
// Two-locus states of the step matrices, rows before and columns after one
// generation: 0 AABB, 1 AABb, 2 AAbb, 3 AaBB, 4 AB/ab, 5 Ab/aB, 6 Aabb,
// 7 aaBB, 8 aaBb, 9 aabb (A, B the first parent's alleles).
#pragma once

#include "linkage/Linkage.h"

class Crosslinkage : public Linkage {
public:
    Crosslinkage();
    ~Crosslinkage() override;

    void Run() override;
    void Putoutfile() override;

    void SetExpSelfcross(double r);
    void SetExpBC1(double r);
    void SetExpBC2(double r);

    const Matrix& exp_self() const { return _exp_self; }
    const Matrix& exp_BC1() const { return _exp_BC1; }
    const Matrix& exp_BC2() const { return _exp_BC2; }

protected:
    // Fills the class tables of a population of fixed lines whose parental
    // classes have probability a each and recombinant classes x each; with
    // rec, also the recombinant gametes per line of each class (1 in the
    // recombinant classes) for the EM estimate.
    void FixedLineClasses(double a, double x, bool rec);
    // Every marker of fixed lines splits 1 : 1.
    void FixedLineRatios();

    Matrix _exp_self;
    Matrix _exp_BC1;
    Matrix _exp_BC2;
};
