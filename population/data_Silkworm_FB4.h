// data_Silkworm_FB4: the population kind of the silkworm design FB4,
// population code 5.  Only its transition matrix differs from the F2's (it
// is built from h = r/2 and t = 1 - r/2, the silkworm's females transmitting
// without crossing-over); priors and weights are the F2's.  Created by the
// population factory for the type word "FB4" of a silkworm data file, owned
// by the holder of the population object.
#pragma once

#include <vector>

#include "population/data_F2.h"

class data_Silkworm_FB4 : public data_F2 {
public:
    data_Silkworm_FB4(long format, long popu_type, const std::vector<long>& cross);
    data_Silkworm_FB4();
    ~data_Silkworm_FB4() override;

    // With s = 1 - r, h = r/2, t = 1 - r/2: rows P1P1 (st, rt + sh, rh),
    // F1 (ht + sh/2, st + rh, ht + sh/2), P2P2 (rh, rt + sh, st).
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
};
