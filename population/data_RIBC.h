// data_RIBC: the population kind of recombinant inbred lines backcrossed to
// one parent, population code 7 (to P1) or 8 (to P2).  It is the backcross
// kind with the recombination fraction of an inbred line, R = 2r / (1 + 2r),
// in the transition matrix (used as given when the map is read with the
// Haldane-Waddington map function, which already yields R); priors
// (0.5, 0.5, 0) or (0, 0.5, 0.5), additive weight 0.5.  An object given any
// other population code produces no genotype.  Created by the population
// factory, owned by the holder of the population object.
#pragma once

#include <vector>

#include "population/data_BC.h"

class data_RIBC : public data_BC {
public:
    data_RIBC(long format, long popu_type, const std::vector<long>& cross);
    data_RIBC();
    ~data_RIBC() override;

    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
};
