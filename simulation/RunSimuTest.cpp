#include "simulation/RunSimuTest.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "simulation/SimuTest.h"

long ParseReplicates(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t\r\n");
    const std::string::size_type last = text.find_last_not_of(" \t\r\n");
    const std::string word =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    bool ok = !word.empty() && word.size() <= 18;
    for (char c : word)
        if (c < '0' || c > '9') ok = false;
    if (!ok)
        throw "The number of replicates \"" + text + "\" is not a whole number (0 or more)!";
    return std::strtol(word.c_str(), nullptr, 10);
}

void RunSimuTest(long argc, char** argv)
{
    std::vector<std::string> args;
    for (long i = 0; i < argc; ++i) args.push_back(argv && argv[i] ? argv[i] : "");
    RunSimuTest(args);
}

void RunSimuTest(const std::vector<std::string>& args)
{
    if (args.size() < 4) throw "More command-line parameters required!";
    SimuTest study(ParseReplicates(args.back()));
    const std::string& result = args[args.size() - 2];
    if (args.size() == 4)
        study.Run(args[1], result);
    else
        study.RunMultiPopu(std::vector<std::string>(args.begin() + 1, args.end() - 2), result);
}
