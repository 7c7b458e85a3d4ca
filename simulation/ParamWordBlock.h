// ParamWordBlock: the reading engine of the word blocks of a simulation
// parameter file.  A word block is read word by word from where the stream
// stands: a word whose first character is '#' comments out the rest of its
// line, every other word is upper-cased and looked up among the block's
// keys, and an unknown word is skipped alone.  A key takes the rest of its
// line (cut into tokens at blank, comma, tab, semicolon and line end), or
// the next word, or nothing at all (its value is then left in the stream and
// skipped later as an unknown word).  The block ends just behind the key
// that completes its set of required keys, so what follows belongs to the
// next block; at the end of the stream it ends as well, and the caller then
// reports the first missing key in its own order with Seen().
//
// It is written once for every word block of the program: the output-file,
// design and crossing-scheme blocks and the simulated map of a single
// experiment (cross_simu), and the file-name block of the host-pathogen
// simulation, which registers its own keys and messages.  The handlers
// throw the block's messages themselves.  One object reads one block once;
// it is owned by the reader that builds it and holds nothing of the stream.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

class ParamWordBlock {
public:
    enum class Take {
        RestOfLine,  // the tokens of the rest of the key's line
        NextWord,    // the next word alone, as one token
        Nothing      // no value; the key only counts as read
    };
    // values: the tokens the key takes (empty when there are none); line:
    // the rest of the key's line as it stands in the file (empty unless
    // RestOfLine), for file names between double quotes.
    using Handler =
        std::function<void(const std::vector<std::string>& values, const std::string& line)>;

    // Registers key (written upper-case).  A required key counts toward the
    // end of the block; an optional one is read only while the block lasts.
    void Add(const std::string& key, Take take, bool required, Handler handler);

    // Reads until every required key has been read (true) or the stream
    // ends (false).  A key read twice is handled twice.
    bool Read(std::istream& in);

    // Whether key has been read.
    bool Seen(const std::string& key) const;

private:
    struct Key {
        std::string name;
        Take take;
        bool required;
        Handler handler;
        bool seen = false;
    };
    std::vector<Key> _keys;
};
