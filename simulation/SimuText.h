// SimuText: the numbers of a simulation parameter file.  Integers are the
// leading digits of a token after an optional sign, real numbers its leading
// decimal number; a token without them counts as 0.  A real number too large
// for a double is refused, so no infinite effect or share reaches the
// phenotypes.  Free functions without state, for every reader of parameter
// files (the single and the host-pathogen simulation).
#pragma once

#include <string>

namespace SimuText {

// The leading integer of token (0 when it has none).
long Integer(const std::string& token);

// The leading real number of token (0 when it has none).  Throws
// "The number \"<token>\" in the parameter file is too large!" when it is
// beyond the range of a double.
double Real(const std::string& token);

}  // namespace SimuText
