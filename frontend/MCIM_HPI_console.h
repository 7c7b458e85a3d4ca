// The host-pathogen mapping console and its job driver: map a host and a
// pathogen population together, so that QTL of both genomes and their
// interactions are searched in one model.  MCIM_HPI_console asks for the
// two map files, the two data files (all in the program's own format) and
// the result name, taken as typed, and runs one job through run_MCIM_HPI.
// run_MCIM_HPI joins the two populations through the population factory,
// gets the selector and model from the model factory, runs the mapping
// pipeline and writes the result file; the elapsed time goes to the console
// only.  The driver owns the joint population and the model for the length
// of the job and releases both on every path; the result is proved writable
// before any input is read and appears only when complete (written under a
// temporary name, then renamed), and it may not take the name of one of the
// job's input files.  A population kind without a model is refused with the
// factory's message, before any analysis.  Free functions without state;
// errors leave as exceptions (a std::string when the text names a file or
// value, a constant string otherwise).  MCIM_HPI_entry is the guarded form
// for a program entry: it reports an error on the error stream and returns
// a non-zero status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The console dialogue on standard input and output.
void MCIM_HPI_console();
// The same dialogue on the given streams (the job's own progress messages
// still go to standard output).  End of input at any prompt throws.
void MCIM_HPI_console(std::istream& in, std::ostream& out);

// Runs one host-pathogen mapping job from a list in the manner of a
// process's argument vector: [0] not read, [1] the host map, [2] the
// pathogen map, [3] the host data file, [4] the pathogen data file, [5] the
// result file.  A missing entry is refused.
void run_MCIM_HPI(char** argv);
void run_MCIM_HPI(const std::vector<std::string>& args);

// Runs the console on the given streams and reports any failure, as the
// program's entry does, on err (its text and a line end); returns 0 after a
// job that completed and 1 after an error.
int MCIM_HPI_entry(std::istream& in, std::ostream& out, std::ostream& err);
// The same on standard input, output and error.
int MCIM_HPI_entry();
