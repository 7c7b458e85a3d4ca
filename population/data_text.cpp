// Number parsing of the population file readers.
#include "population/data_text.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "foundation/StrFunc.h"

namespace {

// Length of the decimal number at the start of s ([sign] digits [. digits]
// [exponent], or [sign] . digits [exponent]); 0 when s does not begin with one.
std::size_t leading_number_length(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits before and after the point are counted together, so "5." and ".5" both pass, while a
    // lone sign or point has none and gives 0.
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is tried with a second index and taken over only if it has a digit. "1e5" has
    // length 3, but "1e" and "1e+" end after the "1".
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t ed = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9') {
            ++j;
            ++ed;
        }
        if (ed > 0)
            i = j;
    }
    return i;
}

}  // namespace

namespace data_text {

double leading_double(const std::string& s)
{
    const std::size_t len = leading_number_length(s);
    if (len == 0)
        return 0.0;
    // strtod gets only the measured part, as it would otherwise read hexadecimal itself: "0x1F" is
    // cut to "0".
    return std::strtod(s.substr(0, len).c_str(), nullptr);
}

bool is_number(const std::string& s)
{
    const std::size_t len = leading_number_length(s);
    if (len == 0 || len != s.size())
        return false;
    // The form is already right here; what remains is the size, since "1e999" overflows to
    // infinity and is refused.
    const double v = std::strtod(s.c_str(), nullptr);
    return std::isfinite(v);
}

bool has_leading_number(const std::string& s)
{
    return leading_number_length(s) > 0;
}

long leading_long(const std::string& s)
{
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    long v = 0;
    const long cap = 4000000000000000000L;   // saturate far below overflow
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const long d = s[i] - '0';
        // The test is made before multiplying, so v * 10 + d stays within cap. Once v has reached
        // cap, further digits leave it there.
        v = (v > (cap - d) / 10) ? cap : v * 10 + d;
    }
    return neg ? -v : v;
}

bool is_integer(const std::string& s)
{
    // A sign alone is no integer. The size is not tested, so a very long number passes and
    // leading_long then saturates it.
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

std::string upper(std::string s)
{
    StrFunc::to_upper(s);
    return s;
}

std::string where(const std::string& kind, const std::string& path, long line)
{
    std::ostringstream os;
    os << kind << " \"" << path << "\", line " << line << ": ";
    return os.str();
}

}  // namespace data_text
