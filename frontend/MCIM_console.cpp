/*
 * Runs mapping jobs for a single population, from a console dialogue or an argument list. The
 * dialogue checks the format, derives the data file name and a default result name, and passes
 * everything to the vector form of run_MCIM, which the argc/argv form also ends in. There the
 * names are checked against the inputs and the outputs opened before the population is loaded,
 * then the model is run and its text is gathered in memory. Result and optional copy are both made
 * from that one text and committed together.
 */
#include "frontend/MCIM_console.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "foundation/WorkerPool.h"
#include "foundation/OutputNames.h"
#include "foundation/AtomicOutFile.h"
#include "frontend/ConsoleText.h"
#include "frontend/MCIM_creator.h"
#include "frontend/OutputPreFile.h"
#include "mapping/MCIM.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace {

// One blank-delimited word; end of input throws the text for that prompt.
std::string read_word(std::istream& in, const char* end_of_input)
{
    std::string word;
    if (!(in >> word)) throw end_of_input;
    return ConsoleText::Trim(word);
}

}  // namespace

// Accepts digits only, so "-1" and an empty answer are refused. The limit of three characters
// keeps std::stol from overflowing; leading zeros pass, so "002" gives 2, while "12" is refused.
long parse_format(const std::string& answer)
{
    const std::string s = ConsoleText::Trim(answer);
    bool digits = !s.empty() && s.size() <= 3;
    for (char c : s)
        if (c < '0' || c > '9') digits = false;
    if (digits) {
        const long code = std::stol(s);
        if (code <= 2) return code;
    }
    std::ostringstream os;
    os << "Invalid format \"" << s
       << "\" of source files: choose 0 for Tessellan data format, 1 for QTL Cartographer OUT "
          "format or 2 for MapMaker/QTL format!";
    throw os.str();
}

// Splits at the last slash or backslash, so dots in directory names play no part. "run.1/pop"
// gives directory "run.1/", data file "run.1/pop.txt" and default result "pop.tsl"; "pop.a.txt"
// stays as it is and gives "pop.a.tsl".
DataFileNames analyse_data_file_name(const std::string& data_file)
{
    DataFileNames names;
    const std::string::size_type slash = data_file.find_last_of("/\\");
    const std::string::size_type file_start = slash == std::string::npos ? 0 : slash + 1;
    names.directory = data_file.substr(0, file_start);
    const std::string file_part = data_file.substr(file_start);
    names.data_file = file_part.find('.') == std::string::npos ? data_file + ".txt" : data_file;
    // The base name ends at the last '.', so "pop.a.txt" and "pop.b.txt" get
    // results of their own; a leading '.' starts a name, not an extension.
    const std::string::size_type dot = file_part.find_last_of('.');
    // For ".pop" the dot is at position 0, so the whole name is kept and the default becomes
    // ".pop.tsl".
    const bool has_extension = dot != std::string::npos && dot > 0;
    names.default_result = file_part.substr(0, has_extension ? dot : std::string::npos) + ".tsl";
    return names;
}

// Puts the data file's directory in front of the name in every case. The search for a dot starts
// at position 1, so "res.out" is kept, while "res" and ".out" become "res.tsl" and ".out.tsl".
std::string result_file_name(const std::string& answer, const DataFileNames& names)
{
    std::string result;
    if (answer.empty())
        result = names.default_result;
    else if (answer.find('.', 1) != std::string::npos)
        result = answer;
    else
        result = answer + ".tsl";
    return names.directory + result;
}

void MCIM_console()
{
    MCIM_console(std::cin, std::cout);
}

void MCIM_console(std::istream& in, std::ostream& out)
{
    const std::string stars(74, '*');
    out << stars << std::endl;
    out << std::string(21, ' ') << "Tessellan-CL-2.0Beta" << std::endl;
    out << "You can do some settings in \"tessellan.conf\" in the current directory." << std::endl;
    out << stars << std::endl;

    out << "Please choose the format of source files:" << std::endl;
    out << "Choose 0 for Tessellan data format;" << std::endl;
    out << "Choose 1 for QTL Cartographer OUT format;" << std::endl;
    out << "Choose 2 for MapMarker/QTL format;" << std::endl;
    out << ">" << std::flush;
    const std::string format =
        read_word(in, "End of input: no answer given for the format of source files!");
    // Called for its check alone, so a bad format ends the dialogue before the next prompt;
    // run_MCIM parses the same text again.
    parse_format(format);

    out << "\nPlease input the map file: " << std::flush;
    const std::string map_file = read_word(in, "End of input: no map file given!");

    out << "Please input the data file: " << std::flush;
    const DataFileNames names =
        analyse_data_file_name(read_word(in, "End of input: no data file given!"));

    out << "The result file will be created under the data file's directory!" << std::endl;
    // Reading a word leaves the rest of its line in the stream. Without this the getline below
    // would take that remainder, usually empty, as the answer and choose the default name unasked.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    out << "Please input the name of that result file (" << names.default_result
        << "):" << std::flush;
    std::string answer;
    // Reads a whole line, so the name may contain blanks and an empty line selects the default;
    // only a stream with nothing left throws.
    if (!std::getline(in, answer)) throw "End of input: no answer given for the result file name!";
    const std::string result = result_file_name(ConsoleText::Trim(answer), names);

    run_MCIM({std::string(), format, map_file, names.data_file, result}, true);
    out << "\nWhole computation complete!\a\a\a\a" << std::endl;
}

void run_MCIM(long argc, char** argv)
{
    // Five is the smallest count: the unread slot 0, format, map, one data file and result. The
    // text counts without slot 0 and gives 0 when argc is below 1.
    if (argc < 5 || argv == nullptr) {
        std::ostringstream os;
        os << "A mapping job needs a format, a map file, at least one data file and a result "
              "file, but "
           << (argc < 1 ? 0 : argc - 1) << " were given! run_MCIM";
        throw os.str();
    }
    std::vector<std::string> args(static_cast<std::size_t>(argc));
    for (long i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            std::ostringstream os;
            os << "Argument " << i << " of the mapping job is missing! run_MCIM";
            throw os.str();
        }
        args[static_cast<std::size_t>(i)] = argv[i];
    }
    run_MCIM(args);
}

void run_MCIM(const std::vector<std::string>& args, bool plot_free_copy)
{
    // A thread count that cannot be used is refused before any file is read.
    WorkerPool::Threads();
    if (args.size() < 5) {
        std::ostringstream os;
        os << "A mapping job needs a format, a map file, at least one data file and a result "
              "file, but "
           << (args.empty() ? 0 : args.size() - 1) << " were given! run_MCIM";
        throw os.str();
    }
    const std::time_t start = std::time(nullptr);
    const long format = parse_format(args[1]);
    const std::string& map_file = args[2];
    // Everything between the map and the last entry is a data file: with seven entries, slots 3 to
    // 5 are data and slot 6 is the result. The size check above guarantees at least one.
    const std::vector<std::string> data_files(args.begin() + 3, args.end() - 1);
    const std::string& result = args.back();

    std::vector<std::string> inputs = data_files;
    inputs.push_back(map_file);
    OutputNames::RefuseInput(result, "result file", inputs);
    // Proves the result (and its copy) writable before the analysis; the
    // files themselves appear only when both are complete.
    AtomicOutFile out(result);
    std::unique_ptr<AtomicOutFile> copy;
    if (plot_free_copy) {
        // The copy's name is derived from the result's and could itself match an input, so it goes
        // through the same check before it is opened.
        const std::string copy_name = PreFileName(result);
        OutputNames::RefuseInput(copy_name, "plot-free copy", inputs);
        copy.reset(new AtomicOutFile(copy_name));
    }

    std::unique_ptr<data> popu(data_files.size() == 1
                                   ? data_creator::malloc_data(format, map_file, data_files[0])
                                   : data_creator::malloc_data(format, map_file, data_files));
    // From here the model owns the selector and the selector the population.
    std::unique_ptr<MCIM> model(MCIM_creator::maclloc_MCIM(popu.get()));
    // Follows the factory call, so that popu still frees the population if the factory throws.
    popu.release();

    model->implement(g_PermuTimes);
    // The job's own text gives the result and its copy, so the two files
    // always hold one job's output.
    std::ostringstream text;
    model->output(text, g_precision, 15, g_ShowF_val, g_ShowF_val);
    // Taken once, before the files are written, so that the result, its copy and the console show
    // the same figure.
    const long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start));
    text << "\n" << ConsoleText::TimeLine(elapsed);
    const std::string whole = text.str();
    out.stream() << whole;
    if (copy) {
        std::istringstream in(whole);
        WritePreCopy(in, copy->stream());
        // Both outputs are fully written by now; a failure in writing either one leaves both
        // uncommitted.
        CommitAll({&out, copy.get()});
    } else {
        out.commit();
    }
    model.reset();
    std::cout << "\n" << ConsoleText::TimeLine(elapsed) << std::flush;
}

// Runs one job on fixed relative paths, so it depends on the working directory.
void debug()
{
    run_MCIM({"", "0", "./Simudata/SimDH.map", "./Simudata/SimDH.txt", "./Simudata/SimDH.tsl"});
}
