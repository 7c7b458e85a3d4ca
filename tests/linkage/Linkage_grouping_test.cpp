// Grouping and ordering on hand-made linkage and distance matrices.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuilderProbe.h"
#include "foundation/SettingsSnapshot.h"
#include "linkage/CrossDH.h"

namespace {

using Groups = Linkage::Groups;

// A builder of n marker rows whose linkage matrix holds the given pairs.
Probe<CrossDH> with_links(long n, const std::vector<std::pair<long, long>>& links)
{
    std::ofstream out("g.txt");
    out << "_Population DH\n_Genotypes 1\n_TotalMarker " << n << "\n_MarkerCode P1=A P2=B\n*MarkerBegin*\ni s";
    for (long m = 0; m < n; ++m) out << " m" << m;
    out << "\nx 0";
    for (long m = 0; m < n; ++m) out << " A";
    out << "\n*MarkerEnd*\n";
    out.close();
    Probe<CrossDH> b("g.txt");
    b._linked.assign(static_cast<std::size_t>(n), std::vector<long>(static_cast<std::size_t>(n), 0));
    for (const auto& l : links)
        b._linked[static_cast<std::size_t>(l.first)][static_cast<std::size_t>(l.second)] =
            b._linked[static_cast<std::size_t>(l.second)][static_cast<std::size_t>(l.first)] = 1;
    return b;
}

TEST(LinkageGrouping, NoLinkGivesSingletonsWhichAreAllErased)
{
    SettingsSnapshot keep;
    Probe<CrossDH> b = with_links(4, {});
    b.Grouping();
    EXPECT_EQ(b._LG, (Groups{{0}, {1}, {2}, {3}}));
    b._LG_ord = b.Ordering(b._LG, Linkage::Matrix(4, std::vector<double>(4, 120.0)));
    b.Grouperase();
    EXPECT_TRUE(b._LG_ord.empty());
    EXPECT_EQ(b._mk_num, 0);
}

TEST(LinkageGrouping, CandidatesJoinByTheTenthRule)
{
    // 0 - 1 and 1 - 2: the seed takes 1, then 2 joins with one link of two.
    Probe<CrossDH> chain = with_links(3, {{0, 1}, {1, 2}});
    chain.Grouping();
    EXPECT_EQ(chain._LG, (Groups{{0, 1, 2}}));

    // Seed 0 linked to 1..9 (a group of ten); row 10 linked to row 9 only
    // joins (1/10), and then row 11, linked to row 10 only, does not (1/11).
    std::vector<std::pair<long, long>> links;
    for (long m = 1; m <= 9; ++m) links.push_back({0, m});
    links.push_back({9, 10});
    links.push_back({10, 11});
    Probe<CrossDH> b = with_links(12, links);
    b.Grouping();
    EXPECT_EQ(b._LG, (Groups{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11}}));

    // Linked to one member of eleven: no.
    links.pop_back();
    links.push_back({0, 10});
    links.push_back({10, 11});
    Probe<CrossDH> c = with_links(12, links);
    c.Grouping();
    EXPECT_EQ(c._LG, (Groups{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11}}));
}

TEST(LinkageGrouping, DistanceCriterionIsStrict)
{
    Probe<CrossDH> b = with_links(3, {});
    b._group_crit = 1;
    b._group_dst = 50.0;
    b._gen_dst = {{0, 50, 49.9}, {50, 0, 120}, {49.9, 120, 0}};
    b.Grouping();
    EXPECT_EQ(b._LG, (Groups{{0, 2}, {1}}));
}

TEST(LinkageGrouping, NearestNeighbourOrderAndItsTies)
{
    Probe<CrossDH> b = with_links(5, {});
    // a, b, c at 10, 10, 20: the first closest pair (a, b) opens; c is
    // nearer b and goes to the back.
    const Linkage::Matrix abc = {{0, 10, 20}, {10, 0, 10}, {20, 10, 0}};
    EXPECT_EQ(b.Ordering({{0, 1, 2}}, abc), (Groups{{0, 1, 2}}));
    EXPECT_EQ(b.Ordering({{2, 1, 0}}, abc), (Groups{{2, 1, 0}}));
    // Two markers keep their order; one marker and an empty group are kept.
    EXPECT_EQ(b.Ordering({{1, 0}, {2}, {}}, abc), (Groups{{1, 0}, {2}, {}}));
    // An equidistant marker goes to the back; a marker nearer the left end
    // to the front.
    const Linkage::Matrix eq = {{0, 5, 30, 8}, {5, 0, 30, 20}, {30, 30, 0, 40}, {8, 20, 40, 0}};
    // Closest pair (0, 1); left step: nearest to 0 is 3 (8), nearer 0 than
    // 1, so in front; right step: nearest to the right end 1 is 2 (30),
    // at 40 from the left end 3: the back.
    EXPECT_EQ(b.Ordering({{0, 1, 2, 3}}, eq), (Groups{{3, 0, 1, 2}}));
    const Linkage::Matrix tie = {{0, 5, 30}, {5, 0, 30}, {30, 30, 0}};
    EXPECT_EQ(b.Ordering({{0, 1, 2}}, tie), (Groups{{0, 1, 2}}));
}

TEST(LinkageGrouping, ExhaustiveOrderAndItsLimit)
{
    Probe<CrossDH> b = with_links(12, {});
    Linkage::Matrix line(12, std::vector<double>(12, 0.0));
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) line[i][j] = 10.0 * std::abs(i - j);
    // Permutations after the group's own order only: from {2, 0, 1} the
    // order 0-1-2 (length 20) lies before it and is not visited.
    EXPECT_EQ(b.Order({{2, 0, 1}}, line), (Groups{{2, 1, 0}}));
    // From {0, 2, 1, 3} the order 0-1-2-3 lies before and 3-2-1-0 after.
    EXPECT_EQ(b.Order({{0, 2, 1, 3}}, line), (Groups{{3, 2, 1, 0}}));
    // An order as short as the best one does not replace it.
    EXPECT_EQ(b.Order({{0, 1, 2, 3}, {4}}, line), (Groups{{0, 1, 2, 3}, {4}}));
    EXPECT_THROW(b.Order({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, line), std::string);
}

TEST(LinkageGrouping, SmallGroupsAreErasedAndLoneMarkersNamed)
{
    SettingsSnapshot keep;
    g_LG_CrtMkNum = 1;
    Probe<CrossDH> b = with_links(6, {});
    b._LG_ord = {{0, 1, 2}, {3}, {4, 5}};
    testing::internal::CaptureStdout();
    b.Grouperase();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b._LG_ord, (Groups{{0, 1, 2}, {4, 5}}));
    EXPECT_EQ(b._mk_num, 5);
    EXPECT_NE(out.find("\"m3\""), std::string::npos) << out;

    g_LG_CrtMkNum = 3;
    Probe<CrossDH> c = with_links(6, {});
    c._LG_ord = {{0, 1}, {2, 3, 4}, {5}};
    c.Grouperase();
    EXPECT_EQ(c._LG_ord, (Groups{{2, 3, 4}}));
    EXPECT_EQ(c._mk_num, 3);
}

}  // namespace
