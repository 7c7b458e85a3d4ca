// Small texts shared by the mapping consoles and drivers: the trimming of a
// typed answer and the elapsed-time line of a job.  A namespace of free
// functions without state.
#pragma once

#include <string>

namespace ConsoleText {

// The answer without the blanks, tabs, carriage returns and line ends around
// it (a piped answer from a file with CR LF line ends carries a CR).
std::string Trim(const std::string& s);

// "Time used: H:M:S" and a line end for a job that took the given seconds.
std::string TimeLine(long seconds);

}  // namespace ConsoleText
