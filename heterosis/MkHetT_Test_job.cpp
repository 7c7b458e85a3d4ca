// The driver of the marker t tests of heterosis.

#include <ostream>
#include <string>

#include "heterosis/HetTest.h"
#include "heterosis/MkHetT_Test.h"

void run_MkHetT_Test(long format, const std::string& map_file, const std::string& data_file,
                     const std::string& result)
{
    // RunJob supplies the population and the stream, so the callback only checks, runs and writes.
    HetTest::RunJob(format, map_file, data_file, result, [&](data& popu, std::ostream& out) {
        const std::string who = "The heterosis t test of the data file \"" + data_file + "\"";
        HetTest::RequireThreeClasses(popu, who.c_str());
        MkHetT_Test::RequireValues(popu, who.c_str());
        // The test keeps only a pointer to popu, so it lives inside the callback; Output throws
        // unless Implement has finished.
        MkHetT_Test test(&popu);
        test.Implement();
        test.Output(out);
    });
}
