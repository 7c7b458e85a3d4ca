// Recombinant inbred lines backcrossed to either parent.
#include "population/data_RIBC.h"

#include "population/KindFunc.h"

data_RIBC::data_RIBC(long format, long popu_type, const std::vector<long>& cross)
    : data_BC(format, popu_type, cross)
{
}

data_RIBC::data_RIBC() = default;

data_RIBC::~data_RIBC() = default;

void data_RIBC::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    if (_popu_type != 7 && _popu_type != 8) {
        KindFunc::clear_H(H);
        return;
    }
    double R, S;
    KindFunc::RI_fraction(r, R, S);
    backcross_H(H, S, R, code, _popu_type == 7);
}

void data_RIBC::calcu_qk()
{
    backcross_qk(_popu_type == 7, _popu_type == 8);
}
