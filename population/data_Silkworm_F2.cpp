// Silkworm F2 populations.
#include "population/data_Silkworm_F2.h"

#include "population/KindFunc.h"

// Leaves construction to data_F2 and overrides only the step matrix.
data_Silkworm_F2::data_Silkworm_F2(long format, long popu_type, const std::vector<long>& cross)
    : data_F2(format, popu_type, cross)
{
}

data_Silkworm_F2::data_Silkworm_F2() = default;

data_Silkworm_F2::~data_Silkworm_F2() = default;

void data_Silkworm_F2::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    const double s = 1 - r;
    // Each row sums to 1: at r = 0.1 the F1 row is 0.05, 0.9, 0.05.
    const double M[3][3] = {{s, r, 0}, {r / 2, s, r / 2}, {0, r, s}};
    KindFunc::write_H(H, M, KindFunc::cols_F2(_mk_codon, code));
}
