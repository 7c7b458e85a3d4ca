// data_DH: the population kind of doubled haploids made from the F1
// (population code 0).  It supplies only the genetics: priors (0.5, 0, 0.5),
// the one-step transition matrix between two loci of a doubled haploid and
// the additive weight 1; everything else is the population object's.  Created
// by the population factory and loaded by data::init; owned by whoever holds
// the population object.  Recombinant inbred lines (data_RI) derive from it
// and replace only the matrix.
#pragma once

#include <vector>

#include "population/data.h"

class data_DH : public data {
public:
    data_DH(long format, long popu_type, const std::vector<long>& cross);
    data_DH();
    ~data_DH() override;

    double AddCoeff() const override;
    // Rows P1P1 and P2P2: (1 - r, 0, r) and (r, 0, 1 - r); the F1 row stays 0.
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
};
