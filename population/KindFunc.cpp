// Shared pieces of the population kinds' transition matrices.
#include "population/KindFunc.h"

#include "foundation/GlobVarb.h"

namespace KindFunc {

namespace {

// Testing the size first makes a code that the table lacks answer false instead of reading past
// its end, so cols_backcross and cols_F2 can ask for entry 2 of a two-entry table.
bool is_code(const std::vector<char>& codon, std::size_t k, char code)
{
    return codon.size() > k && code == codon[k];
}

}  // namespace

void clear_H(std::vector<std::vector<double>>& H)
{
    H.resize(3);
    for (auto& row : H)
        row.assign(3, 0.0);
}

unsigned cols_homozygous(const std::vector<char>& codon, char code)
{
    if (is_code(codon, 0, code) || (codon.size() > 3 && code == codon[3]))
        return COL_P1;
    if (is_code(codon, 1, code) || (codon.size() > 4 && code == codon[4]))
        return COL_P2;
    return COL_P1 | COL_P2;
}

unsigned cols_backcross(const std::vector<char>& codon, char code, bool to_P1)
{
    if (to_P1) {
        if (is_code(codon, 0, code))
            return COL_P1;
        if (is_code(codon, 2, code))
            return COL_F1;
        return COL_P1 | COL_F1;
    }
    if (is_code(codon, 1, code))
        return COL_P2;
    if (is_code(codon, 2, code))
        return COL_F1;
    return COL_F1 | COL_P2;
}

unsigned cols_F2(const std::vector<char>& codon, char code)
{
    // The tests run in table order and the first match decides, so a character entered twice in
    // the table takes the meaning of its earlier entry.
    if (is_code(codon, 0, code))
        return COL_P1;
    if (is_code(codon, 1, code))
        return COL_P2;
    if (is_code(codon, 2, code))
        return COL_F1;
    // A dominant code tells only which homozygote is absent.
    if (codon.size() > 3 && code == codon[3])
        return COL_P1 | COL_F1;
    if (codon.size() > 4 && code == codon[4])
        return COL_F1 | COL_P2;
    return COL_ALL;
}

void write_H(std::vector<std::vector<double>>& H, const double (&M)[3][3], unsigned cols)
{
    clear_H(H);
    for (int j = 0; j < 3; ++j) {
        // A column left out keeps the zeros of clear_H: cols = 3 (COL_P1 | COL_F1) copies columns
        // 0 and 1 and leaves column 2 zero.
        if (!(cols & (1u << j)))
            continue;
        for (int i = 0; i < 3; ++i)
            H[i][j] = M[i][j];
    }
}

void RI_fraction(double r, double& R, double& S)
{
    if (g_map_function == 1) {
        R = r;
        S = 1 - r;
        return;
    }
    // S comes first because R is built from it: r = 0.25 gives S = 1 / 1.5 = 0.667 and R = 0.5 *
    // 0.667 = 0.333.
    S = 1 / (1 + 2 * r);
    R = 2 * r * S;
}

}  // namespace KindFunc
