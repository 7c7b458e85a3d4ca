// Field writers of the result-file blocks.  Every table of the result file is
// a row of left-aligned fields padded with blanks to their widths, and the
// readers (the plot-free copy, the power study's parser of the effect lines)
// cut the lines into tokens at blanks, so two fields must never touch: a
// text that fills its width, or is longer, is followed by one blank of its
// own.  A text shorter than its width looks exactly as with a padded stream
// field.  A namespace of free functions without state, owned by nobody; the
// widths must be positive and the precisions between 0 and 15.
#pragma once

#include <iosfwd>
#include <string>

namespace ResultText {

// Writes text left-aligned in width columns; one blank follows a text of
// width characters or more, so that it stays a token of its own.
void Field(std::ostream& os, const std::string& text, long width);

// The value in fixed notation with precision decimals.
std::string Fixed(double value, long precision);

// Field(os, Fixed(value, precision), width).
void Number(std::ostream& os, double value, long precision, long width);

}  // namespace ResultText
