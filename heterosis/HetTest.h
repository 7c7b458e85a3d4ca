// What the marker tests of heterosis share: the check that a population can
// show heterosis at a marker at all, and the job that runs one test from
// files to result file.  A namespace of free functions without state.
//
// RunJob is the road of every heterosis tool: the result name may not be one
// of the inputs and must be writable, both proved before any input is read;
// the population comes from the population factory and is owned by the job,
// which releases it after the test (the tests never own their population);
// the result file appears only when it is completely written (a temporary
// file beside it, renamed at the end), so a failed job leaves an old result
// as it was.  Errors leave as exceptions (a std::string when the text names
// a file or value, a constant string otherwise).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

class data;

namespace HetTest {

// The heterosis tests compare the heterozygote with both homozygotes, so the
// population must be able to hold all three genotype classes at a marker:
// population codes 5 (F2 and its kin), 6 (immortalised F2 from RI lines), 9
// (crosses between RI lines), and crossing histories (code 4) whose prior
// genotype frequencies are all positive.  Doubled haploids, RI lines and
// backcrosses (also of RI lines) have two classes only: their dominance
// coefficient is constant or collinear with the additive one.  Anything else
// throws a message that names the test (who), the population's type word and
// its code.
void RequireThreeClasses(const data& popu, const char* who);

// The refusal of a result file that cannot be written: "Can not open the
// file "<name>" for output!" and a line end.
std::string CannotOpenResult(const std::string& name);

// The test of one job: it builds its test object on the loaded population,
// runs it and writes the result text to out, and deletes the test object
// before it returns.
using TestRun = std::function<void(data& popu, std::ostream& out)>;

// Runs one job: refuses a result name that denotes the map or data file,
// proves the result writable (refused with CannotOpenResult), loads the population through the population
// factory (format 0 own, 1 QTL Cartographer, 2 MapMaker/QTL), runs the test,
// then writes the result file and releases the population.
void RunJob(long format, const std::string& map_file, const std::string& data_file,
            const std::string& result, const TestRun& test);

}  // namespace HetTest
