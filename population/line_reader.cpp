// The in-memory line and word cursor of the foreign-format readers.
#include "population/line_reader.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

line_reader::line_reader(std::istream& in)
{
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        _lines.push_back(line);
    }
    // The mark can stand only before the first line; a line shorter than three characters simply
    // compares unequal.
    if (!_lines.empty() && _lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0)
        _lines[0].erase(0, 3);
}

bool line_reader::next_line(std::string& line)
{
    if (_li >= _lines.size())
        return false;
    // After next_word this is what follows the word, which is an empty string if the word ended
    // the line.
    line = _lines[_li].substr(_ci);
    ++_li;
    _ci = 0;
    // _li has already moved on, so as an index from 0 it equals the 1-based number of the line
    // just returned.
    _last = static_cast<long>(_li);
    return true;
}

bool line_reader::next_word(std::string& word)
{
    while (_li < _lines.size()) {
        const std::string& s = _lines[_li];
        while (_ci < s.size() && is_blank(s[_ci]))
            ++_ci;
        if (_ci < s.size()) {
            const std::size_t start = _ci;
            while (_ci < s.size() && !is_blank(s[_ci]))
                ++_ci;
            word = s.substr(start, _ci - start);
            // The cursor stays on the line of the word, hence the + 1 here, unlike in next_line.
            _last = static_cast<long>(_li) + 1;
            return true;
        }
        ++_li;
        _ci = 0;
    }
    return false;
}

void line_reader::rewind()
{
    _li = 0;
    _ci = 0;
    _last = 0;
}

bool line_reader::peek_line(std::string& line) const
{
    if (_li >= _lines.size())
        return false;
    line = _lines[_li].substr(_ci);
    return true;
}
