// Doubled haploids.
#include "population/data_DH.h"

#include "population/KindFunc.h"

data_DH::data_DH(long format, long popu_type, const std::vector<long>& cross)
    : data(format, popu_type, cross)
{
}

data_DH::data_DH() = default;

data_DH::~data_DH() = default;

double data_DH::AddCoeff() const
{
    return 1.0;
}

void data_DH::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    const double s = 1 - r;
    const double M[3][3] = {{s, 0, r}, {0, 0, 0}, {r, 0, s}};
    KindFunc::write_H(H, M, KindFunc::cols_homozygous(_mk_codon, code));
}

void data_DH::calcu_qk()
{
    _qk.clear();
    _qk.push_back(0.5);
    _qk.push_back(0);
    _qk.push_back(0.5);
}
