// Checks of the names a tool is about to write: no output may take the name
// of one of the tool's input files.  Every tool runs these checks before its
// work starts, so a job is refused at once rather than after a long
// analysis.  A namespace of free functions without state.
#pragma once

#include <string>
#include <vector>

namespace OutputNames {

// True when the two names denote one file: the same text, or two existing
// paths to the same file.
bool SameFile(const std::string& a, const std::string& b);

// Throws "The <what> "<output>" would replace the input file "<input>";
// choose another result name!" when output names one of the inputs.
void RefuseInput(const std::string& output, const char* what,
                 const std::vector<std::string>& inputs);

}  // namespace OutputNames
