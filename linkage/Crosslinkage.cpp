/*
 * Drives a map construction from marker kinds to ordered groups, and prepares the step matrices
 * and fixed-line tables that population models draw on. Run hands results on through members:
 * Selectmarker shrinks _mk_genotype, MLAlgrithm turns it into _rec_frac, and the distances made
 * from that feed the ordering. Filtering has to come before the pairwise matrices, because their
 * indices are row numbers.
 */
#include "linkage/Crosslinkage.h"

Crosslinkage::Crosslinkage() = default;
Crosslinkage::~Crosslinkage() = default;

void Crosslinkage::Run()
{
    // Kinds come first, since Selectmarker picks codes and ratios by kind.
    DetectMarType();
    Selectmarker();
    RequireMarkers();
    MLAlgrithm(_mk_genotype);
    _gen_dst = TransGenDistance(_rec_frac);
    Grouping();
    _LG_ord = _order_mtd == 0 ? Ordering(_LG, _gen_dst) : Order(_LG, _gen_dst);
    Grouperase();
    RequireGroups();
}

void Crosslinkage::Putoutfile()
{
    std::vector<OutGroup> groups;
    for (const std::vector<long>& g : _LG_ord) groups.push_back(MakeOutGroup(g, _gen_dst, nullptr, _mk_genotype));
    WriteFiles(groups, false, _map_func == 0 ? "H" : "K");
}

namespace {

Linkage::Matrix zero10()
{
    return Linkage::Matrix(10, std::vector<double>(10, 0.0));
}

}  // namespace

void Crosslinkage::SetExpSelfcross(double r)
{
    const double s = 1.0 - r;
    Matrix& m = _exp_self;
    m = zero10();
    m[0][0] = 1.0;
    m[1][0] = 0.25, m[1][1] = 0.5, m[1][2] = 0.25;
    m[2][2] = 1.0;
    m[3][0] = 0.25, m[3][3] = 0.5, m[3][7] = 0.25;
    // Gametes AB and ab have s/2 each, Ab and aB r/2 each: AABB gets s * s / 4, and AABb, reached
    // in two ways, r * s / 2. Row 5 exchanges r and s.
    m[4] = {s * s / 4, r * s / 2, r * r / 4, r * s / 2, s * s / 2, r * r / 2, r * s / 2, r * r / 4, r * s / 2, s * s / 4};
    m[5] = {r * r / 4, r * s / 2, s * s / 4, r * s / 2, r * r / 2, s * s / 2, r * s / 2, s * s / 4, r * s / 2, r * r / 4};
    // Rows 6 to 9 are rows 3 to 0 read backwards.
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j < 10; ++j) m[9 - i][j] = m[i][9 - j];
}

void Crosslinkage::SetExpBC1(double r)
{
    const double h = (1.0 - r) / 2, x = r / 2;
    Matrix& m = _exp_BC1;
    m = zero10();
    m[0][0] = 1.0;
    m[1][0] = 0.5, m[1][1] = 0.5;
    m[2][1] = 1.0;
    m[3][0] = 0.5, m[3][3] = 0.5;
    // P1 gives only AB gametes, so the heterozygote's own gamete decides the state.
    m[4][0] = h, m[4][1] = x, m[4][3] = x, m[4][4] = h;
    m[5][0] = x, m[5][1] = h, m[5][3] = h, m[5][4] = x;
    m[6][1] = 0.5, m[6][4] = 0.5;
    m[7][3] = 1.0;
    m[8][3] = 0.5, m[8][4] = 0.5;
    m[9][4] = 1.0;
}

void Crosslinkage::SetExpBC2(double r)
{
    const double h = (1.0 - r) / 2, x = r / 2;
    Matrix& m = _exp_BC2;
    m = zero10();
    m[0][4] = 1.0;
    m[1][4] = 0.5, m[1][6] = 0.5;
    m[2][6] = 1.0;
    m[3][4] = 0.5, m[3][8] = 0.5;
    m[4][4] = h, m[4][6] = x, m[4][8] = x, m[4][9] = h;
    m[5][4] = x, m[5][6] = h, m[5][8] = h, m[5][9] = x;
    m[6][6] = 0.5, m[6][9] = 0.5;
    m[7][8] = 1.0;
    m[8][8] = 0.5, m[8][9] = 0.5;
    m[9][9] = 1.0;
}

void Crosslinkage::FixedLineClasses(double a, double x, bool rec)
{
    // Only nonzero classes are written; the others rely on the zeros set by Initialize.
    std::vector<double>& t0 = _pair_pro[0];
    t0[0] = a, t0[2] = x, t0[6] = x, t0[8] = a;
    std::vector<double>& t1 = _pair_pro[1];
    t1[0] = a, t1[1] = x, t1[4] = x, t1[5] = a;
    // A kind 3 marker counts P2 as 0, which moves the parental lines to classes 1 and 4.
    std::vector<double>& t2 = _pair_pro[2];
    t2[0] = x, t2[1] = a, t2[4] = a, t2[5] = x;
    for (std::size_t t = 3; t <= 4; ++t) _pair_pro[t] = {a, x, x, a};
    for (std::size_t t = 5; t <= 6; ++t) _pair_pro[t] = {x, a, a, x};
    if (!rec) return;
    _pair_rec[0][2] = _pair_rec[0][6] = 1.0;
    _pair_rec[1][1] = _pair_rec[1][4] = 1.0;
    _pair_rec[2][0] = _pair_rec[2][5] = 1.0;
    for (std::size_t t = 3; t <= 4; ++t) _pair_rec[t] = {0, 1, 1, 0};
    for (std::size_t t = 5; t <= 6; ++t) _pair_rec[t] = {1, 0, 0, 1};
}

void Crosslinkage::FixedLineRatios()
{
    // _seg_cod[1] stays 0, so Selectmarker tests with one degree of freedom.
    _seg_cod[0] = 0.5;
    _seg_cod[2] = 0.5;
    _seg_F1P1 = {0.5, 0.5};
    _seg_F1P2 = {0.5, 0.5};
}
