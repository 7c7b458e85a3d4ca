// data_Silkworm_F2: the population kind of a silkworm F2, population code 5.
// In the silkworm one sex (the female) transmits its chromosomes without
// crossing-over, so only one of the two gametes of an F2 individual can be
// recombinant; that changes the transition matrix and nothing else (priors
// and weights are the F2's).  Created by the population factory for a data
// file of organism silkworm, owned by the holder of the population object.
#pragma once

#include <vector>

#include "population/data_F2.h"

class data_Silkworm_F2 : public data_F2 {
public:
    data_Silkworm_F2(long format, long popu_type, const std::vector<long>& cross);
    data_Silkworm_F2();
    ~data_Silkworm_F2() override;

    // Rows P1P1 (1 - r, r, 0), F1 (r/2, 1 - r, r/2), P2P2 (0, r, 1 - r).
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
};
