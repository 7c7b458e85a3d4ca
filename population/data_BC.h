// data_BC: the population kind of a backcross of the F1 to one parent,
// population code 2 (to P1) or 3 (to P2), the code telling which parent was
// the recurrent one.  It supplies only the genetics: priors (0.5, 0.5, 0) or
// (0, 0.5, 0.5), the one-step transition matrix between two loci and the
// additive weight 0.5.  An object given any other population code produces no
// genotype (all-zero matrices).  Created by the population factory, owned by
// the holder of the population object.  The backcrosses of recombinant inbred
// lines (data_RIBC) derive from it.
#pragma once

#include <vector>

#include "population/data.h"

class data_BC : public data {
public:
    data_BC(long format, long popu_type, const std::vector<long>& cross);
    data_BC();
    ~data_BC() override;

    double AddCoeff() const override;
    // To P1 (code 2): rows P1P1 (1 - r, r, 0), F1 (r, 1 - r, 0); to P2
    // (code 3): rows F1 (0, 1 - r, r), P2P2 (0, r, 1 - r).
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;

protected:
    // The backcross matrix with s and r as the non-recombinant and
    // recombinant fractions, restricted by code.
    void backcross_H(std::vector<std::vector<double>>& H, double s, double r, char code,
                     bool to_P1) const;
    // _qk grown to three entries (entries present keep their values), the F1
    // entry 0.5 and the recurrent parent's homozygote 0.5.
    void backcross_qk(bool to_P1, bool to_P2);
};
