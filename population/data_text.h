// data_text: the number parsing shared by the population file readers and the
// population object.  Free functions without state.  Numbers are decimal only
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

}  // namespace data_text
