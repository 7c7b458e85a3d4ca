// Program entry.  With no argument it runs the mapping console; with a tool
// name it runs that tool on the arguments that follow ("tessellan TOOL
// [ARGUMENTS]").  Every tool first loads the settings file from the
// program's own directory, as the mapping console does, and every tool's
// temporary output files are removed when the program is interrupted.  Every failure of
// every tool is reported on standard error through the one guard of the
// entries and ends the process with a non-zero status; an unknown tool or a
// wrong number of arguments prints the usage text and ends with status 2.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/config.h"
#include "frontend/EntryGuard.h"
#include "frontend/MCIM_HPI_console.h"
#include "frontend/MCIM_console.h"
#include "heterosis/MkHetF_Test.h"
#include "heterosis/MkHetT_Test.h"
#include "transform/RunDataTransform.h"
#include "linkage/LinkageJob.h"
#include "simulation/RunSimuTest.h"
#include "simulation/Simu.h"
#include "simulation/Simu_HPI.h"

namespace {

using Arguments = std::vector<std::string>;

// One tool of the entry: its name, the words of its arguments for the usage
// text, what it does, how many arguments it takes (max_args 0 with
// min_args 0: none; kAnyCount: no upper bound) and the routine that runs it.
struct Tool {
    const char* name;
    const char* arguments;
    const char* what;
    std::size_t min_args;
    std::size_t max_args;
    std::function<void(const Arguments&)> run;
};

constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

const std::vector<Tool>& tools()
{
    static const std::vector<Tool> table = {
        {"hpi", "", "map a host and a pathogen population together (asks for the files)", 0, 0,
         [](const Arguments&) { MCIM_HPI_console(); }},
        {"convert", "",
         "convert genotype and trait data exported from public databases into map and data files "
         "(asks for the files)",
         0, 0, [](const Arguments&) { RunDataTransform(); }},
        {"heterosis-f", "FORMAT MAP_FILE DATA_FILE RESULT_FILE [PERMUTATIONS]",
         "marker F tests of heterosis (FORMAT 0 own, 1 QTL Cartographer, 2 MapMaker/QTL; "
         "PERMUTATIONS default from the settings, 0 for FDR thresholds)",
         4, 5,
         [](const Arguments& a) {
             run_MkHetF_Test(parse_format(a[0]), a[1], a[2], a[3],
                             a.size() > 4 ? ParseHetFPermutations(a[4]) : g_PermuTimes);
         }},
        {"heterosis-t", "FORMAT MAP_FILE DATA_FILE RESULT_FILE",
         "marker t tests of heterosis at single markers, pairs and triples (FORMAT 0 own, "
         "1 QTL Cartographer, 2 MapMaker/QTL)",
         4, 4,
         [](const Arguments& a) { run_MkHetT_Test(parse_format(a[0]), a[1], a[2], a[3]); }},
        {"linkage", "MARKER_FILE MAP_FILE DATA_FILE",
         "build a linkage map from a marker data file; writes the map file and the marker data file", 3,
         3, [](const Arguments& a) { LinkageJob::Run(a[0], a[1], a[2]); }},
        {"simulate", "", "simulate one mapping experiment from a parameter file (asks for the file)",
         0, 0, [](const Arguments&) { Simu(); }},
        {"simulate-hpi", "",
         "simulate one mapping experiment or one host-pathogen experiment from a parameter file "
         "(asks for the file and the kind)",
         0, 0, [](const Arguments&) { Simu_HPI(); }},
        {"power", "PARAMETER_FILE... RESULT_FILE REPLICATES",
         "power study: simulate and map REPLICATES experiments of the parameter file (several "
         "files: populations mapped jointly) and write the summary of detections",
         3, kAnyCount,
         [](const Arguments& a) {
             std::vector<std::string> args(1);
             args.insert(args.end(), a.begin(), a.end());
             RunSimuTest(args);
         }},
        {"power-hpi", "PARAMETER_FILE RESULT_FILE TYPE REPLICATES",
         "power study of a host-pathogen experiment (TYPE 0 host and pathogen mapped together, "
         "1 the host alone, 2 the pathogen alone)",
         4, 4,
         [](const Arguments& a) {
             RunSimuTest_HPI(a[0], a[1], ParseStudyType(a[2]), ParseReplicates(a[3]));
         }},
    };
    return table;
}

void print_usage(std::ostream& out)
{
    out << "Usage: tessellan                      run the mapping console\n"
           "       tessellan TOOL [ARGUMENTS]     run one tool\n"
           "Tools:\n";
    for (const Tool& tool : tools()) {
        std::string head = std::string("  ") + tool.name;
        if (*tool.arguments) head += std::string(" ") + tool.arguments;
        out << head << "\n      " << tool.what << "\n";
    }
    out << std::flush;
}

const Tool* find_tool(const std::string& name)
{
    for (const Tool& tool : tools())
        if (name == tool.name) return &tool;
    return nullptr;
}

// The program's own directory, ending in its separator: the start path up
// to and including its last '/' or '\\'; when the start path has neither
// (the shell found the program through PATH), the directory of the running
// program itself (/proc/self/exe); empty when that is unknown too, so the
// settings file is then looked up in the working directory.
std::string program_directory(const char* start_path)
{
    const std::string path = start_path ? start_path : "";
    const std::string::size_type pos = path.find_last_of("/\\");
    if (pos != std::string::npos) return path.substr(0, pos + 1);
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string::size_type slash = exe.find_last_of('/');
    return ec || slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    // An interrupted tool leaves no temporary file behind.
    InstallSignalCleanup();
    const Tool* tool = nullptr;
    Arguments args;
    if (argc > 1) {
        tool = find_tool(argv[1]);
        args.assign(argv + 2, argv + argc);
        if (!tool || args.size() < tool->min_args ||
            (tool->max_args != kAnyCount && args.size() > tool->max_args)) {
            if (!tool)
                std::cerr << "Unknown tool \"" << argv[1] << "\"!\n";
            else
                std::cerr << "Wrong number of arguments for \"" << tool->name << "\"!\n";
            print_usage(std::cerr);
            return 2;
        }
    }
    return EntryGuard::Run(
        [&] {
            config::read_config(1, program_directory(argc > 0 ? argv[0] : nullptr));
            if (tool)
                tool->run(args);
            else
                MCIM_console();
        },
        std::cerr);
}
