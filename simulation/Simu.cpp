/*
 * Runs one simulation from a console dialogue: the banner and question go out, the answer names
 * the parameter file, and a cross_simu object carries out the experiment. The form without
 * arguments uses standard input and output. The closing messages follow implement, so an exception
 * from it skips them.
 */
#include "simulation/Simu.h"

#include <iostream>
#include <string>

#include "simulation/cross_simu.h"

void Simu()
{
    Simu(std::cin, std::cout);
}

std::string SimuAskParamFile(std::istream& in, std::ostream& out)
{
    const std::string stars(76, '*');
    out << stars << std::endl;
    out << std::string(21, ' ') << "Tessellan-CL-Simu-2.0Beta" << std::endl;
    out << stars << std::endl;
    // The question has no newline, so the flush makes it appear before the read waits.
    out << "Please input the name of parameter setting file: " << std::flush;
    std::string file;
    if (!(in >> file)) throw "End of input: no parameter setting file given!";
    // A parameter file written on Windows and piped in may end its answer
    // with a carriage return.
    while (!file.empty() && file.back() == '\r') file.pop_back();
    return file;
}

void Simu(std::istream& in, std::ostream& out)
{
    const std::string file = SimuAskParamFile(in, out);
    cross_simu experiment;
    experiment.implement(file, true, true);
    out << "\nSimulation complete!" << std::endl;
    out << "You can find the result files in the directory that you have specified!" << std::endl;
}
