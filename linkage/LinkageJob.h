// LinkageJob: the driver of one map construction, as the "linkage" tool of
// the program runs it: the output names are checked first (neither may be
// the marker data file, nor the two the same file, and both must be
// writable), then the factory reads the marker data file and builds the
// builder, which is initialised, run and writes the map file and the marker
// data file, both appearing only when completely written.  Progress goes to
// the console.  A namespace of free functions without state.
#pragma once

#include <string>

namespace LinkageJob {

void Run(const std::string& marker_file, const std::string& map_file, const std::string& data_file);

}  // namespace LinkageJob
