// data_text: the number and word parsing shared by the population file
// readers and the population object, and the file-and-line prefix of their
// messages.  Free functions without state.  Numbers are decimal only
// (no hexadecimal, no "inf" or "nan"), read in the C locale; a text without a
// leading number reads as 0, so callers that must reject such a text test it
// with is_number or has_leading_number first.
#pragma once

#include <string>

namespace data_text {

// The decimal number at the start of s ([sign] digits [. digits] [exponent]);
// 0 when s does not begin with one.
double leading_double(const std::string& s);

// True when the whole of s is one finite decimal number.
bool is_number(const std::string& s);

// True when s begins with a decimal number.
bool has_leading_number(const std::string& s);

// The decimal integer at the start of s, saturated far below the range of
// long; 0 when s does not begin with one.
long leading_long(const std::string& s);

// True when the whole of s is a decimal integer with an optional sign.
bool is_integer(const std::string& s);

// s in upper case (ASCII letters).
std::string upper(std::string s);

// The prefix of a message about a line of a file: <kind> "<path>", line <n>:
std::string where(const std::string& kind, const std::string& path, long line);

}  // namespace data_text
