/*
 * Turns a crossing history into class probabilities for the seven pair types and into
 * single-marker ratios. ProRem pushes a ten-state vector through _cross_hist and sums the result
 * into coarser classes for dominant markers; Pro does the same at one locus with three states.
 * Both take the runs in stored order.
 */
#include "linkage/CrossElse.h"

CrossElse::CrossElse() = default;

void CrossElse::ProRem(double r)
{
    std::vector<double> v(10, 0.0);
    v[4] = 1.0;
    _pair_pro.clear();
    SetExpSelfcross(r);
    SetExpBC1(r);
    SetExpBC2(r);
    for (const std::vector<long>& run : _cross_hist) {
        const Matrix& m = run[0] == 1 ? _exp_self : run[0] == 2 ? _exp_BC1 : _exp_BC2;
        for (long k = 0; k < run[1]; ++k) v = MatrixMultiply(v, m);
    }
    // Marker data cannot tell AB/ab from Ab/aB, so both phases become one class; after the erase,
    // g[3 * first + second] is a codominant class.
    v[4] = v[4] + v[5];
    v.erase(v.begin() + 5);
    const std::vector<double>& g = v;
    _pair_pro.push_back(g);
    _pair_pro.push_back({g[0] + g[1], g[2], g[3] + g[4], g[5], g[6] + g[7], g[8]});
    _pair_pro.push_back({g[1] + g[2], g[0], g[4] + g[5], g[3], g[7] + g[8], g[6]});
    _pair_pro.push_back({g[0] + g[1] + g[3] + g[4], g[2] + g[5], g[6] + g[7], g[8]});
    _pair_pro.push_back({g[4] + g[5] + g[7] + g[8], g[3] + g[6], g[1] + g[2], g[0]});
    _pair_pro.push_back({g[1] + g[2] + g[4] + g[5], g[0] + g[3], g[7] + g[8], g[6]});
    _pair_pro.push_back({g[3] + g[4] + g[6] + g[7], g[5] + g[8], g[0] + g[1], g[2]});
}

void CrossElse::Pro()
{
    static const double step[3][3][3] = {
        {{1, 0, 0}, {0.25, 0.5, 0.25}, {0, 0, 1}},   // selfing
        {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}},       // backcross to P1
        {{0, 1, 0}, {0, 0.5, 0.5}, {0, 0, 1}},       // backcross to P2
    };
    std::vector<double> u = {0.0, 1.0, 0.0};
    for (const std::vector<long>& run : _cross_hist) {
        const auto& m = step[run[0] - 1];
        for (long k = 0; k < run[1]; ++k) {
            std::vector<double> next(3, 0.0);
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) next[j] += u[i] * m[i][j];
            u = next;
        }
    }
    // One backcross to P1 gives _seg_F1P1 = {1, 0}, so Selectmarker drops such markers.
    _seg_cod = {u[0], u[1], u[2]};
    _seg_F1P1 = {u[0] + u[1], u[2]};
    _seg_F1P2 = {u[1] + u[2], u[0]};
}
