// The mapping console and the mapping job driver: the program's main road
// from the user's answers to the result file.  MCIM_console asks for the
// input format, the map file, the data file and the result name and runs
// one job through run_MCIM, which writes the result and its plot-free copy.
// run_MCIM loads the population through the population factory, gets the
// selector and model from the model factory, runs the mapping pipeline and
// writes the result file with the elapsed time; it owns the population and
// the model for the length of the job and releases both on every path.  The
// result file and its copy are proved writable before any input is read and
// appear only when both are complete (written under temporary names, then
// renamed together), and no result or copy may take the name of one of the
// job's input files or of the settings file.  Free functions without state;
// errors leave as exceptions (a std::string when the text names a file or
// value, a constant string otherwise) for the program entry to report.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The input format code of an answer or argument: the whole text (blanks and
// a trailing carriage return aside) must be the number 0 (own format), 1 (QTL
// Cartographer) or 2 (MapMaker/QTL); anything else throws a text naming it.
long parse_format(const std::string& answer);

// The names a data file name D gives a job.
struct DataFileNames {
    std::string data_file;       // D, with ".txt" appended when its file part has no '.'
    std::string directory;       // D up to and including its last '/' or '\\' (or empty)
    std::string default_result;  // the file part up to its last '.' (not a leading one), then ".tsl"
};
DataFileNames analyse_data_file_name(const std::string& data_file);

// The full result name for the answer to the result-name prompt: the
// default for an empty answer; the answer as typed when it holds a '.' after
// its first character, otherwise with ".tsl" appended; in every case with
// the data directory in front.
std::string result_file_name(const std::string& answer, const DataFileNames& names);

// The console dialogue on standard input and output; the job writes the
// result and its plot-free copy.
void MCIM_console();
// The same dialogue on the given streams (the job's own progress messages
// still go to standard output).  End of input at any prompt throws.
void MCIM_console(std::istream& in, std::ostream& out);

// Runs one mapping job from an argument list in the manner of a process's
// argument vector: [0] not read, [1] the format code, [2] the map file,
// [3 .. count-2] the data files (one, or several populations on the one
// map), [count-1] the result file.  A count below 5 is refused.  With
// plot_free_copy the job also writes the result's copy without plot blocks
// (PreFileName): both names are checked before the analysis, both files are
// written from the job's own text and committed together.
void run_MCIM(long argc, char** argv);
void run_MCIM(const std::vector<std::string>& args, bool plot_free_copy = false);

// Developer hook: runs the driver on the simulated DH files in ./Simudata/
// (no plot-free copy).
void debug();
