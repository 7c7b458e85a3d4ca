// The genome-wide level of the mapping road, measured by the power study on
// a near-null design: doubled haploids, n = 200, five chromosomes, one QTL
// of a tiny effect on chromosome 1 and 200 replicates with 1000
// permutations at the level 0.05.  The share of replicates with a false QTL
// on chromosomes 2 to 5 (four fifths of the genome) must lie within the
// binomial bounds of 0.04.  It takes minutes: it carries the ctest label
// "slow" and runs only when TESSELLAN_SLOW_TESTS is set, as in
//   TESSELLAN_SLOW_TESTS=1 ctest --test-dir build/release -L slow
#include "simulation/SimuTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"

namespace {

// SimuTest's detections of every replicate.
class LevelStudy : public SimuTest {
public:
    using SimuTest::SimuTest;
    // Replicates with at least one detection on a chromosome above 1.
    long replicates_with_false_QTL() const
    {
        long n = 0;
        for (const auto& dets : _dtct_QTL) {
            bool any = false;
            for (const EffectTable::Detection& d : dets) any = any || d.loci[0].chs > 1;
            n += any ? 1 : 0;
        }
        return n;
    }
};

TEST(SimuTestSlow, GenomeWideLevelOnANearNullDesign)
{
    if (!std::getenv("TESSELLAN_SLOW_TESTS")) GTEST_SKIP() << "set TESSELLAN_SLOW_TESTS to run";
    SettingsSnapshot settings;
    g_PermuTimes = 1000;
    g_SL_QTL = 0.05;
    g_SL_effect = 0.05;
    std::ofstream("null.par")
        << "_map_file \"null.map\"\n_data_file \"null.txt\"\n_QTL_effect_file \"null_eff.txt\"\n"
           "_seed 20240601\n_environment_number 1\n_replication_number 1\n"
           "_V(En)/Vp 0\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.99999999\n_trait_mean 0\n"
           "_cross_information D\n_progeny_number 200\n"
           "_existed_linkage_map no\n_chromosome_number 5\n_marker_number 11 11 11 11 11\n"
           "_interval_distance 10 10 10 10 10\n_distance_variance 4 4 4 4 4\n"
           "_QTL_number 1\n_QTL Q1\n_in_chromosome 1\n_marker_interval 5\n_distance 3\n"
           "_A_effect 1\n_QTL_end\n_epistasis_number 0\n";
    const long N = 200;
    LevelStudy study(N);
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    study.Run("null.par", "null_power.txt");
    std::cout.rdbuf(old);

    const double p = 0.04;
    const double sd = std::sqrt(p * (1 - p) / N);
    const double share = static_cast<double>(study.replicates_with_false_QTL()) / N;
    std::cout << "share of replicates with a false QTL on chromosomes 2-5: " << share << "\n";
    EXPECT_LE(share, p + 3 * sd);
    EXPECT_GE(share, p - 3 * sd);
}

}  // namespace
