// data_IF2: the population kind of an immortalised F2 made by crossing pairs
// of recombinant inbred lines, population code 6.  It is the F2 kind with the
// recombination fraction of an inbred line, R = 2r / (1 + 2r), in the
// transition matrix (used as given when the map is read with the
// Haldane-Waddington map function, which already yields R); priors and
// weights are the F2's.  Crosses between recombinant inbred lines (data_RIX)
// derive from it.  Created by the population factory, owned by the holder of
// the population object.
#pragma once

#include <vector>

#include "population/data_F2.h"

class data_IF2 : public data_F2 {
public:
    data_IF2(long format, long popu_type, const std::vector<long>& cross);
    data_IF2();
    ~data_IF2() override;

    // The F2 matrix with S = 1 - R in place of 1 - r and R in place of r.
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
};
