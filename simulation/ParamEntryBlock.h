// ParamEntryBlock: the reading engine of the entry blocks of a simulation
// parameter file (the QTL and epistasis entries of a single experiment, and
// the host-pathogen interaction entries of the host-pathogen simulation).
// The caller has found the block's count key and read the count n; the
// engine then reads the stream line by line from where it stands.  Every
// line is upper-cased and cut into tokens (blank, comma, tab, semicolon);
// lines whose first token is not the opening key are skipped.  An opening
// line starts the next entry, named by its second token; the lines up to the
// line whose first token is the end key belong to the entry and are handed
// to the caller's line handler (token 0 the key, token 1 its value; the
// handler skips keys it does not know); an opening line before the end key
// means that the end key is missing.  Reading stops after the n-th entry.
//
// The engine throws the messages that every entry block shares, composed
// from the block's texts: an entry without a name, a name used twice, the
// stream ending inside an entry or before the n-th entry.  Everything an
// entry holds is the caller's: Begin sizes nothing and stores the name, End
// runs the entry's own checks.  Stateless apart from its texts; owned by the
// reader that builds it.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

class ParamEntryBlock {
public:
    struct Texts {
        std::string open_key;   // upper-case first token opening an entry: "_QTL"
        std::string end_key;    // upper-case first token ending it: "_QTL_END"
        std::string open_name;  // the opening key as messages write it: "_QTL"
        std::string end_name;   // the end key as messages write it: "_QTL_end"
        std::string kind;       // "QTL": "... of QTL <name>!", "<k> QTL information absent!"
        std::string repeated;   // a name used twice: repeated + k + "!" (k from 1)
    };
    // k: 0-based number of the entry; name: its upper-case name.
    using Begin = std::function<void(long k, const std::string& name)>;
    using Line = std::function<void(const std::vector<std::string>& tokens)>;
    using End = std::function<void()>;

    explicit ParamEntryBlock(Texts texts) : _texts(std::move(texts)) {}

    // Reads n entries.  Throws a std::string:
    //   "No name found after the key word \"<open_name>\" of the <k>th <kind> entry!"
    //   "<repeated><k>!"                                  (a name already used)
    //   "Can not find the key word \"<end_name>\" of <kind> <name>!"
    //                        (the stream or the next entry begins first)
    //   "<n - entries read> <kind> information absent!"
    void Read(std::istream& in, long n, const Begin& begin, const Line& line,
              const End& end) const;

private:
    Texts _texts;
};
