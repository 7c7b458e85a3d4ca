// Backcrosses of the F1 to either parent.
#include "population/data_BC.h"

#include "population/KindFunc.h"

data_BC::data_BC(long format, long popu_type, const std::vector<long>& cross)
    : data(format, popu_type, cross)
{
}

data_BC::data_BC() = default;

data_BC::~data_BC() = default;

double data_BC::AddCoeff() const
{
    // Equals the prior of the one homozygote this cross can produce; the other homozygote has
    // prior 0.
    return 0.5;
}

void data_BC::backcross_H(std::vector<std::vector<double>>& H, double s, double r, char code,
                          bool to_P1) const
{
    const unsigned cols = KindFunc::cols_backcross(_mk_codon, code, to_P1);
    if (to_P1) {
        // For r = 0.1 an F1 at the nearer locus gives (0.1, 0.9, 0). The P2P2 row stays zero
        // because that genotype cannot arise here.
        const double M[3][3] = {{s, r, 0}, {r, s, 0}, {0, 0, 0}};
        KindFunc::write_H(H, M, cols);
    } else {
        const double M[3][3] = {{0, 0, 0}, {0, s, r}, {0, r, s}};
        KindFunc::write_H(H, M, cols);
    }
}

void data_BC::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const
{
    // Any other code clears H, so a matrix reused between calls keeps no old values.
    if (_popu_type == 2 || _popu_type == 3)
        backcross_H(H, 1 - r, r, code, _popu_type == 2);
    else
        KindFunc::clear_H(H);
}

void data_BC::backcross_qk(bool to_P1, bool to_P2)
{
    if (_qk.size() < 3)
        _qk.resize(3, 0.0);
    // If both flags are set to_P1 wins; with neither, only this F1 entry is written.
    _qk[1] = 0.5;
    if (to_P1)
        _qk[0] = 0.5;
    else if (to_P2)
        _qk[2] = 0.5;
}

void data_BC::calcu_qk()
{
    backcross_qk(_popu_type == 2, _popu_type == 3);
}
