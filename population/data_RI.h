// data_RI: the population kind of recombinant inbred lines made by selfing
// (population code 1).  It is the doubled-haploid kind with the recombination
// fraction of an inbred line, R = 2r / (1 + 2r), in the transition matrix;
// priors (0.5, 0, 0.5) and the additive weight 1 are inherited.  When the map
// is read with the Haldane-Waddington map function the fraction given already
// is R and is used as it stands.  Created by the population factory, owned by
// the holder of the population object.
#pragma once

#include <vector>

#include "population/data_DH.h"

class data_RI : public data_DH {
public:
    data_RI(long format, long popu_type, const std::vector<long>& cross);
    data_RI();
    ~data_RI() override;

    // Rows P1P1 and P2P2: (S, 0, R) and (R, 0, S).
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
};
