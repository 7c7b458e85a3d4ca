/*
 * Runs a heterosis test as a job from input files to result file, and checks that a population can
 * show heterosis at all. RunJob does not call RequireThreeClasses itself, so a test that needs the
 * three classes has to call it on the population it is handed.
 */
#include "heterosis/HetTest.h"

#include <memory>
#include <sstream>
#include <vector>

#include "foundation/AtomicOutFile.h"
#include "foundation/OutputNames.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace HetTest {

void RequireThreeClasses(const data& popu, const char* who)
{
    const long code = popu.popu_type();
    bool three = code == 5 || code == 6 || code == 9;
    if (code == 4) {
        const std::vector<double>& qk = popu.get_qk();
        // The size is tested first, so a short vector is not indexed; frequencies 0.5, 0.5 and 0
        // fail on the third.
        three = qk.size() >= 3 && qk[0] > 0.0 && qk[1] > 0.0 && qk[2] > 0.0;
    }
    if (three) return;
    std::ostringstream os;
    os << who << " needs a population that can hold both homozygotes and the heterozygote at a "
          "marker, but the population";
    if (!popu.get_popu_name().empty()) os << " \"" << popu.get_popu_name() << "\"";
    os << " (population code " << code
       << ") can not: its dominance coefficients are constant or follow the additive ones!";
    throw os.str();
}

std::string CannotOpenResult(const std::string& name)
{
    std::ostringstream os;
    os << "Can not open the file \"" << name << "\" for output!" << '\n';
    return os.str();
}

void RunJob(long format, const std::string& map_file, const std::string& data_file,
            const std::string& result, const TestRun& test)
{
    OutputNames::RefuseInput(result, "result file", {map_file, data_file});
    // Proves the result writable before the analysis; the file itself
    // appears only when it is complete.
    AtomicOutFile out(result, &CannotOpenResult);
    std::unique_ptr<data> popu(data_creator::malloc_data(format, map_file, data_file));
    test(*popu, out.stream());
    // Reached only when the test has returned normally; if it throws, unique_ptr still releases
    // the population.
    out.commit();
}

}  // namespace HetTest
