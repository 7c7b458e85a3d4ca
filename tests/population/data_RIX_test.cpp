// Crosses between recombinant inbred lines: forming the crosses from the
// strains of the marker block, the observation index, the father-grouped
// permutations and the refusal of bad labels and clashing codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data_RIX.h"

namespace {

std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "data_RIX_test_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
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

class RIXTest : public testing::Test {
protected:
    std::string map() const
    {
        return write_file("map", "_Chromosomes 1\n_MarkerNumbers 3\n_MapFunction H\n*MapBegin*\n"
                                 "Marker# c1\n1 0\n2 10\n3 20\n*MapEnd*\n");
    }

    // Strains sA, sB, sC in the marker-major layout (names kept as written);
    // the labels stand in the first column and are upper-cased by the reader.
    std::string file(const std::string& name, const std::vector<std::string>& records,
                     const char* codes = "P1=A P2=B F1=H") const
    {
        std::string s = std::string("_Population RIX\n_Genotypes 3\n_Observations ") +
                        std::to_string(records.size()) +
                        "\n_TotalMarker 3\n_TraitNumber 2\n_MarkerCode " + codes +
                        "\n_Environments no\n_Replications no\n*MarkerBegin*\n"
                        "#Mk sA sB sC;\nm1 A B H;\nm2 A B .;\nm3 B A B;\n*MarkerEnd*\n"
                        "*TraitBegin*\ncross y1 y2;\n";
        for (const std::string& r : records)
            s += r + ";\n";
        return write_file(name, s + "*TraitEnd*\n");
    }

    const std::vector<std::string> records_ = {"sAxsB 1 .", "sB-sA 2 3", "sCXsA 3 4",
                                               "sCxsB 4 5", "sAxsA 5 6", "sBxsC . 7"};
    SettingsSnapshot settings_;
};

TEST_F(RIXTest, CrossesAreFormedFromTheirParents)
{
    data_RIX d(0, 9, {-5});
    d.init(map(), file("ok.dat", records_));

    EXPECT_EQ(d.get_parent_num(), 3);
    EXPECT_EQ(d.get_parent_name(), (std::vector<std::string>{"sA", "sB", "sC"}));
    EXPECT_EQ(d.get_gen_num(), 6);
    EXPECT_EQ(d.get_gen_name(), d.get_obs_gen());
    EXPECT_EQ(d.get_mk_codon(), (std::vector<char>{'A', 'B', 'H', '4', '5'}));
    // Labels as the reader left them (upper-cased), split at x, X and "-";
    // the strains are found although their names are not upper-cased.
    EXPECT_EQ(d.get_obs_mother(), (std::vector<std::string>{"SA", "SB", "SC", "SC", "SA", "SB"}));
    EXPECT_EQ(d.get_obs_father(), (std::vector<std::string>{"SB", "SA", "SA", "SB", "SA", "SC"}));

    // Strains: m1 A B H, m2 A B ., m3 B A B.
    const std::vector<std::vector<char>> expect = {
        {'H', 'H', 'H'},   // sA x sB
        {'H', 'H', 'H'},   // sB x sA
        {'4', '.', 'B'},   // sC x sA: F1 with P1, missing with P1
        {'5', '.', 'H'},   // sC x sB: F1 with P2
        {'A', 'A', 'B'},   // sA x sA: the parent's own codes
        {'5', '.', 'H'},   // sB x sC
    };
    ASSERT_EQ(d.get_mk_gen().size(), 1u);
    EXPECT_EQ(d.get_mk_gen()[0], expect);
    ASSERT_EQ(d.get_parent_mk_gen().size(), 1u);
    EXPECT_EQ(d.get_parent_mk_gen()[0],
              (std::vector<std::vector<char>>{{'A', 'A', 'B'}, {'B', 'B', 'A'}, {'H', '.', 'B'}}));

    // Record r is genotype r.
    EXPECT_EQ(d.get_gen_idx()[0], (std::vector<long>{0, 1, 2, 3, 4}));
    EXPECT_EQ(d.get_miss_obs()[0], (std::vector<long>{5}));
    EXPECT_EQ(d.get_gen_idx()[1], (std::vector<long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(d.get_miss_obs()[1], (std::vector<long>{0}));
    std::vector<double> y;
    d.obs(1, y);
    EXPECT_EQ(y, (std::vector<double>{3, 4, 5, 6, 7}));

    // The crosses' dominant codes reach the probabilities: at marker 1 the
    // cross sC x sA ("P1 or F1") has no P2P2, so P(P1P1) + P(F1) = 1, i.e.
    // xA + xD = 0.5; sC x sB ("P2 or F1") gives xA - xD = -0.5.
    std::vector<double> xa, xd;
    d.xA(xa, 0, 0, 0, 0.0, GenetFunc::r(10));
    d.xD(xd, 0, 0, 0, 0.0, GenetFunc::r(10));
    ASSERT_EQ(xa.size(), 5u);
    EXPECT_NEAR(xa[2] + xd[2], 0.5, 1e-14);
    EXPECT_NEAR(xa[3] - xd[3], -0.5, 1e-14);
    EXPECT_GT(xa[2], 0.0);
    EXPECT_LT(xa[2], 1.0);
}

TEST_F(RIXTest, PermutationsKeepFatherGroupsTogether)
{
    data_RIX d(0, 9, {-5});
    d.init(map(), file("perm.dat", records_));
    // Trait y1: observations 0..4 with fathers SB, SA, SA, SB, SA.
    std::vector<std::vector<long>> seqs, again;
    d.GenertPermuSeq(0, seqs, 60);
    d.GenertPermuSeq(0, again, 60);
    EXPECT_EQ(seqs, again);
    ASSERT_EQ(seqs.size(), 60u);
    const std::set<long> SA = {1, 2, 4}, SB = {0, 3};
    bool SA_first = false, SB_first = false;
    std::set<std::vector<long>> distinct;
    for (const auto& s : seqs) {
        ASSERT_EQ(s.size(), 5u);
        const std::set<long> head3(s.begin(), s.begin() + 3), head2(s.begin(), s.begin() + 2);
        const std::set<long> tail2(s.begin() + 3, s.end()), tail3(s.begin() + 2, s.end());
        const bool a = head3 == SA && tail2 == SB;
        const bool b = head2 == SB && tail3 == SA;
        EXPECT_TRUE(a || b);
        SA_first |= a;
        SB_first |= b;
        distinct.insert(s);
    }
    EXPECT_TRUE(SA_first);
    EXPECT_TRUE(SB_first);
    EXPECT_GT(distinct.size(), 4u);
}

TEST_F(RIXTest, BadLabelsAndCodesAreRefused)
{
    struct Case {
        std::vector<std::string> records;
        const char* codes;
        std::string message;
    } const cases[] = {
        {{"sAxsB 1 2", "sAxsBxsC 1 2"}, "P1=A P2=B F1=H", "SAXSBXSC is an invalid name of RIX strain!"},
        {{"sA 1 2"}, "P1=A P2=B F1=H", "SA is an invalid name of RIX strain!"},
        {{"sAxsB 1 2", "sA-sD 1 2"}, "P1=A P2=B F1=H", "No pre-defined strain name SD!"},
        {{"sQxsB 1 2"}, "P1=A P2=B F1=H", "No pre-defined strain name SQ!"},
    };
    for (const Case& c : cases) {
        data_RIX d(0, 9, {-5});
        EXPECT_EQ(error_of([&] { d.init(map(), file("bad.dat", c.records, c.codes)); }), c.message);
    }

    // Strain codes that the crosses take for themselves.
    const std::string clash = write_file(
        "clash.dat",
        "_Population RIX\n_Genotypes 2\n_Observations 1\n_TotalMarker 3\n_TraitNumber 1\n"
        "_MarkerCode P1=L P2=H F1=M\n_Environments no\n_Replications no\n*MarkerBegin*\n"
        "#Mk s1 s2;\nm1 L H;\nm2 L H;\nm3 H L;\n*MarkerEnd*\n*TraitBegin*\ncross y;\ns1xs2 1;\n*TraitEnd*\n");
    data_RIX d(0, 9, {-5});
    const std::string msg = error_of([&] { d.init(map(), clash); });
    EXPECT_NE(msg.find("P2 code 'H'"), std::string::npos) << msg;
}

}  // namespace
