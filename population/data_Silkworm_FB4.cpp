// Silkworm FB4 populations.
#include "population/data_Silkworm_FB4.h"

#include "population/KindFunc.h"

// Keeps data_F2's construction and replaces only the step matrix, built from r through s, h and t.
data_Silkworm_FB4::data_Silkworm_FB4(long format, long popu_type, const std::vector<long>& cross)
    : data_F2(format, popu_type, cross)
{
}

data_Silkworm_FB4::data_Silkworm_FB4() = default;

data_Silkworm_FB4::~data_Silkworm_FB4() = default;

void data_Silkworm_FB4::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    const double s = 1 - r;
    const double h = r / 2;
    const double t = 1 - r / 2;
    // Each row sums to 1: r = 0.2 gives s = 0.8, h = 0.1, t = 0.9 and a first row of 0.72, 0.26,
    // 0.02.
    const double M[3][3] = {{s * t, r * t + s * h, r * h},
                            {h * t + s * h / 2, s * t + r * h, h * t + s * h / 2},
                            {r * h, r * t + s * h, s * t}};
    KindFunc::write_H(H, M, KindFunc::cols_F2(_mk_codon, code));
}
