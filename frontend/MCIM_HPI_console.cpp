/*
 * Collects five file names by dialogue or argument array and maps a host and a pathogen population
 * in one job. The entry function wraps the dialogue in the error guard, the dialogue hands its
 * answers to the vector form of run_MCIM_HPI, and the array form ends there too. That form checks
 * the names, opens the result, builds population and model, computes, writes and commits, in this
 * order. The forms share one argument layout, with slot 0 unused and the file names in 1 to 5.
 */
#include "frontend/MCIM_HPI_console.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "foundation/AtomicOutFile.h"
#include "foundation/OutputNames.h"
#include "frontend/EntryGuard.h"
#include "frontend/ConsoleText.h"
#include "frontend/MCIM_creator.h"
#include "mapping/MCIM.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace {

// Indexed like the argument list, so slot 0 is blank and the error texts can use the argument
// number directly.
const char* const kArgNames[] = {"", "host map file", "pathogen map file", "host data file",
                                 "pathogen data file", "result file"};

}  // namespace

void MCIM_HPI_console()
{
    MCIM_HPI_console(std::cin, std::cout);
}

void MCIM_HPI_console(std::istream& in, std::ostream& out)
{
    const std::string stars(74, '*');
    out << stars << std::endl;
    out << std::string(21, ' ') << "Tessellan_HPI 1.5.5Beta" << std::endl;
    out << "NOTE:" << std::endl;
    out << "The current version of this software is a testing version which only have" << std::endl;
    out << "the capacity of analyzing data from an experimental DH or RI population." << std::endl;
    out << "A more powerful version is under programming!\n" << std::endl;
    out << "You can do some settings in \"tessellan.conf\" in the current directory." << std::endl;
    out << stars << std::endl;

    const char* const prompts[] = {
        "Please input the map file of host: ", "Please input the map file of pathogen: ",
        "Please input the data file of host: ", "Please input the data file of pathogen: ",
        "Please input a filename to save result: "};
    // The empty slot 0 makes the first answer land at index 1; after five prompts the list has the
    // six entries the job requires.
    std::vector<std::string> args(1);
    for (int i = 0; i < 5; ++i) {
        out << prompts[i] << std::flush;
        std::string word;
        // Extraction stops at white space, so names typed on one line answer successive prompts.
        // The prompts count from 0 and the names from 1, hence i + 1 below: at i = 2 the text says
        // "host data file".
        if (!(in >> word)) {
            std::ostringstream os;
            os << "End of input: no " << kArgNames[i + 1] << " given!";
            throw os.str();
        }
        args.push_back(ConsoleText::Trim(word));
    }
    run_MCIM_HPI(args);
    out << "\nWhole computation complete!\a\a\a\a" << std::endl;
}

// No count is passed, so the array must have six readable slots; a null is detected in slots 1 to
// 5 only.
void run_MCIM_HPI(char** argv)
{
    if (argv == nullptr) throw "No argument list given to the host-pathogen mapping job! run_MCIM_HPI";
    std::vector<std::string> args(6);
    for (int i = 1; i < 6; ++i) {
        if (argv[i] == nullptr) {
            std::ostringstream os;
            os << "The " << kArgNames[i] << " (argument " << i
               << ") of the host-pathogen mapping job is missing! run_MCIM_HPI";
            throw os.str();
        }
        args[static_cast<std::size_t>(i)] = argv[i];
    }
    run_MCIM_HPI(args);
}

void run_MCIM_HPI(const std::vector<std::string>& args)
{
    // The count reported leaves out slot 0: a list of four entries is reported as 3 given, an
    // empty list as 0.
    if (args.size() != 6) {
        std::ostringstream os;
        os << "A host-pathogen mapping job needs a host map, a pathogen map, a host data file, a "
              "pathogen data file and a result file, but "
           << (args.empty() ? 0 : args.size() - 1) << " were given! run_MCIM_HPI";
        throw os.str();
    }
    for (std::size_t i = 1; i < 6; ++i)
        if (args[i].empty()) {
            std::ostringstream os;
            os << "No " << kArgNames[i] << " given for the host-pathogen mapping job! run_MCIM_HPI";
            throw os.str();
        }
    const std::time_t start = std::time(nullptr);
    const std::string& result = args[5];
    // Runs before the output is opened, so a result name that matches an input is refused while
    // that input is still untouched.
    for (std::size_t i = 1; i < 5; ++i)
        if (OutputNames::SameFile(result, args[i])) {
            std::ostringstream os;
            os << "The result file \"" << result << "\" would replace the " << kArgNames[i] << " \""
               << args[i] << "\"; choose another result name!";
            throw os.str();
        }
    // Proves the result writable before the analysis; the file itself
    // appears only when it is complete.
    AtomicOutFile out(result);

    std::unique_ptr<data> popu(data_creator::malloc_data(args[1], args[2], args[3], args[4]));
    // The factory refuses a population kind without a model; from here the
    // model owns the selector and the selector the population.
    std::unique_ptr<MCIM> model(MCIM_creator::maclloc_MCIM(popu.get()));
    // popu still owns the population here, so its type can be named in the text and the throw
    // frees it.
    if (!model) {
        std::ostringstream os;
        os << "No mapping model for the host-pathogen population of type "
           << MCIM_creator::popu_type_name(popu->popu_type()) << "! run_MCIM_HPI";
        throw os.str();
    }
    popu.release();

    model->implement(g_PermuTimes);
    model->output(out.stream(), g_precision, 15, g_ShowF_val, g_ShowF_val);
    // Comes after all output is written; an exception from the mapping or the writing skips it,
    // leaving the result uncommitted.
    out.commit();
    model.reset();

    const long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start));
    std::cout << "\n" << ConsoleText::TimeLine(elapsed) << std::flush;
}

int MCIM_HPI_entry()
{
    return MCIM_HPI_entry(std::cin, std::cout, std::cerr);
}

int MCIM_HPI_entry(std::istream& in, std::ostream& out, std::ostream& err)
{
    return EntryGuard::Run([&] { MCIM_HPI_console(in, out); }, err);
}
