// Nocrosslinkage: the map builder for F2 populations of species in which one
// sex does not recombine (every individual carries the sex code '1' or
// '2').  Before the segregation filter it takes out the sex-linked markers,
// whose genotypes split P1 : F1 = 1 : 1 in individuals of sex '1' and
// F1 : P2 = 1 : 1 in those of sex '2'; they are never filtered or erased,
// their recombination fractions are estimated from both sexes together with
// a sex-specific model (SexProRem, nof, nomaxf), and they form one group
// without linkage test, written after all others.  The other markers go
// through the steps of the base with the class model of NocrossF2.  From
// FindSexMarker on, ordinary rows and sex rows are two index spaces tied to
// the marker list by _mk_idx and _sex_mk_idx.  Owned by the driver like
// every builder.
#pragma once

#include "linkage/Linkage.h"

class Nocrosslinkage : public Linkage {
public:
    Nocrosslinkage();
    ~Nocrosslinkage() override;

    void Run() override;
    void Putoutfile() override;
    // Fills _sex_pair_pro1 and _sex_pair_pro2 at r (nothing here).
    virtual void SexProRem(double r);

    void setsize();
    void FindSexMarker();
    // True when the counts a and b fit a 1 : 1 split at level sl; throws
    // when both are 0.
    bool test(double a, double b, double sl) const;
    void SexMLAlg(std::vector<std::vector<char>> rows);
    double nof(double r, long type, const std::vector<double>& cnt1, const std::vector<double>& cnt2);
    double nomaxf(double lo, double hi, long type, const std::vector<double>& cnt1,
                  const std::vector<double>& cnt2);

    const Groups& sex_LG_ord() const { return _sex_LG_ord; }
    const Matrix& sex_rec_frac() const { return _sex_rec_frac; }
    const std::vector<long>& sex_mk_idx() const { return _sex_mk_idx; }
    const std::vector<long>& mk_idx() const { return _mk_idx; }

protected:
    // The sex group as it is written: the ordered sex markers when there are
    // at least two, else none.
    bool WritesSexGroup() const;
    // The two-sex log-likelihood from the class log-likelihoods of each sex.
    static double TwoSex(double l1, double n1, double l2, double n2);
    const std::vector<std::vector<char>>& NeverSexClasses(int sex);

    std::vector<std::vector<char>> _sex_mk_genotype;
    std::vector<std::vector<double>> _sex_pair_pro1;
    std::vector<std::vector<double>> _sex_pair_pro2;
    Matrix _sex_rec_frac;
    Matrix _sex_gen_dst;
    Groups _sex_LG;
    Groups _sex_LG_ord;
    // Classes of each sex's table impossible at every candidate.
    std::vector<std::vector<char>> _never1, _never2;
};
