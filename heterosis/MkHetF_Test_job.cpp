// The driver of the marker F test of heterosis.

#include "heterosis/MkHetF_Test.h"

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "heterosis/HetTest.h"

void run_MkHetF_Test(long format, const std::string& map_file, const std::string& data_file,
                     const std::string& result, long permutations)
{
    HetTest::RunJob(format, map_file, data_file, result, [&](data& popu, std::ostream& out) {
        MkHetF_Test test(&popu);
        test.Implement(permutations);
        test.Output(out);
    });
}

namespace {

// The most permutations the settings file admits ("_Permutation_times"):
// every permuted response is kept for every trait, so a count far beyond it
// would exhaust the memory instead of being refused.
constexpr long kMaxPermutations = 5000;

}  // namespace

long ParseHetFPermutations(const std::string& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s, &end, 10);
    if (!text.empty() && end == s + text.size() && errno == 0 && text[0] != ' ' &&
        text[0] != '\t') {
        if (n <= kMaxPermutations) return n;
        std::ostringstream os;
        os << "Invalid permutation count \"" << text << "\": at most " << kMaxPermutations
           << " permutations, as for \"_Permutation_times\" of the settings file!";
        throw os.str();
    }
    std::ostringstream os;
    os << "Invalid permutation count \"" << text
       << "\": give a whole number of permutations, or 0 for the false-discovery-rate "
          "thresholds!";
    throw os.str();
}
