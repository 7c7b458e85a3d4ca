// Map queries, serial numbers and the per-observation lists of the
// population object.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MatFunc.h"
#include "population/data.h"

namespace {

// Binary mode keeps the line ends as given on every platform. The stream closes when the function
// returns, so the text is on disk before the caller opens the path.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "data_test_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// Turns a thrown message into a string, with "" for no error. Just string literals and std::string
// are caught; another exception type goes on to the test framework.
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

// Groups of 3 and 2 markers, intervals 10, 20 and 15 cM, first markers at 0;
// marker names a, b, a | c, dd; two traits with missing values and two
// environments.
class DataTest : public testing::Test {
protected:
    // Runs before each test with a new object, so a test may change d_ freely.
    void SetUp() override
    {
        const std::string map =
            "_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# I II\n1 0 0\n2 10 15\n3 20\n*MapEnd*\n";
        // The six trait records count from 0 in file order. The first trait is missing in record
        // 1, the second in records 0, 4 and 5, which leaves 5 and 3 observations.
        const std::string dat =
            "_Population BC1\n_Genotypes 3\n_Observations 6\n_TotalMarker 5\n_TraitNumber 2\n"
            "_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications no\n"
            "*MarkerBegin*\nind a b a c dd;\ng1 A A H H A;\ng2 H H A . A;\ng3 A H H A H;\n*MarkerEnd*\n"
            "*TraitBegin*\nenv ind y z;\n"
            "e1 g1 1.5 .;\ne1 g2 . 2;\ne1 g3 3 3;\ne2 g1 4 4;\ne2 g2 5e-1 .;\ne2 g3 -6 .;\n*TraitEnd*\n";
        d_.init(write_file("map", map), write_file("dat", dat));
    }
    // The arguments are input format 0, population type 2 and the cross steps; they have to suit
    // the BC1 named in the data text.
    data d_{0, 2, {1}};
};

TEST_F(DataTest, DistancesAndTotals)
{
    // 10 + 20 + 15 = 45 cM over three intervals gives the mean of 15. The gap between the two
    // groups counts for nothing.
    EXPECT_DOUBLE_EQ(d_.ttl_dst(), 45);
    EXPECT_DOUBLE_EQ(d_.ave_dst(), 15);
    EXPECT_EQ(d_.M0_M_dst(0, 0), 0);
    EXPECT_EQ(d_.M0_M_dst(0, 2), 30);
    EXPECT_EQ(d_.M_M_dst(0, 1, 1), 0);
    EXPECT_EQ(d_.M_M_dst(0, 0, 2), 30);
    EXPECT_EQ(d_.M_M_dst(0, 2, 0), 30);
    EXPECT_EQ(d_.M_M_dst(1, 1, 0), 15);
    // M_dst gives the interval to the marker before, here 20, while M0_M_dst gives the sum from
    // the group's first marker, 10 + 20 = 30.
    EXPECT_EQ(d_.M_dst(0, 2), 20);
    // The overloads with two numbers take serial numbers, which start at 1 and run on across
    // groups: 4 and 5 are both markers of the second group.
    EXPECT_EQ(d_.M_M_dst(4L, 5L), 15);
    EXPECT_EQ(d_.M_M_dst(1L, 3L), 30);
    EXPECT_EQ(d_.M0_M_dst(5L), 15);
    // Neighbouring serial numbers are not enough: 3 ends the first group and 4 begins the second,
    // so no distance exists.
    EXPECT_EQ(error_of([&] { d_.M_M_dst(3L, 4L); }),
              "Two markers are not in the same linkage group! double data::M_M_dst");
}

TEST_F(DataTest, SerialNumbersAndEdges)
{
    struct Row {
        long sn, lg, pos;
        bool left, right;
    } rows[] = {
        {1, 0, 0, true, false}, {2, 0, 1, false, false}, {3, 0, 2, false, true},
        {4, 1, 0, true, false}, {5, 1, 1, false, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(d_.LG(r.sn), r.lg) << r.sn;
        EXPECT_EQ(d_.SN_to_mk(r.sn), r.pos) << r.sn;
        EXPECT_EQ(d_.left_LG_edge(r.sn), r.left) << r.sn;
        EXPECT_EQ(d_.right_LG_edge(r.sn), r.right) << r.sn;
    }
    // One past the last marker gives the number of groups, an index that no group has.
    EXPECT_EQ(d_.LG(6), 2);
    EXPECT_EQ(d_.ttl_mk_num(), 5);
    EXPECT_EQ(d_.LG_num(), 2);
}

TEST_F(DataTest, MarkerNames)
{
    EXPECT_EQ(d_.mk_name(4), "c");
    std::string l, r;
    // Group 1, interval 0: the names of the left and right flanking markers come back through the
    // last two arguments.
    d_.mk_name(1, 0, l, r);
    EXPECT_EQ(l, "c");
    EXPECT_EQ(r, "dd");
    // The result counts from 1 within the group, and -1 means that the group has no such name,
    // even if another group has it.
    EXPECT_EQ(d_.mk_itvl(0, "a"), 1);   // the first of two
    EXPECT_EQ(d_.mk_itvl(0, "b"), 2);
    EXPECT_EQ(d_.mk_itvl(0, "A"), -1);  // case counts
    EXPECT_EQ(d_.mk_itvl(1, "a"), -1);
    EXPECT_EQ(d_.MaxMkLength(), 2);
}

TEST_F(DataTest, PerObservationListsAreAligned)
{
    std::vector<double> y;
    std::vector<std::string> levels;
    d_.obs(0, y);
    // The missing value of record 1 is dropped, not kept as a placeholder, so the later values
    // move up by one. The environments and genotype indices below must drop the same record to
    // stay aligned.
    EXPECT_EQ(y, (std::vector<double>{1.5, 3, 4, 0.5, -6}));
    // The file has e1 and e2; the names are held in upper case.
    EXPECT_EQ(d_.env_data(0), (std::vector<std::string>{"E1", "E1", "E2", "E2", "E2"}));
    d_.Miu(0, levels);
    EXPECT_EQ(levels, std::vector<std::string>(5, "BC1"));
    EXPECT_EQ(d_.get_gen_idx()[0], (std::vector<long>{0, 2, 0, 1, 2}));

    d_.obs(1, y);
    EXPECT_EQ(y, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(d_.env_data(1), (std::vector<std::string>{"E1", "E1", "E2"}));
    // These are positions among all six records, unlike the positions in the shortened lists
    // above.
    EXPECT_EQ(d_.get_miss_obs()[1], (std::vector<long>{0, 4, 5}));
}

TEST_F(DataTest, PermutationsRepeatAndCoverTheObservations)
{
    std::vector<std::vector<long>> a, b, c;
    d_.GenertPermuSeq(0, a, 4);
    d_.GenertPermuSeq(0, b, 4);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 4u);
    // The copy is sorted, so a keeps its order. A sorted list of 0 to 4 proves that no observation
    // is lost or drawn twice.
    for (auto s : a) {
        std::sort(s.begin(), s.end());
        EXPECT_EQ(s, (std::vector<long>{0, 1, 2, 3, 4}));
    }
    d_.GenertPermuSeq(1, c, 2);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].size(), 3u);

    // The lists kept for the next request are those made afresh: requests
    // alternating between traits and list counts, and from several threads
    // at once, all get the shuffles of 0 .. m-1 themselves.
    auto fresh = [](long m, long n) {
        std::vector<long> v(static_cast<std::size_t>(m));
        for (long i = 0; i < m; ++i) v[i] = i;
        std::vector<std::vector<long>> out;
        MatFunc::ShuffleVec(v, n, out);
        return out;
    };
    // The m column is the trait's number of observations, 5 or 3. The order mixes repeats with a
    // change of trait and a change of list count, so stale kept lists would show.
    const struct {
        long t, n, m;
    } asks[] = {{0, 4, 5}, {0, 4, 5}, {1, 4, 3}, {0, 4, 5}, {0, 7, 5}, {1, 7, 3}, {1, 7, 3}};
    for (const auto& q : asks) {
        std::vector<std::vector<long>> got;
        d_.GenertPermuSeq(q.t, got, q.n);
        EXPECT_EQ(got, fresh(q.m, q.n)) << "trait " << q.t << ", " << q.n << " lists";
    }
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves. The remainders of k by 2 and 3 make six different requests; k is captured by value
    // because the loop goes on changing it.
    std::vector<std::vector<std::vector<long>>> by_thread(6);
    std::vector<std::thread> threads;
    for (long k = 0; k < 6; ++k)
        threads.emplace_back([&, k] { d_.GenertPermuSeq(k % 2, by_thread[k], 3 + k % 3); });
    // The results may be read only after the join.
    for (auto& th : threads) th.join();
    for (long k = 0; k < 6; ++k) EXPECT_EQ(by_thread[k], fresh(k % 2 ? 3 : 5, 3 + k % 3)) << k;

    // The shared lists are those lists, and a request that the kept lists
    // answer hands out the kept lists themselves, not a copy.
    const auto shared = d_.PermuSeqs(0, 4);
    EXPECT_EQ(*shared, fresh(5, 4));
    EXPECT_EQ(d_.PermuSeqs(0, 4).get(), shared.get());
    // No permutations: no lists, and the kept lists stay kept.
    EXPECT_TRUE(d_.PermuSeqs(0, 0)->empty());
    EXPECT_EQ(d_.PermuSeqs(0, 4).get(), shared.get());
    EXPECT_NE(d_.PermuSeqs(1, 4).get(), shared.get());
    EXPECT_EQ(*shared, fresh(5, 4));   // still held, unchanged, after the store moved on
}

TEST_F(DataTest, KindCoefficientsAndCodes)
{
    EXPECT_EQ(d_.AddCoeff(), 1.0);
    EXPECT_EQ(d_.DomiCoeff(), 0.25);
    EXPECT_EQ(d_.popu_type(), 2);
    EXPECT_EQ(d_.trait_num(), 2);
    EXPECT_EQ(d_.trait_name(1), "z");
    EXPECT_EQ(d_.env_num(), 2);
    EXPECT_EQ(d_.get_cross_step(), (std::vector<long>{1}));
    // The call does more than answer: it switches the population type from the 2 checked above to
    // 9, so it has to stay after the other checks.
    EXPECT_TRUE(d_.IsRIX());
    EXPECT_EQ(d_.popu_type(), 9);
}

TEST(DataObject, UnknownInputFormatIsRejected)
{
    // The constructor takes the unknown format without complaint; init is what refuses it, naming
    // the format and the map file.
    data d(7, 5, {0});
    const std::string msg = error_of([&] { d.init("a.map", "b.dat"); });
    EXPECT_NE(msg.find("Unknown input format 7"), std::string::npos) << msg;
    EXPECT_NE(msg.find("\"a.map\""), std::string::npos) << msg;
}

TEST(DataObject, ForeignFormatsGoToTheirOwnReaders)
{
    // Each format's reader names the map file it cannot open.
    data cart(1, 5, {0});
    EXPECT_EQ(error_of([&] { cart.init("a.map", "b.dat"); }), "Can not open the map file \"a.map\" !");
    data maker(2, 5, {0});
    EXPECT_EQ(error_of([&] { maker.init("a.map", "b.dat"); }), "Can not open the map file \"a.map\" !");
}

}  // namespace
