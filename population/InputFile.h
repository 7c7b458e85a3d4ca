// Opening the population's input files (maps and data files of every
// format) with the one message the readers give when a file cannot be read.
// A namespace of free functions without state.
#pragma once

#include <fstream>
#include <string>

namespace InputFile {

// The file at path opened for reading; throws "Can not open the <what>
// "<path>" !" when it cannot be opened or is a directory (what: "map file",
// "data file"), and a text naming it when it is a named pipe, a device or
// a socket (never opened, since opening a pipe blocks).
std::ifstream Open(const std::string& path, const char* what);

// Refuses a count announced by a file before its items are read (the items
// of a count each take at least one byte of the file), so that a damaged or
// absurd count is reported instead of sizing the population's lists by it:
// throws "<kind> "<path>": <what> <count>, more than the file can hold!"
// when count exceeds the file's size in bytes.
void CheckCount(long count, const std::string& path, const std::string& kind, const char* what);

}  // namespace InputFile
