// The converter's console: asks for the kind of genotype file, for a
// genotype-database file whether it converts crosses of recombinant inbred
// strains, the genotype file, the cross file (crosses only), the trait file
// (asked also for crosses, which do not read it), and the names of the map
// and data files to write, all taken as typed; then runs one conversion on a
// converter object of its own, released on every path.  After "Computation
// complete!" it names the keys of the data file that the user must complete
// before the files can be mapped, and how many genotype cells held a code
// the file does not define (written as missing).  It catches nothing:
// failures leave as exceptions for the program's entry to report.
#pragma once

#include <iosfwd>

// The dialogue on standard input and output.
void RunDataTransform();
// The same on the given streams.  End of input at any prompt throws.
void RunDataTransform(std::istream& in, std::ostream& out);
