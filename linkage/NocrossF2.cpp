/*
 * Supplies the pair-class probabilities, marker ratios and sex-specific pair classes of the F2
 * model. ProRem and SexProRem overwrite their tables for the given r, so results must be read
 * before the next call; Pro sets constants.
 */
#include "linkage/NocrossF2.h"

NocrossF2::NocrossF2() = default;

void NocrossF2::ProRem(double r)
{
    // With r = 0.2 these are 0.2, 0.05, 0.45 and 0.7; row 3 sums to 0.7 + 0.05 + 0.05 + 0.2 = 1.
    const double a = (1.0 - r) / 4, b = r / 4, c = (2.0 - r) / 4, d = (3.0 - r) / 4;
    _pair_pro[0] = {a, b, 0.0, b, (1.0 - r) / 2, b, 0.0, b, a};
    _pair_pro[1] = {0.25, 0.0, c, b, b, a};
    _pair_pro[2] = {b, a, c, b, 0.25, 0.0};
    _pair_pro[3] = _pair_pro[4] = {d, b, b, a};
    _pair_pro[5] = _pair_pro[6] = {0.5, 0.25, 0.25, 0.0};
}

void NocrossF2::Pro()
{
    _seg_cod = {0.25, 0.5, 0.25};
    _seg_F1P1 = {0.75, 0.25};
    _seg_F1P2 = {0.75, 0.25};
}

void NocrossF2::SexProRem(double r)
{
    const double a = (1.0 - r) / 2, x = r / 2;
    std::vector<std::vector<double>>& p1 = _sex_pair_pro1;
    std::vector<std::vector<double>>& p2 = _sex_pair_pro2;
    // Sex '1': P1 and F1 (a backcross to P1); sex '2': F1 and P2.
    p1[0] = {a, x, 0, x, a, 0, 0, 0, 0};
    p2[0] = {0, 0, 0, 0, a, x, 0, x, a};
    p1[1] = {0.5, 0, 0.5, 0, 0, 0};
    p2[1] = {0, 0, a, x, x, a};
    p1[2] = {x, a, a, x, 0, 0};
    p2[2] = {0, 0, 0.5, 0, 0.5, 0};
    // An all-zero row means that this sex has no class for the pair type.
    p1[3] = {0, 0, 0, 0};
    p2[3] = {a, x, x, a};
    p1[4] = {a, x, x, a};
    p2[4] = {0, 0, 0, 0};
    p1[5] = {0.5, 0.5, 0, 0};
    p2[5] = {0.5, 0, 0.5, 0};
    p1[6] = {0.5, 0, 0.5, 0};
    p2[6] = {0.5, 0.5, 0, 0};
}
