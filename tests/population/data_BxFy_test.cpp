// The general crossing-history kind: priors of known histories, its
// transition matrices against an independent enumeration of the gametes of
// every breeding step, the single-step histories against the closed-form
// kinds, the approach of repeated selfing to the inbred-line matrix, the
// repeatability of its per-fraction cache and the refusal of bad histories.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data_BC.h"
#include "population/data_BxFy.h"
#include "population/data_DH.h"
#include "population/data_F2.h"
#include "population/data_RI.h"

namespace {

using Mat = std::vector<std::vector<double>>;

template <typename K>
class Probe : public K {
public:
    Probe(long code, std::vector<long> steps, std::vector<char> codon = {'A', 'B', 'H', 'C', 'D'})
        : K(0, code, steps)
    {
        this->_mk_codon = std::move(codon);
    }
    void load() { this->calcu_qk(); }
};

Probe<data_BxFy> history(std::vector<long> steps)
{
    Probe<data_BxFy> d(4, std::move(steps));
    d.load();
    return d;
}

Mat H_of(const data& d, double r, char code = '.')
{
    Mat H;
    d.calcu_H(H, r, code);
    return H;
}

std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// Reference: a population as a distribution over ordered pairs of gametes,
// a gamete being the alleles at the two loci (bit 1: a at the nearer locus,
// bit 0: b at the next), bred step by step from the F1 AB/ab.
using Popu = std::array<double, 16>;   // index 4 * gamete1 + gamete2

std::array<double, 4> gametes(int g1, int g2, double r)
{
    std::array<double, 4> G{};
    G[g1] += (1 - r) / 2;
    G[g2] += (1 - r) / 2;
    G[(g1 & 2) | (g2 & 1)] += r / 2;
    G[(g2 & 2) | (g1 & 1)] += r / 2;
    return G;
}

Popu breed(const std::vector<long>& steps, double r)
{
    Popu p{};
    p[4 * 0 + 3] = 1;   // AB/ab
    for (long step : steps) {
        Popu q{};
        for (int k = 0; k < 16; ++k) {
            if (p[k] == 0)
                continue;
            const auto G = gametes(k / 4, k % 4, r);
            for (int g = 0; g < 4; ++g) {
                if (step == 0)
                    for (int h = 0; h < 4; ++h)
                        q[4 * g + h] += p[k] * G[g] * G[h];
                else if (step == 1)
                    q[4 * g + 0] += p[k] * G[g];
                else if (step == 2)
                    q[4 * g + 3] += p[k] * G[g];
                else
                    q[4 * g + g] += p[k] * G[g];
            }
        }
        p = q;
    }
    return p;
}

// Conditional genotype matrix of the next locus given the nearer one.
std::array<std::array<double, 3>, 3> reference_H(const std::vector<long>& steps, double r)
{
    const Popu p = breed(steps, r);
    std::array<std::array<double, 3>, 3> J{};
    for (int k = 0; k < 16; ++k) {
        const int g = k / 4, h = k % 4;
        J[((g >> 1) & 1) + ((h >> 1) & 1)][(g & 1) + (h & 1)] += p[k];
    }
    for (auto& row : J) {
        const double s = row[0] + row[1] + row[2];
        for (double& v : row)
            v = s > 0 ? v / s : 0;
    }
    return J;
}

TEST(CrossingHistory, PriorsOfKnownHistories)
{
    struct Case {
        std::vector<long> steps;
        std::array<double, 3> qk;
        double add;
    } const cases[] = {
        {{0}, {0.25, 0.5, 0.25}, 0.5},
        {{0, 0}, {0.375, 0.25, 0.375}, 0.75},
        {{1, 0}, {0.625, 0.25, 0.125}, 0.75},
        {{0, -1}, {0.5, 0, 0.5}, 1.0},
        {{1}, {0.5, 0.5, 0}, 0.5},
        {{2}, {0, 0.5, 0.5}, 0.5},
        {{1, 1}, {0.75, 0.25, 0}, 0.75},
        {{2, 1}, {0.25, 0.75, 0}, 0.25},
    };
    for (const Case& c : cases) {
        const auto d = history(c.steps);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(d.get_qk()[i], c.qk[i]);
        EXPECT_DOUBLE_EQ(d.AddCoeff(), c.add);
        EXPECT_DOUBLE_EQ(d.DomiCoeff(), 0.25);
        // The weight does not depend on the priors having been computed.
        EXPECT_DOUBLE_EQ(Probe<data_BxFy>(4, c.steps).AddCoeff(), c.add);
    }
}

TEST(CrossingHistory, MatricesMatchGameteEnumeration)
{
    const std::vector<std::vector<long>> histories = {
        {0}, {1}, {2}, {-1}, {0, 0}, {1, 0}, {0, -1}, {-1, 0}, {2, 0, 1}, {1, 1, 0, -1}, {0, 0, 0, 0, 0},
    };
    for (const auto& steps : histories) {
        const auto d = history(steps);
        for (double r : {0.0, 0.01, 0.1, 0.27, 0.5}) {
            SCOPED_TRACE("history of " + std::to_string(steps.size()) + " steps, first " +
                         std::to_string(steps[0]) + ", r=" + std::to_string(r));
            const auto ref = reference_H(steps, r);
            const Mat H = H_of(d, r);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(H[i][j], ref[i][j], 1e-13) << i << "," << j;
        }
    }
}

TEST(CrossingHistory, SingleStepsReproduceClosedFormKinds)
{
    const std::vector<char> codon = {'A', 'B', 'H', 'C', 'D'};
    struct Case {
        const char* name;
        long step;
        std::function<Mat(double, char)> closed;
        std::vector<char> codes;
    };
    Probe<data_F2> f2(5, {0});
    Probe<data_BC> bc1(2, {1}), bc2(3, {2});
    // A history reads codes as in an F2; codes naming a genotype that a
    // backcross or a doubling cannot produce (P2 in a BC1, F1 in doubled
    // haploids) are read differently by the closed-form kinds, so only the
    // codes both read alike are compared.
    Probe<data_DH> dh(0, {-1});
    const Case cases[] = {
        {"F2", 0, [&](double r, char c) { return H_of(f2, r, c); }, {'A', 'B', 'H', 'C', 'D', '.'}},
        {"BC1", 1, [&](double r, char c) { return H_of(bc1, r, c); }, {'A', 'H', 'C', '.'}},
        {"BC2", 2, [&](double r, char c) { return H_of(bc2, r, c); }, {'B', 'H', 'D', '.'}},
        {"DH", -1, [&](double r, char c) { return H_of(dh, r, c); }, {'A', 'B', 'C', 'D', '.'}},
    };
    for (const Case& c : cases) {
        const auto d = history({c.step});
        for (double r : {0.0, 0.05, 0.1, 0.2, 0.3, 0.45, 0.5}) {
            for (char code : c.codes) {
                SCOPED_TRACE(std::string(c.name) + " r=" + std::to_string(r) + " code " + code);
                const Mat H = H_of(d, r, code), E = c.closed(r, code);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        EXPECT_NEAR(H[i][j], E[i][j], 2e-16) << i << "," << j;
            }
        }
    }
}

// Ten selfings leave 1/1024 heterozygotes: the homozygous rows are within a
// few thousandths of the inbred-line matrix, and closer than after five.
TEST(CrossingHistory, RepeatedSelfingApproachesInbredLines)
{
    const SettingsSnapshot settings;
    g_map_function = 0;
    Probe<data_RI> ri(1, {});
    const auto f6 = history(std::vector<long>(5, 0)), f11 = history(std::vector<long>(10, 0));
    for (double r : {0.01, 0.1, 0.3, 0.5}) {
        const Mat E = H_of(ri, r), H5 = H_of(f6, r), H10 = H_of(f11, r);
        for (int i : {0, 2})
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(H10[i][j], E[i][j], 2e-3) << r << " " << i << "," << j;
                EXPECT_LE(std::abs(H10[i][j] - E[i][j]), std::abs(H5[i][j] - E[i][j]) + 1e-15);
            }
    }
}

// The per-fraction cache gives the same bits as a fresh computation, also
// after many other fractions have passed through it.
TEST(CrossingHistory, CachedMatricesRepeatExactly)
{
    const std::vector<long> steps = {1, 0, 0};
    auto used = history(steps);
    const double r0 = 0.123456789;
    const Mat first = H_of(used, r0, 'C');
    for (int k = 1; k <= 500; ++k)
        for (char c : {'.', 'A', 'H'})
            H_of(used, 0.5 * k / 500.0, c);
    EXPECT_EQ(H_of(used, r0, 'C'), first);
    EXPECT_EQ(H_of(history(steps), r0, 'C'), first);
    EXPECT_EQ(H_of(used, r0, '.'), H_of(history(steps), r0, '.'));
}

TEST(CrossingHistory, DoubledHaploidsOfAnF2HaveNoHeterozygousRow)
{
    const auto d = history({0, -1});
    const Mat H = H_of(d, 0.2);
    EXPECT_EQ(H[1], (std::vector<double>{0, 0, 0}));
    EXPECT_NEAR(H[0][0] + H[0][2], 1, 1e-15);
    EXPECT_EQ(H[0][1], 0);
}

TEST(CrossingHistory, BadHistoriesAreRefused)
{
    for (const std::vector<long>& steps : {std::vector<long>{3}, {0, 4}, {0, -2}, {1, 5, 0}}) {
        Probe<data_BxFy> d(4, steps);
        EXPECT_EQ(error_of([&] { d.load(); }), "Invalid cross information! data_BxFy::AddCoeff");
        EXPECT_EQ(error_of([&] { H_of(d, 0.1); }), "Invalid cross information! data_BxFy::AddCoeff");
    }
    Probe<data_BxFy> empty(4, {});
    const std::string msg = error_of([&] { empty.load(); });
    EXPECT_NE(msg.find("no crossing step after the F1"), std::string::npos) << msg;
    // Asked anyway, the matrix is the F1's and nothing breaks.
    const Mat H = H_of(empty, 0.2);
    EXPECT_EQ(H[1], (std::vector<double>{0, 1, 0}));
}

// Loading through the files: a valid history loads and computes
// probabilities, a history with a step B3 fails the load.
TEST(CrossingHistory, LoadingThroughFiles)
{
    const SettingsSnapshot settings;
    auto write = [](const std::string& name, const std::string& text) {
        const std::string path = testing::TempDir() + "data_BxFy_test_" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string map = write("map", "_Chromosomes 1\n_MarkerNumbers 2\n_MapFunction H\n"
                                         "*MapBegin*\nMarker# c1\n1 0\n2 20\n*MapEnd*\n");
    auto dat = [&](const char* popu) {
        return write(std::string(popu) + ".dat",
                     std::string("_Population ") + popu +
                         "\n_Genotypes 2\n_Observations 2\n_TotalMarker 2\n_TraitNumber 1\n"
                         "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
                         "*MarkerBegin*\nind m1 m2;\ng1 A A;\ng2 H .;\n*MarkerEnd*\n"
                         "*TraitBegin*\nind y;\ng1 1;\ng2 2;\n*TraitEnd*\n");
    };
    data_BxFy f3(0, 4, {0, 0});
    f3.init(map, dat("FF"));
    std::vector<double> x;
    f3.xA(x, 0, 0, 0, 0.0, 0.2);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 0.0);

    data_BxFy fb4(0, 4, {0, 4});
    EXPECT_EQ(error_of([&] { fb4.init(map, dat("FB4")); }), "Invalid cross information! data_BxFy::AddCoeff");
}

}  // namespace
