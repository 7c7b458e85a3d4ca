#include "simulation/Simu_HPI.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "simulation/Simu.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_HPI.h"

void Simu_HPI()
{
    Simu_HPI(std::cin, std::cout);
}

namespace {

const char* const kChoices =
    "Choose 0 for conventional QTL mappping\nChoose 1 for host-pathogen QTL interaction";

// The next answer as a choice: 0, 1, or -1 for anything else (another
// number or a word).  End of input throws.
long read_choice(std::istream& in)
{
    std::string word;
    if (!(in >> word)) throw "End of input: no choice of the experiment given!";
    while (!word.empty() && word.back() == '\r') word.pop_back();
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    return end != word.c_str() && *end == '\0' && (n == 0 || n == 1) ? n : -1;
}

}  // namespace

void Simu_HPI(std::istream& in, std::ostream& out)
{
    const std::string file = SimuAskParamFile(in, out);
    out << "\n" << kChoices << std::endl;
    long choice = read_choice(in);
    while (choice != 0 && choice != 1) {
        out << "Illegal choice, please try again:\n" << kChoices << std::endl;
        choice = read_choice(in);
    }
    if (choice == 0) {
        cross_simu experiment;
        experiment.implement(file, true, true);
    } else {
        simu_HPI experiment;
        experiment.implement(file, true, true);
    }
    out << "Simulation complete!" << std::endl;
}
