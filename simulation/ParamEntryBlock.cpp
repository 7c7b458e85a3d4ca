/*
 * Turns the next n marked blocks of a text stream into handler calls. An outer loop looks for an
 * opening line, an inner loop passes on the lines up to the end key, so an entry runs begin, then
 * line for each non-blank line, then end. Failures are thrown as std::string, so a caller has to
 * catch that type.
 */
#include "simulation/ParamEntryBlock.h"

#include <sstream>

#include "foundation/StrFunc.h"

void ParamEntryBlock::Read(std::istream& in, long n, const Begin& begin, const Line& line,
                           const End& end) const
{
    std::vector<std::string> names;
    std::vector<std::string> tok;
    std::string text;
    long k = 0;
    // Testing k first leaves the stream just behind the last end key once n entries are read.
    while (k < n && std::getline(in, text)) {
        StrFunc::to_upper(text);
        tok.clear();
        if (StrFunc::split_string(text, tok) == 0 || tok[0] != _texts.open_key) continue;
        if (tok.size() < 2) {
            std::ostringstream os;
            os << "No name found after the key word \"" << _texts.open_name << "\" of the "
               << (k + 1) << "th " << _texts.kind << " entry!";
            throw os.str();
        }
        const std::string name = tok[1];
        // Names are upper-cased by now, so q1 and Q1 collide, and begin is not called for the
        // repeat.
        for (const std::string& used : names)
            if (used == name) {
                std::ostringstream os;
                os << _texts.repeated << (k + 1) << "!";
                throw os.str();
            }
        names.push_back(name);
        begin(k, name);

        bool closed = false;
        while (std::getline(in, text)) {
            StrFunc::to_upper(text);
            tok.clear();
            if (StrFunc::split_string(text, tok) == 0) continue;
            if (tok[0] == _texts.end_key) {
                closed = true;
                break;
            }
            // The next entry opening inside this one: this one's end key is
            // missing, and the two entries would be read as one.
            if (tok[0] == _texts.open_key) break;
            line(tok);
        }
        if (!closed) {
            std::ostringstream os;
            os << "Can not find the key word \"" << _texts.end_name << "\" of " << _texts.kind
               << " " << name << "!";
            throw os.str();
        }
        end();
        ++k;
    }
    // With n = 5 and the stream ending after 3 complete entries, the message reports 2 absent.
    if (k < n) {
        std::ostringstream os;
        os << (n - k) << " " << _texts.kind << " information absent!";
        throw os.str();
    }
}
