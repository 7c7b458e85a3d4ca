// Text tokenising, keyword search and small string utilities.
#include "foundation/StrFunc.h"

#include <array>
#include <limits>

namespace StrFunc {

namespace {

// Cuts byte strings into tokens, finds keywords in streams and compares text with only ASCII
// letters folded. goto_str draws words from next_word and checks each word's first token in place,
// following the same rule as split_string with StdSeps but building no token list. A failed search
// leaves the stream at its end with error flags set, so rewind_if has to come before another
// search from the top. The functions share no state; results go into the caller's arguments or the
// return value.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool equal_ignore_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::string::size_type i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

long split_string(const std::string& s, std::vector<std::string>& tokens, std::string seps) {
    if (s.empty()) return 0;
    tokens.clear();

    // Working alphabet: printable ASCII, blank, tab and line feed, less the
    // separators.  Every other byte ends a token.
    std::array<bool, 256> in_token{};
    for (int c = 0x21; c <= 0x7E; ++c) in_token[c] = true;
    in_token[0x20] = in_token[0x09] = in_token[0x0A] = true;
    // Runs after the alphabet is filled, so separators win: StdSeps takes blank, tab and line feed
    // out again, while seps "," keeps "a b" as one token. The cast keeps bytes from 0x80 up from
    // becoming negative indexes where char is signed.
    for (char c : seps) in_token[static_cast<unsigned char>(c)] = false;

    std::string::size_type start = 0;
    bool open = false;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        if (in_token[static_cast<unsigned char>(s[i])]) {
            if (!open) {
                start = i;
                open = true;
            }
        } else if (open) {
            // With "ab,,c" and StdSeps the first comma stores "ab" (start 0, length 2); the second
            // finds no open token, so no empty one is stored.
            tokens.emplace_back(s, start, i - start);
            open = false;
        }
    }
    // A token that runs to the end of s meets no closing byte and is stored here, like "c" in
    // "ab,,c".
    if (open) tokens.emplace_back(s, start, s.size() - start);
    return static_cast<long>(tokens.size());
}

bool next_word(std::istream& in, std::string& word) {
    // The sentry skips the leading whitespace and fails at the end.
    const std::istream::sentry ok(in);
    if (!ok) return false;
    word.clear();
    std::streambuf* sb = in.rdbuf();
    const int eof = std::char_traits<char>::eof();
    // Peeks without consuming, so the whitespace that ends a word stays unread; goto_str depends
    // on this when it skips a comment line.
    int c = sb->sgetc();
    while (c != eof && c != ' ' && (c < '\t' || c > '\r')) {
        word.push_back(static_cast<char>(c));
        c = sb->snextc();
    }
    // A word cut off by the end of the stream still counts as read; the next call then fails at
    // the sentry.
    if (c == eof) in.setstate(std::ios::eofbit);
    if (word.empty()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool goto_str(std::istream& in, const std::string& key) {
    std::string ukey = key;
    to_upper(ukey);
    // A word's first token (split_string with the standard separators): its
    // first run of 0x21..0x7E less ',' and ';' (the word holds no blank, tab
    // or line feed).
    auto in_token = [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c >= 0x21 && c <= 0x7E && c != ',' && c != ';';
    };
    std::string word;
    while (next_word(in, word)) {
        std::size_t i = 0;
        while (i < word.size() && !in_token(word[i])) ++i;
        if (i == word.size()) continue;
        std::size_t j = i;
        while (j < word.size() && in_token(word[j])) ++j;
        if (j - i == 1 && word[i] == '#') {
            // The line feed after a bare "#" is still unread, so this stops at it and does not
            // swallow the following line.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        // Equal lengths keep both indexes below in bounds. A token here has at least one
        // character, so an empty key is never found.
        if (j - i != ukey.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < ukey.size() && same; ++k) same = upper(word[i + k]) == ukey[k];
        // The whole word is already consumed: searching "name" in "NAME,5 7" leaves the stream
        // before " 7", with ",5" gone.
        if (same) return true;
    }
    return false;
}

void rewind_if(std::istream& in) {
    // Must precede seekg, which does not move a stream whose failbit is set.
    in.clear();
    in.seekg(0, std::ios::beg);
}

void to_upper(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void to_lower(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

bool StrEqual(const std::string& a, const std::string& b, bool ignoreCase) {
    return ignoreCase ? equal_ignore_case(a, b) : a == b;
}

std::string::iterator find(std::string& s, char c) {
    const char uc = upper(c);
    for (auto it = s.begin(); it != s.end(); ++it)
        if (upper(*it) == uc) return it;
    return s.end();
}

std::string::const_iterator find(const std::string& s, char c) {
    const char uc = upper(c);
    for (auto it = s.begin(); it != s.end(); ++it)
        if (upper(*it) == uc) return it;
    return s.end();
}

std::vector<std::string>::iterator find(std::vector<std::string>& list, const std::string& key) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (equal_ignore_case(*it, key)) return it;
    return list.end();
}

std::vector<std::string>::const_iterator find(const std::vector<std::string>& list,
                                              const std::string& key) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (equal_ignore_case(*it, key)) return it;
    return list.end();
}

std::string first_string(const std::string& s, char c) {
    const std::string::size_type pos = s.find(c);
    // An s that begins with c also gives an empty result, the same as when c is absent.
    return pos == std::string::npos ? std::string() : s.substr(0, pos);
}

std::string last_string(const std::string& s, char c) {
    const std::string::size_type pos = s.rfind(c);
    return pos == std::string::npos ? std::string() : s.substr(pos + 1);
}

bool str_within_quto(const std::string& s, std::string& out) {
    const std::string::size_type first = s.find('"');
    const std::string::size_type last = s.rfind('"');
    if (first == std::string::npos || first == last) return false;
    // Inner quotes are kept: a "b" "c" has its outer quotes at 2 and 8, giving the five characters
    // b" "c.
    out = s.substr(first + 1, last - first - 1);
    return true;
}

bool StrVecEqual(const std::vector<std::string>& a, const std::vector<std::string>& b, long pos) {
    // Sizes are compared before pos is checked, so lists of different length return false even for
    // an invalid pos, while two empty lists throw for every pos.
    if (a.size() != b.size()) return false;
    if (pos < 0 || static_cast<std::vector<std::string>::size_type>(pos) >= a.size())
        throw "Invalid Pos! StrFunc::StrVecEqual";
    for (std::vector<std::string>::size_type i = static_cast<std::vector<std::string>::size_type>(pos);
         i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

std::string get_sub_str(const std::string& s, long i) {
    std::vector<std::string> tokens;
    const long n = split_string(s, tokens, StdSeps);
    // An empty s has no tokens, so every i throws. The thrown value is a string literal, caught as
    // const char*.
    if (i < 0 || i >= n) throw "Invalid token index! StrFunc::get_sub_str";
    return tokens[static_cast<std::vector<std::string>::size_type>(i)];
}

}  // namespace StrFunc
