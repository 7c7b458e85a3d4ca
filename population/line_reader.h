// line_reader: a text file held in memory as lines, read by whole lines and by
// whitespace-delimited words from one cursor, for the readers of the QTL
// Cartographer and MapMaker/QTL files, which mix both ways of reading and
// report faults by line number.  Line ends may be LF or CR LF (the CR is
// dropped), and a UTF-8 byte-order mark at the start of the file is dropped,
// so files written on Windows read like any other.  Words are separated by
// blank, tab, line end, vertical tab and form feed, as formatted stream
// extraction separates them.  Owned by the reader that creates it; it never
// throws and holds no reference to the stream it was made from.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

class line_reader {
public:
    // Reads the whole stream.
    explicit line_reader(std::istream& in);

    // True when the cursor stands behind the last line.
    bool at_end() const { return _li >= _lines.size(); }

    // The rest of the current line (the whole line when the cursor stands at
    // its start); the cursor moves to the start of the next line.  False at
    // the end of the text.
    bool next_line(std::string& line);

    // The next word, across line ends; the cursor stands just behind it.
    // False when no word is left.
    bool next_word(std::string& word);

    // 1-based number of the line that the last line or word came from; 0
    // before anything was read.
    long line_no() const { return _last; }

    // Back to the start of the text.
    void rewind();

    // True when the cursor stands at the start of a line (or at the end).
    bool at_line_start() const { return _ci == 0; }

    // The line after the current position, without moving; false at the end.
    // At the start of a line that is the current line itself.
    bool peek_line(std::string& line) const;

private:
    std::vector<std::string> _lines;
    std::size_t _li = 0;   // line of the cursor
    std::size_t _ci = 0;   // character of the cursor in that line
    long _last = 0;
};
