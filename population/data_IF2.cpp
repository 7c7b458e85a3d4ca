// Immortalised F2 populations from recombinant inbred lines.
#include "population/data_IF2.h"

#include "population/KindFunc.h"

data_IF2::data_IF2(long format, long popu_type, const std::vector<long>& cross)
    : data_F2(format, popu_type, cross)
{
}

data_IF2::data_IF2() = default;

data_IF2::~data_IF2() = default;

void data_IF2::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    double R, S;
    KindFunc::RI_fraction(r, R, S);
    F2_H(H, S, R, code);
}
