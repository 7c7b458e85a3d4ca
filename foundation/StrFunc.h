// Text helpers of every file reader: the tokeniser split_string, the
// case-insensitive keyword search goto_str, ASCII case folding and a few small
// string utilities.
//
// A namespace of free functions without state; owned by nobody.  Strings are
// byte strings: only the ASCII letters are case-folded, and a token is a run of
// the 97-character token alphabet (0x21..0x7E, blank, tab, line feed) less the
// separators, so a carriage return, any other control byte and every byte of
// 0x80 and above always end a token and are dropped.  Only StrVecEqual throws
// (and get_sub_str for an index outside its tokens).
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace StrFunc {

// The standard separator set: blank, comma, tab, semicolon, line feed.
inline const std::string StdSeps = " ,\t;\n";

// Cuts s into the maximal runs of token-alphabet characters not in seps.
// Clears tokens and fills it in order; an empty s returns 0 and leaves tokens
// unchanged.  Returns the number of tokens.
long split_string(const std::string& s, std::vector<std::string>& tokens,
                  std::string seps = StdSeps);

// Reads whitespace-delimited words from the current position until one whose
// first token (standard separators) equals key without regard to case; the
// stream then stands just behind that word.  A word whose first token is "#"
// comments out the rest of its line.  Returns false at the end of the stream,
// leaving it failed; it never rewinds (see rewind_if).
bool goto_str(std::istream& in, const std::string& key);

// The same as `in >> word` on a stream of the classic locale (whitespace:
// blank, tab, line feed, vertical tab, form feed, carriage return), with the
// same stream states, read straight from the stream's buffer: a file reader
// that walks every word of a large file takes it instead.
bool next_word(std::istream& in, std::string& word);

// Clears every error flag and moves the read position to the beginning.
void rewind_if(std::istream& in);

void to_upper(std::string& s);
void to_lower(std::string& s);

// Byte-wise equality, or equality of upper-cased copies when ignoreCase.
bool StrEqual(const std::string& a, const std::string& b, bool ignoreCase);

// Position of the first byte of s equal to c without regard to case, or
// s.end().
std::string::iterator find(std::string& s, char c);
std::string::const_iterator find(const std::string& s, char c);

// Position of the first element equal to key without regard to case, or
// list.end().  The list is not changed.
std::vector<std::string>::iterator find(std::vector<std::string>& list, const std::string& key);
std::vector<std::string>::const_iterator find(const std::vector<std::string>& list,
                                              const std::string& key);

// The text before the first c; empty when c does not occur.
std::string first_string(const std::string& s, char c);
// The text after the last c; empty when c does not occur or ends s.
std::string last_string(const std::string& s, char c);

// When s holds two distinct double quotes, out becomes the text between the
// first and the last of them and the result is true; otherwise false and out
// is left unchanged.
bool str_within_quto(const std::string& s, std::string& out);

// False when the sizes differ; throws "Invalid Pos! StrFunc::StrVecEqual" when
// pos is negative or not below the size; otherwise true when a[i] == b[i]
// (case matters) for every i from pos on.
bool StrVecEqual(const std::vector<std::string>& a, const std::vector<std::string>& b, long pos);

// Token i (from 0) of s cut by the standard separators; throws
// "Invalid token index! StrFunc::get_sub_str" when s has no token i.
std::string get_sub_str(const std::string& s, long i);

}  // namespace StrFunc
