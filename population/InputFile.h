// Opening the population's input files (maps and data files of every
// format) with the one message the readers give when a file cannot be read.
// A namespace of free functions without state.
#pragma once

#include <fstream>
#include <string>

namespace InputFile {

// The file at path opened for reading; throws "Can not open the <what>
// "<path>" !" when it cannot be opened (what: "map file", "data file").
std::ifstream Open(const std::string& path, const char* what);

}  // namespace InputFile
