// The population kinds' genetics: transition matrices checked against
// hand-computed values, row sums, stationarity of the priors and the identity
// at r = 0; the column restriction of every code; the Haldane-Waddington
// fraction used once by the inbred-line kinds; and, through loaded files, the
// textbook flanking-marker posteriors of a backcross and an F2.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data_BC.h"
#include "population/data_BxFy.h"
#include "population/data_DH.h"
#include "population/data_F2.h"
#include "population/data_IF2.h"
#include "population/data_RI.h"
#include "population/data_RIBC.h"
#include "population/data_RIX.h"
#include "population/data_Silkworm_F2.h"
#include "population/data_Silkworm_FB4.h"

namespace {

using Mat = std::vector<std::vector<double>>;

// Gives a kind a code table without reading files.
template <typename K>
class Probe : public K {
public:
    Probe(long code, std::vector<long> steps, std::vector<char> codon) : K(0, code, steps)
    {
        this->_mk_codon = std::move(codon);
        this->calcu_qk();
    }
};

const std::vector<char> kCodon5 = {'A', 'B', 'H', 'C', 'D'};

template <typename K>
std::unique_ptr<data> make(long code, std::vector<long> steps = {},
                           std::vector<char> codon = kCodon5)
{
    return std::make_unique<Probe<K>>(code, std::move(steps), std::move(codon));
}

Mat H_of(const data& d, double r, char code)
{
    Mat H;
    d.calcu_H(H, r, code);
    return H;
}

struct KindCase {
    const char* name;
    std::function<std::unique_ptr<data>()> make;
    std::array<bool, 3> rows;   // genotypes the design produces
    std::array<double, 3> qk;
    double add, domi;
};

std::vector<KindCase> kind_cases()
{
    const std::array<bool, 3> hom = {true, false, true}, all = {true, true, true};
    const std::array<bool, 3> bc1 = {true, true, false}, bc2 = {false, true, true};
    const std::array<double, 3> q_hom = {0.5, 0, 0.5}, q_f2 = {0.25, 0.5, 0.25};
    const std::array<double, 3> q_bc1 = {0.5, 0.5, 0}, q_bc2 = {0, 0.5, 0.5};
    return {
        {"DH", [] { return make<data_DH>(0, {-1}, {'A', 'B'}); }, hom, q_hom, 1.0, 0.25},
        {"RI", [] { return make<data_RI>(1, std::vector<long>(10, 0), {'A', 'B', 'H'}); }, hom, q_hom, 1.0, 0.25},
        {"BC1", [] { return make<data_BC>(2, {1}); }, bc1, q_bc1, 0.5, 0.25},
        {"BC2", [] { return make<data_BC>(3, {2}, {'A', 'B', 'H'}); }, bc2, q_bc2, 0.5, 0.25},
        {"RIBC1", [] { return make<data_RIBC>(7, {-3}); }, bc1, q_bc1, 0.5, 0.25},
        {"RIBC2", [] { return make<data_RIBC>(8, {-4}); }, bc2, q_bc2, 0.5, 0.25},
        {"F2", [] { return make<data_F2>(5, {0}); }, all, q_f2, 0.5, 0.25},
        {"IF2", [] { return make<data_IF2>(6, {-2}); }, all, q_f2, 0.5, 0.25},
        {"RIX", [] { return make<data_RIX>(9, {-5}); }, all, q_f2, 0.5, 0.25},
        {"SilkwormF2", [] { return make<data_Silkworm_F2>(5, {0}, {'A', 'B', 'H'}); }, all, q_f2, 0.5, 0.25},
        {"SilkwormFB4", [] { return make<data_Silkworm_FB4>(5, {0}); }, all, q_f2, 0.5, 0.25},
        {"F3", [] { return make<data_BxFy>(4, {0, 0}); }, all, {0.375, 0.25, 0.375}, 0.75, 0.25},
        {"BC1F2", [] { return make<data_BxFy>(4, {1, 0}); }, all, {0.625, 0.25, 0.125}, 0.75, 0.25},
        {"DH_of_F2", [] { return make<data_BxFy>(4, {0, -1}); }, hom, q_hom, 1.0, 0.25},
        {"BC2BC2F", [] { return make<data_BxFy>(4, {2, 2, 0}); }, all, {0.0625, 0.125, 0.8125}, 0.875, 0.25},
    };
}

TEST(PopulationKinds, PriorsAndWeights)
{
    for (const KindCase& k : kind_cases()) {
        SCOPED_TRACE(k.name);
        const auto d = k.make();
        ASSERT_EQ(d->get_qk().size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(d->get_qk()[i], k.qk[i]);
        EXPECT_DOUBLE_EQ(d->AddCoeff(), k.add);
        EXPECT_DOUBLE_EQ(d->DomiCoeff(), k.domi);
    }
}

// Every produced row sums to 1, rows the design cannot produce are 0, the
// priors are stationary (qk H = qk), and r = 0 gives the identity on the
// produced rows.
TEST(PopulationKinds, MatricesAreStochasticStationaryAndIdentityAtZero)
{
    const SettingsSnapshot settings;
    for (long mf : {0L, 1L}) {
        g_map_function = mf;
        for (const KindCase& k : kind_cases()) {
            const auto d = k.make();
            for (double r : {0.0, 1e-4, 0.05, 0.2, 0.37, 0.5}) {
                SCOPED_TRACE(std::string(k.name) + " r=" + std::to_string(r) +
                             " map function " + std::to_string(mf));
                const Mat H = H_of(*d, r, '.');
                ASSERT_EQ(H.size(), 3u);
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(H[i].size(), 3u);
                    const double sum = H[i][0] + H[i][1] + H[i][2];
                    EXPECT_NEAR(sum, k.rows[i] ? 1.0 : 0.0, 1e-14) << "row " << i;
                }
                for (int j = 0; j < 3; ++j) {
                    double qH = 0;
                    for (int i = 0; i < 3; ++i)
                        qH += d->get_qk()[i] * H[i][j];
                    EXPECT_NEAR(qH, d->get_qk()[j], 1e-14) << "column " << j;
                }
                if (r == 0.0) {
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            EXPECT_EQ(H[i][j], (k.rows[i] && i == j) ? 1.0 : 0.0) << i << "," << j;
                }
            }
        }
    }
}

// Hand-computed entries of each design's matrix.
TEST(PopulationKinds, MatrixValuesByHand)
{
    const SettingsSnapshot settings;
    g_map_function = 0;
    struct Case {
        const char* name;
        std::unique_ptr<data> d;
        double r;
        double H[3][3];
    };
    const double t3 = 1.0 / 3, t23 = 2.0 / 3;
    Case cases[] = {
        {"DH", make<data_DH>(0, {-1}, {'A', 'B'}), 0.2, {{0.8, 0, 0.2}, {0, 0, 0}, {0.2, 0, 0.8}}},
        // R = 2r / (1 + 2r) = 1/3 at r = 0.25.
        {"RI", make<data_RI>(1, {}, {'A', 'B'}), 0.25, {{t23, 0, t3}, {0, 0, 0}, {t3, 0, t23}}},
        {"BC1", make<data_BC>(2, {1}), 0.2, {{0.8, 0.2, 0}, {0.2, 0.8, 0}, {0, 0, 0}}},
        {"BC2", make<data_BC>(3, {2}), 0.2, {{0, 0, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}}},
        {"RIBC1", make<data_RIBC>(7, {-3}), 0.25, {{t23, t3, 0}, {t3, t23, 0}, {0, 0, 0}}},
        {"RIBC2", make<data_RIBC>(8, {-4}), 0.25, {{0, 0, 0}, {0, t23, t3}, {0, t3, t23}}},
        {"F2", make<data_F2>(5, {0}), 0.2, {{0.64, 0.32, 0.04}, {0.16, 0.68, 0.16}, {0.04, 0.32, 0.64}}},
        {"IF2", make<data_IF2>(6, {-2}), 0.25,
         {{4.0 / 9, 4.0 / 9, 1.0 / 9}, {2.0 / 9, 5.0 / 9, 2.0 / 9}, {1.0 / 9, 4.0 / 9, 4.0 / 9}}},
        {"RIX", make<data_RIX>(9, {-5}), 0.25,
         {{4.0 / 9, 4.0 / 9, 1.0 / 9}, {2.0 / 9, 5.0 / 9, 2.0 / 9}, {1.0 / 9, 4.0 / 9, 4.0 / 9}}},
        {"SilkwormF2", make<data_Silkworm_F2>(5, {0}), 0.2, {{0.8, 0.2, 0}, {0.1, 0.8, 0.1}, {0, 0.2, 0.8}}},
        // h = 0.1, t = 0.9, s = 0.8.
        {"SilkwormFB4", make<data_Silkworm_FB4>(5, {0}), 0.2,
         {{0.72, 0.26, 0.02}, {0.13, 0.74, 0.13}, {0.02, 0.26, 0.72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat H = H_of(*c.d, c.r, '.');
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(H[i][j], c.H[i][j], 1e-15) << i << "," << j;
    }
}

// At r = 0.5 an inbred line recombines like a single meiosis.
TEST(PopulationKinds, InbredLineMatricesEqualSingleMeiosisAtHalf)
{
    const SettingsSnapshot settings;
    g_map_function = 0;
    const std::pair<std::unique_ptr<data>, std::unique_ptr<data>> pairs[] = {
        {make<data_RI>(1, {}), make<data_DH>(0, {-1})},
        {make<data_RIBC>(7, {}), make<data_BC>(2, {1})},
        {make<data_RIBC>(8, {}), make<data_BC>(3, {2})},
        {make<data_IF2>(6, {}), make<data_F2>(5, {0})},
    };
    for (const auto& p : pairs)
        for (char c : {'A', 'B', 'H', 'C', 'D', '.'})
            EXPECT_EQ(H_of(*p.first, 0.5, c), H_of(*p.second, 0.5, c)) << c;
}

// With the Haldane-Waddington map function the fraction is already the
// inbred line's: the inbred-line kinds use it as it stands, the others are
// unchanged.
TEST(PopulationKinds, HaldaneWaddingtonFractionIsTransformedOnce)
{
    const SettingsSnapshot settings;
    const double r = 0.2;
    g_map_function = 1;
    EXPECT_DOUBLE_EQ(H_of(*make<data_RI>(1, {}), r, '.')[0][2], r);
    EXPECT_DOUBLE_EQ(H_of(*make<data_RIBC>(7, {}), r, '.')[0][1], r);
    EXPECT_DOUBLE_EQ(H_of(*make<data_RIBC>(8, {}), r, '.')[2][1], r);
    EXPECT_DOUBLE_EQ(H_of(*make<data_IF2>(6, {}), r, '.')[0][2], r * r);
    EXPECT_DOUBLE_EQ(H_of(*make<data_RIX>(9, {}), r, '.')[1][1], r * r + 0.64);
    EXPECT_DOUBLE_EQ(H_of(*make<data_DH>(0, {}), r, '.')[0][2], r);
    EXPECT_DOUBLE_EQ(H_of(*make<data_F2>(5, {}), r, '.')[0][2], r * r);

    g_map_function = 0;
    EXPECT_DOUBLE_EQ(H_of(*make<data_RI>(1, {}), r, '.')[0][2], 0.4 / 1.4);
    g_map_function = 2;
    EXPECT_DOUBLE_EQ(H_of(*make<data_RI>(1, {}), r, '.')[0][2], 0.4 / 1.4);
}

// Which columns each code leaves open, per kind and code table.
TEST(PopulationKinds, ColumnRestrictionByCode)
{
    const SettingsSnapshot settings;
    g_map_function = 0;
    using Cols = std::array<bool, 3>;
    const Cols c0 = {true, false, false}, c1 = {false, true, false}, c2 = {false, false, true};
    const Cols c01 = {true, true, false}, c12 = {false, true, true}, c02 = {true, false, true};
    const Cols all = {true, true, true};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<data>()> make;
        char code;
        Cols cols;
    };
    const std::vector<char> dh2 = {'A', 'B'}, tab3 = {'A', 'B', 'H'};
    const Case cases[] = {
        // Doubled haploids and inbred lines: F1 restricts nothing, the
        // dominant codes act like the homozygote they allow.
        {"DH2", [&] { return make<data_DH>(0, {}, dh2); }, 'A', c0},
        {"DH2", [&] { return make<data_DH>(0, {}, dh2); }, 'B', c2},
        {"DH2", [&] { return make<data_DH>(0, {}, dh2); }, 'H', c02},
        {"DH2", [&] { return make<data_DH>(0, {}, dh2); }, 'Z', c02},
        {"DH3", [&] { return make<data_DH>(0, {}, tab3); }, 'H', c02},
        {"DH3", [&] { return make<data_DH>(0, {}, tab3); }, 'C', c02},
        {"DH5", [&] { return make<data_DH>(0, {}); }, 'C', c0},
        {"DH5", [&] { return make<data_DH>(0, {}); }, 'D', c2},
        {"RI5", [&] { return make<data_RI>(1, {}); }, 'C', c0},
        {"RI5", [&] { return make<data_RI>(1, {}); }, '.', c02},
        // Backcrosses never read the dominant codes.
        {"BC1", [&] { return make<data_BC>(2, {}); }, 'A', c0},
        {"BC1", [&] { return make<data_BC>(2, {}); }, 'H', c1},
        {"BC1", [&] { return make<data_BC>(2, {}); }, 'B', c01},
        {"BC1", [&] { return make<data_BC>(2, {}); }, 'C', c01},
        {"BC1", [&] { return make<data_BC>(2, {}); }, 'D', c01},
        {"BC2", [&] { return make<data_BC>(3, {}); }, 'B', c2},
        {"BC2", [&] { return make<data_BC>(3, {}); }, 'H', c1},
        {"BC2", [&] { return make<data_BC>(3, {}); }, 'A', c12},
        {"BC2", [&] { return make<data_BC>(3, {}); }, '.', c12},
        {"RIBC1", [&] { return make<data_RIBC>(7, {}); }, 'H', c1},
        {"RIBC2", [&] { return make<data_RIBC>(8, {}); }, 'B', c2},
        // The F2 family: "P1 or F1" leaves P1P1 and F1, "P2 or F1" F1 and P2P2.
        {"F2", [&] { return make<data_F2>(5, {}); }, 'A', c0},
        {"F2", [&] { return make<data_F2>(5, {}); }, 'B', c2},
        {"F2", [&] { return make<data_F2>(5, {}); }, 'H', c1},
        {"F2", [&] { return make<data_F2>(5, {}); }, 'C', c01},
        {"F2", [&] { return make<data_F2>(5, {}); }, 'D', c12},
        {"F2", [&] { return make<data_F2>(5, {}); }, '.', all},
        {"F2", [&] { return make<data_F2>(5, {}); }, 'Z', all},
        {"F2_3", [&] { return make<data_F2>(5, {}, tab3); }, 'C', all},
        {"IF2", [&] { return make<data_IF2>(6, {}); }, 'C', c01},
        {"RIX", [&] { return make<data_RIX>(9, {}); }, 'D', c12},
        {"SilkwormF2", [&] { return make<data_Silkworm_F2>(5, {}); }, 'C', c01},
        {"SilkwormFB4", [&] { return make<data_Silkworm_FB4>(5, {}); }, 'D', c12},
        {"F3", [&] { return make<data_BxFy>(4, {0, 0}); }, 'H', c1},
        {"F3", [&] { return make<data_BxFy>(4, {0, 0}); }, 'C', c01},
        {"F3", [&] { return make<data_BxFy>(4, {0, 0}); }, 'D', c12},
        {"F3_3", [&] { return make<data_BxFy>(4, {0, 0}, tab3); }, 'D', all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " code " + c.code);
        const auto d = c.make();
        const Mat full = H_of(*d, 0.2, '.');
        const Mat H = H_of(*d, 0.2, c.code);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(H[i][j], c.cols[j] ? full[i][j] : 0.0) << i << "," << j;
    }
}

TEST(PopulationKinds, BackcrossWithForeignCodeProducesNothing)
{
    const Mat zero(3, std::vector<double>(3, 0.0));
    EXPECT_EQ(H_of(*make<data_BC>(7, {}), 0.2, '.'), zero);
    EXPECT_EQ(H_of(*make<data_RIBC>(2, {}), 0.2, '.'), zero);
    // The caller's matrix is cleared, whatever shape it had.
    Mat H(5, std::vector<double>(1, 9.0));
    make<data_BC>(3, {})->calcu_H(H, 0.2, 'A');
    const double expect[3][3] = {{0, 0, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    ASSERT_EQ(H.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(H[i].size(), 3u);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(H[i][j], expect[i][j], 1e-15);
    }
}

// ------------------------------------------------ through loaded files

std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "kinds_test_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string map_file(const std::string& name, const std::vector<double>& dst, const char* func)
{
    std::string s = "_Chromosomes 1\n_MarkerNumbers " + std::to_string(dst.size() + 1) +
                    "\n_DistanceUnit cM\n_MapFunction " + func + "\n*MapBegin*\nMarker# chr1\n1 0\n";
    for (std::size_t i = 0; i < dst.size(); ++i)
        s += std::to_string(i + 2) + " " + std::to_string(dst[i]) + "\n";
    return write_file(name, s + "*MapEnd*\n");
}

// A genotype-major data file; rows are "name code code ...".
std::string data_file(const std::string& name, const char* popu, const char* codes,
                      long markers, const std::vector<std::string>& rows)
{
    std::string s = std::string("_Population ") + popu + "\n_Genotypes " +
                    std::to_string(rows.size()) + "\n_Observations " + std::to_string(rows.size()) +
                    "\n_TotalMarker " + std::to_string(markers) + "\n_TraitNumber 1\n_MarkerCode " +
                    codes + "\n_Environments no\n_Replications no\n*MarkerBegin*\nind";
    for (long m = 1; m <= markers; ++m)
        s += " m" + std::to_string(m);
    s += ";\n";
    for (const std::string& r : rows)
        s += r + ";\n";
    s += "*MarkerEnd*\n*TraitBegin*\nind y;\n";
    for (std::size_t g = 0; g < rows.size(); ++g)
        s += rows[g].substr(0, rows[g].find(' ')) + " " + std::to_string(g + 1) + ";\n";
    return write_file(name, s + "*TraitEnd*\n");
}

// Backcross to P1 under Haldane: the textbook posteriors of QQ at a point
// between two markers, P(QQ | AA, AA) = (1-rL)(1-rR)/(1-r) and its three
// companions, r = rL + rR - 2 rL rR.
TEST(PopulationKindsLoaded, BackcrossFlankingMarkerPosteriors)
{
    const SettingsSnapshot settings;
    data_BC d(0, 2, {1});
    d.init(map_file("bc.map", {20}, "H"),
           data_file("bc.dat", "BC1", "P1=A P2=B F1=H", 2, {"g1 A A", "g2 A H", "g3 H A", "g4 H H"}));
    const double rL = GenetFunc::haldance(8), rR = GenetFunc::haldance(12);
    const double r = rL + rR - 2 * rL * rR;
    ASSERT_NEAR(r, GenetFunc::haldance(20), 1e-15);
    const double expect[] = {(1 - rL) * (1 - rR) / (1 - r), (1 - rL) * rR / r, rL * (1 - rR) / r,
                             rL * rR / (1 - r)};
    std::vector<double> x;
    d.xA(x, 0, 0, 0, rL, rR);   // xA = P(QQ) - P(qq) = P(QQ) here
    ASSERT_EQ(x.size(), 4u);
    for (int g = 0; g < 4; ++g)
        EXPECT_NEAR(x[g], expect[g], 1e-14) << g;
}

// F2 under Haldane: P(QQ | AA, AA) = (1-rL)^2 (1-rR)^2 / (1-r)^2, and a
// dominant code next to the point: "P1 or F1" on the left marker keeps both
// genotypes it allows in the likelihood (the joint below is the sum over
// them), where treating it as P1 would drop the F1 term.
TEST(PopulationKindsLoaded, F2FlankingMarkerPosteriorsWithDominantCode)
{
    const SettingsSnapshot settings;
    data_F2 d(0, 5, {0});
    d.init(map_file("f2.map", {20}, "H"),
           data_file("f2.dat", "F2", "P1=A P2=B F1=H F1P1=C F1P2=D", 2,
                     {"g1 A A", "g2 C A", "g3 D B", "g4 H H"}));
    const double rL = GenetFunc::haldance(8), rR = GenetFunc::haldance(12);
    const double r = rL + rR - 2 * rL * rR;
    auto F2 = [](double x) {
        const double y = 1 - x;
        return std::array<std::array<double, 3>, 3>{{{y * y, 2 * x * y, x * x},
                                                     {x * y, x * x + y * y, x * y},
                                                     {x * x, 2 * x * y, y * y}}};
    };
    const auto HL = F2(rL), HR = F2(rR);
    const double q[3] = {0.25, 0.5, 0.25};
    // Posterior of QTL genotype i given left codes set L and right codes set R.
    auto post = [&](std::array<bool, 3> L, std::array<bool, 3> R) {
        std::array<double, 3> p{};
        double s = 0;
        for (int i = 0; i < 3; ++i) {
            double l = 0, rr = 0;
            for (int j = 0; j < 3; ++j) {
                l += L[j] ? HL[i][j] : 0;
                rr += R[j] ? HR[i][j] : 0;
            }
            p[i] = q[i] * l * rr;
            s += p[i];
        }
        for (double& v : p)
            v /= s;
        return p;
    };
    std::vector<double> xa, xd;
    d.xA(xa, 0, 0, 0, rL, rR);
    d.xD(xd, 0, 0, 0, rL, rR);
    const double p_AA = std::pow(1 - rL, 2) * std::pow(1 - rR, 2) / std::pow(1 - r, 2);
    EXPECT_NEAR(post({true, false, false}, {true, false, false})[0], p_AA, 1e-14);
    const std::array<double, 3> expect[] = {
        post({true, false, false}, {true, false, false}),
        post({true, true, false}, {true, false, false}),
        post({false, true, true}, {false, false, true}),
        post({false, true, false}, {false, true, false}),
    };
    for (int g = 0; g < 4; ++g) {
        EXPECT_NEAR(xa[g], expect[g][0] - expect[g][2], 1e-14) << g;
        EXPECT_NEAR(xd[g], (expect[g][1] - expect[g][0] - expect[g][2]) * 0.5, 1e-14) << g;
    }
}

// A map read with "_MapFunction HW" gives inbred-line fractions; the
// posterior at a missing marker between a P1 and a P2 marker of an RI line is
// (1-R1) R2 / ((1-R1) R2 + R1 (1-R2)) with R the Haldane-Waddington fraction.
TEST(PopulationKindsLoaded, RecombinantInbredLinesUnderHaldaneWaddington)
{
    const SettingsSnapshot settings;
    data_RI d(0, 1, std::vector<long>(10, 0));
    d.init(map_file("ri.map", {10, 30}, "HW"),
           data_file("ri.dat", "RI", "P1=A P2=B", 3, {"g1 A . B", "g2 A A A"}));
    ASSERT_EQ(g_map_function, 1);
    auto hw = [](double cM) {
        const double h = 0.5 * (1 - std::exp(-2 * cM / 100));
        return 2 * h / (1 + 2 * h);
    };
    const double R1 = hw(10), R2 = hw(30);
    const double p0 = (1 - R1) * R2 / ((1 - R1) * R2 + R1 * (1 - R2));
    EXPECT_NEAR(d.xA_Mk(0, 0, 1), p0 - (1 - p0), 1e-14);
}

// Codes of a marker type a kind cannot carry (the heterozygote in doubled
// haploids and RI lines, the other parent's homozygote in a backcross) are
// read as missing: the population, its marker coefficients and its QTL
// coefficients are those of the same file with "." in their place, the
// calls are counted per marker, and one line on standard output says so.
// Codes the kind can carry stay as they are.
TEST(PopulationKindsLoaded, CallsAKindCannotCarryAreReadAsMissing)
{
    const SettingsSnapshot settings;
    struct Case {
        const char* popu;
        std::function<std::unique_ptr<data>()> make;
        std::vector<std::string> rows, missing;
        std::vector<long> counts;   // per marker; empty: nothing read as missing
    };
    const Case cases[] = {
        {"DH", [] { return std::make_unique<data_DH>(0, 0, std::vector<long>{-1}); },
         {"g1 A H B A", "g2 H A . B", "g3 A B B H", "g4 B B A A"},
         {"g1 A . B A", "g2 . A . B", "g3 A B B .", "g4 B B A A"}, {1, 1, 0, 1}},
        {"RI", [] { return std::make_unique<data_RI>(0, 1, std::vector<long>(10, 0)); },
         {"g1 A A B H", "g2 H A B B", "g3 A B B B", "g4 B H H A"},
         {"g1 A A B .", "g2 . A B B", "g3 A B B B", "g4 B . . A"}, {1, 1, 1, 1}},
        {"BC1", [] { return std::make_unique<data_BC>(0, 2, std::vector<long>{1}); },
         {"g1 A B H A", "g2 H A B H", "g3 A H A A", "g4 H H A B"},
         {"g1 A . H A", "g2 H A . H", "g3 A H A A", "g4 H H A ."}, {0, 1, 1, 1}},
        {"BC2", [] { return std::make_unique<data_BC>(0, 3, std::vector<long>{2}); },
         {"g1 B A H B", "g2 H B B H", "g3 A H B B", "g4 H H B B"},
         {"g1 B . H B", "g2 H B B H", "g3 . H B B", "g4 H H B B"}, {1, 1, 0, 0}},
        {"F2", [] { return std::make_unique<data_F2>(0, 5, std::vector<long>{0}); },
         {"g1 A H B A", "g2 H A . B", "g3 A B B H", "g4 B B A A"},
         {"g1 A H B A", "g2 H A . B", "g3 A B B H", "g4 B B A A"}, {}},
    };
    const std::string map = map_file("calls.map", {10, 15, 20}, "H");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popu);
        const std::string with_calls = data_file("calls.dat", c.popu, "P1=A P2=B F1=H", 4, c.rows);
        std::unique_ptr<data> d = c.make();
        testing::internal::CaptureStdout();
        d->init(map, with_calls);
        const std::string out = testing::internal::GetCapturedStdout();
        std::unique_ptr<data> e = c.make();
        testing::internal::CaptureStdout();
        e->init(map, data_file("missing.dat", c.popu, "P1=A P2=B F1=H", 4, c.missing));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        EXPECT_EQ(d->get_mk_gen(), e->get_mk_gen());
        if (c.counts.empty()) {
            EXPECT_TRUE(d->get_calls_read_as_missing().empty());
            EXPECT_EQ(out, "");
        } else {
            ASSERT_EQ(d->get_calls_read_as_missing().size(), 1u);
            EXPECT_EQ(d->get_calls_read_as_missing()[0], c.counts);
            EXPECT_NE(out.find("are read as missing.\n\n"), std::string::npos) << out;
        }
        Mat X, Y;
        d->X_mk_A(0, X);
        e->X_mk_A(0, Y);
        EXPECT_EQ(X, Y);
        d->X_mk_D(0, X);
        e->X_mk_D(0, Y);
        EXPECT_EQ(X, Y);
        for (long mk = 0; mk < 3; ++mk) {
            for (double at : {0.0, 4.0}) {
                const double cM[] = {10, 15, 20};
                const double rL = GenetFunc::haldance(at), rR = GenetFunc::haldance(cM[mk] - at);
                std::vector<double> x, y;
                d->xA(x, 0, 0, mk, rL, rR);
                e->xA(y, 0, 0, mk, rL, rR);
                EXPECT_EQ(x, y) << mk << " " << at;
                d->xD(x, 0, 0, mk, rL, rR);
                e->xD(y, 0, 0, mk, rL, rR);
                EXPECT_EQ(x, y) << mk << " " << at;
            }
        }
    }

    // The line names the file, the count, the type, the population and the
    // first markers.
    data_DH d(0, 0, {-1});
    testing::internal::CaptureStdout();
    const std::string file = data_file("calls.dat", "DH", "P1=A P2=B F1=H", 4, cases[0].rows);
    d.init(map, file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The data file \"" + file + "\": 3 marker call(s) of type F1, which this DH population cannot "
              "carry, at 3 marker(s) (m1, m2, m4) are read as missing.\n\n");
}

}  // namespace
