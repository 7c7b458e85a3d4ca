/*
 * Cuts an answer at its first and last non-blank characters, and splits elapsed seconds by integer
 * division into a time line.
 */
#include "frontend/ConsoleText.h"

#include <sstream>

namespace ConsoleText {

std::string Trim(const std::string& s)
{
    const char* const space = " \t\r\n";
    const std::string::size_type first = s.find_first_not_of(space);
    // Empty or all-blank text ends here as an empty string.
    if (first == std::string::npos) return std::string();
    const std::string::size_type last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

std::string TimeLine(long seconds)
{
    std::ostringstream os;
    // No part is zero-padded: 3725 seconds give 1:2:5.
    os << "Time used: " << seconds / 3600 << ":" << (seconds % 3600) / 60 << ":" << seconds % 60
       << "\n";
    return os.str();
}

}  // namespace ConsoleText
