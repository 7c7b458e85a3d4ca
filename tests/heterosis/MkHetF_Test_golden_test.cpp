// Golden result files of the marker F test of heterosis: the two-trait F2 of
// tests/data/het_f2.* (made by make_het_f2.py) through the tool's driver,
// with the false-discovery thresholds and with 100 permutations.  The
// golden files were checked by hand once (planted effects found, support
// intervals and q-values recomputed from the listed P values, layout and
// number notation); they are compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "heterosis/MkHetF_Test.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The first line where two texts differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (long n = 1;; ++n) {
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb) return "the texts differ only in their line ends";
        if (la != lb || ga != gb)
            return "line " + std::to_string(n) + ":\n  got  " + la + "\n  want " + lb;
    }
}

class Golden : public ::testing::TestWithParam<std::pair<long, const char*>> {
protected:
    SettingsSnapshot settings;
};

TEST_P(Golden, ResultFileByteForByte)
{
    g_GibbsSmplSize = 1000;
    const std::string dir = TESSELLAN_TEST_DATA;
    run_MkHetF_Test(0, dir + "/het_f2.map", dir + "/het_f2.txt", "result.txt", GetParam().first);
    const std::string got = slurp("result.txt");
    const std::string want = slurp(dir + "/" + GetParam().second);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(got == want) << first_difference(got, want);
}

INSTANTIATE_TEST_SUITE_P(FDRAndPermutation, Golden,
                         ::testing::Values(std::make_pair(0L, "het_f2_fdr.txt"),
                                           std::make_pair(100L, "het_f2_permu.txt")));

}  // namespace
