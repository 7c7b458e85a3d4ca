/*
 * Turns the words of a command line into a running power study. The argument-vector form copies
 * its words into strings and passes them to the list form, which checks the count, parses the
 * replicates from the last entry and lets the number of entries choose between one population and
 * several. The host-pathogen driver takes numbers already parsed and picks the study class by
 * type. Errors leave both as std::string and as plain character pointers, so a caller has to catch
 * both kinds.
 */
#include "simulation/RunSimuTest.h"

#include <cstdlib>
#include <memory>

#include "simulation/SimuTest.h"
#include "simulation/SimuTest_HPI.h"
#include "simulation/SimuTest_HPI_H.h"
#include "simulation/SimuTest_HPI_P.h"

namespace {

// The whole text (blanks aside) as a whole number 0 or above, or -1.
long whole_number(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t\r\n");
    const std::string::size_type last = text.find_last_not_of(" \t\r\n");
    // A blank or empty text leaves an empty word, which fails the next test and gives -1. For "
    // 20\n" first is 1 and last is 2, so the word is "20".
    const std::string word =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // The largest word let through, eighteen nines, fits a 64-bit long.
    bool ok = !word.empty() && word.size() <= 18;
    // Signs and inner blanks fail here too, so "-1", "+5" and "1 2" all give -1, and a negative
    // result can stand for bad text alone.
    for (char c : word)
        if (c < '0' || c > '9') ok = false;
    return ok ? std::strtol(word.c_str(), nullptr, 10) : -1;
}

}  // namespace

long ParseReplicates(const std::string& text)
{
    const long n = whole_number(text);
    if (n < 0)
        throw "The number of replicates \"" + text + "\" is not a whole number (0 or more)!";
    return n;
}

long ParseStudyType(const std::string& text)
{
    const long n = whole_number(text);
    if (n < 0 || n > 2)
        throw "The study type \"" + text +
            "\" is not one of 0 (host and pathogen together), 1 (host) and 2 (pathogen)!";
    return n;
}

void RunSimuTest(long argc, char** argv)
{
    std::vector<std::string> args;
    // A null vector or entry becomes an empty string, so the later words keep their positions.
    for (long i = 0; i < argc; ++i) args.push_back(argv && argv[i] ? argv[i] : "");
    RunSimuTest(args);
}

void RunSimuTest(const std::vector<std::string>& args)
{
    // This check must come first: the lines below index from both ends of the list.
    if (args.size() < 4) throw "More command-line parameters required!";
    SimuTest study(ParseReplicates(args.back()));
    const std::string& result = args[args.size() - 2];
    // With 4 entries, 1 is the parameter file and 2 the summary. With 5, entries 1 and 2 are
    // parameter files and 3 is the summary.
    if (args.size() == 4)
        study.Run(args[1], result);
    else
        study.RunMultiPopu(std::vector<std::string>(args.begin() + 1, args.end() - 2), result);
}

void RunSimuTest_HPI(const std::string& param_file, const std::string& result_file, long type,
                     long replicates)
{
    // Each study's Run hides the base's, so it is called on its own type.
    switch (type) {
    case 0: {
        std::unique_ptr<SimuTest_HPI> study = std::make_unique<SimuTest_HPI>(replicates);
        study->Run(param_file, result_file);
        break;
    }
    case 1: {
        std::unique_ptr<SimuTest_HPI_H> study = std::make_unique<SimuTest_HPI_H>(replicates);
        study->Run(param_file, result_file);
        break;
    }
    case 2: {
        std::unique_ptr<SimuTest_HPI_P> study = std::make_unique<SimuTest_HPI_P>(replicates);
        study->Run(param_file, result_file);
        break;
    }
    default:
        throw "Invalid option! RunSimuTest_HPI";
    }
}
