// F2 populations.
#include "population/data_F2.h"

#include "population/KindFunc.h"

data_F2::data_F2(long format, long popu_type, const std::vector<long>& cross)
    : data(format, popu_type, cross)
{
}

data_F2::data_F2() = default;

data_F2::~data_F2() = default;

double data_F2::AddCoeff() const
{
    return 0.5;
}

double data_F2::DomiCoeff() const
{
    return 0.25;
}

void data_F2::F2_H(std::vector<std::vector<double>>& H, double s, double r, char code) const
{
    const double M[3][3] = {{s * s, 2 * r * s, r * r},
                            {r * s, r * r + s * s, r * s},
                            {r * r, 2 * r * s, s * s}};
    KindFunc::write_H(H, M, KindFunc::cols_F2(_mk_codon, code));
}

void data_F2::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    F2_H(H, 1 - r, r, code);
}

void data_F2::calcu_qk()
{
    _qk.clear();
    _qk.push_back(0.25);
    _qk.push_back(0.5);
    _qk.push_back(0.25);
}
