// data_F2: the population kind of an F2 made by selfing (or intercrossing)
// the F1, population code 5; also used for the immortalised F2 made from
// doubled haploids.  It supplies only the genetics: priors
// (0.25, 0.5, 0.25), the one-step transition matrix between two loci and the
// additive and dominance weights 0.5 and 0.25.  The immortalised F2 from
// recombinant inbred lines, the crosses between them and the two silkworm
// designs derive from it and replace only the matrix.  Created by the
// population factory, owned by the holder of the population object.
#pragma once

#include <vector>

#include "population/data.h"

class data_F2 : public data {
public:
    data_F2(long format, long popu_type, const std::vector<long>& cross);
    data_F2();
    ~data_F2() override;

    double AddCoeff() const override;
    double DomiCoeff() const override;
    // Rows P1P1 (s^2, 2rs, r^2), F1 (rs, r^2 + s^2, rs), P2P2 (r^2, 2rs, s^2)
    // with s = 1 - r.
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;

protected:
    // The F2 matrix with s and r as the non-recombinant and recombinant
    // fractions of a gamete, restricted by code.
    void F2_H(std::vector<std::vector<double>>& H, double s, double r, char code) const;
};
