// Recombinant inbred lines.
#include "population/data_RI.h"

#include "population/KindFunc.h"

data_RI::data_RI(long format, long popu_type, const std::vector<long>& cross)
    : data_DH(format, popu_type, cross)
{
}

data_RI::data_RI() = default;

data_RI::~data_RI() = default;

void data_RI::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    double R, S;
    KindFunc::RI_fraction(r, R, S);
    const double M[3][3] = {{S, 0, R}, {0, 0, 0}, {R, 0, S}};
    KindFunc::write_H(H, M, KindFunc::cols_homozygous(_mk_codon, code));
}
