// Checks of the names a tool is about to write: no output may take the name
// of one of the tool's input files, nor of a file that the program itself
// protects (its settings file).  Every tool runs these checks before its
// work starts, so a job is refused at once rather than after a long
// analysis.  Free functions; the only state is the process-wide list of
// protected files, filled at start-up (the settings reader adds the
// settings file) and read by every check.
#pragma once

#include <string>
#include <vector>

namespace OutputNames {

// True when the two names denote one file: the same text, or two existing
// paths to the same file.
bool SameFile(const std::string& a, const std::string& b);

// Throws "The <what> "<output>" would replace the input file "<input>";
// choose another result name!" when output names one of the inputs, and the
// refusal of RefuseProtected when it names a protected file.
void RefuseInput(const std::string& output, const char* what,
                 const std::vector<std::string>& inputs);

// Adds path to the files that no output may replace; description names it
// in the refusal ("settings file").  Adding a path that is already listed
// changes nothing.
void Protect(const std::string& path, const std::string& description);

// Throws "The <what> "<output>" would replace the <description> "<path>";
// choose another name!" when output names a protected file.
void RefuseProtected(const std::string& output, const char* what);

}  // namespace OutputNames
