// The simulation console: asks for a simulation parameter file and runs the
// one experiment it describes, writing the map, data and effect files that
// the file names.  Free functions without state; every failure leaves as an
// exception for the program entry to report.
#pragma once

#include <iosfwd>
#include <string>

// The dialogue on standard input and output.
void Simu();
// The same dialogue on the given streams.  The answer is one blank-delimited
// word; end of input throws.
void Simu(std::istream& in, std::ostream& out);

// The opening of both simulation consoles: the banner and the question for
// the parameter file; returns the answer.  End of input throws.
std::string SimuAskParamFile(std::istream& in, std::ostream& out);
