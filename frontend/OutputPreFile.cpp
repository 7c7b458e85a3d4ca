/*
 * Filters a result text line by line, leaving out its plot blocks, and derives the name for the
 * filtered copy. OutputPreFile joins both steps: it settles the name, opens the result, streams it
 * through WritePreCopy into a temporary file and commits that at the end. A throw on the way skips
 * the commit.
 */
#include "frontend/OutputPreFile.h"

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/StrFunc.h"
#include "foundation/AtomicOutFile.h"

namespace {

// The blocks of plotting data, compared exactly with a line's first token.
const std::array<const char*, 5> kPlotBlocks = {
    "_plot_interval", "_plot_interval_interaction", "_plot_QTL", "_plot_epistasis",
    "_F_plot_for_R"};

bool is_plot_block(const std::string& token)
{
    for (const char* name : kPlotBlocks)
        if (token == name) return true;
    return false;
}

}  // namespace

std::string PreFileName(const std::string& result)
{
    const std::string::size_type slash = result.find_last_of("/\\");
    const std::string::size_type file_start = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only behind file_start: in "v1.0/run" the dot is at 2 and file_start is 5, so
    // ".pre" is appended.
    const std::string::size_type dot = result.find_last_of('.');
    std::string copy;
    if (dot != std::string::npos && dot > file_start)
        copy = result.substr(0, dot + 1) + "pre";
    else
        copy = result + ".pre";
    if (StrFunc::StrEqual(copy, result, true)) {
        std::ostringstream os;
        os << "The plot-free copy of the result file \"" << result
           << "\" would replace the result itself; give the result another extension than \"pre\"!";
        throw os.str();
    }
    return copy;
}

void WritePreCopy(std::istream& in, std::ostream& out)
{
    std::string line;
    std::vector<std::string> tokens;
    bool in_block = false;
    while (std::getline(in, line)) {
        tokens.clear();
        const bool blank = StrFunc::split_string(line, tokens) == 0;
        // Inside a block the first token is not examined, so a second block name with no empty
        // line before it is dropped along with the first block.
        if (in_block) {
            // The empty line that closes a plot block goes with the block.
            if (blank) in_block = false;
            continue;
        }
        if (blank) {
            out << '\n';
        } else if (is_plot_block(tokens[0])) {
            in_block = true;
        } else {
            out << line << '\n';
        }
    }
}

void OutputPreFile(const std::string& result)
{
    const std::string copy_name = PreFileName(result);

    std::ifstream in(result);
    if (!in) {
        std::ostringstream os;
        os << "Can not open file \"" << result << "\"!";
        throw os.str();
    }

    AtomicOutFile copy(copy_name);
    WritePreCopy(in, copy.stream());
    // The getline loop stops alike at the end of the text and on a read error; bad tells them
    // apart, and throwing here keeps a cut-off copy from being committed.
    if (in.bad()) {
        std::ostringstream os;
        os << "Can not read file \"" << result << "\"!";
        throw os.str();
    }
    copy.commit();
}
