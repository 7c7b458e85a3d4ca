/*
 * Pads text into table columns; numbers are formatted to text first, so both follow one spacing
 * rule.
 */
#include "mapping/ResultText.h"

#include <ios>
#include <ostream>
#include <sstream>

namespace ResultText {

void Field(std::ostream& os, const std::string& text, long width)
{
    os << text;
    const long len = static_cast<long>(text.size());
    // With width 6, "123456" takes seven columns and shifts the rest of its row.
    if (len >= width) {
        os << ' ';
        return;
    }
    for (long i = len; i < width; ++i) os << ' ';
}

std::string Fixed(double value, long precision)
{
    // A local stream keeps the caller's format flags and precision unchanged.
    std::ostringstream os;
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(precision);
    os << value;
    return os.str();
}

void Number(std::ostream& os, double value, long precision, long width)
{
    Field(os, Fixed(value, precision), width);
}

}  // namespace ResultText
