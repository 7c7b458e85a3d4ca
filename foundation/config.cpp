// The settings file: one table of the 22 keyed settings drives the reader,
// the range tests and the writer, so key, comment, range and message of a
// setting stand together in one place.
#include "foundation/config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/GlobVarb.h"
#include "foundation/OutputNames.h"
#include "foundation/StrFunc.h"

namespace config {

namespace {

const char* const kFileName = "tessellan.conf";

enum class Kind { Real, Whole, OnOff };

// How a whole-number value is tested.
enum class Check { Range, ZeroOrRange, None };

struct Entry {
    const char* key;       // as written to the file
    const char* comment;   // one or two comment lines, each ending in '\n'
    Kind kind;
    double* real;
    long* whole;
    bool* onoff;
    double lo, hi;         // inclusive bounds of Real and Whole values
    Check check;           // Whole values only
    const char* message;   // thrown for a value outside its range or levels
};

constexpr double kNone = 0;

// In the order of the file; entries 0..5 form the linkage-group section.
const Entry kEntries[] = {
    {"_SL_filter_marker", "# Significant level (SL) for filtering markers\n", Kind::Real,
     &g_LG_SL_FltMk, nullptr, nullptr, 1e-8, 0.1, Check::Range,
     "Invalid option after \"_SL_filter_marker\" in the config file!"},
    {"_map_function",
     "# Map function used for linkage group construction, 0 for haldane and 1 for kosambi\n",
     Kind::Whole, nullptr, &g_LG_MapFunc, nullptr, kNone, kNone, Check::None, nullptr},
    {"_grouping_criteria", "# Grouping criteria, 0 for p value and 1 for distance\n", Kind::Whole,
     nullptr, &g_LG_GroupCrit, nullptr, 0, 1, Check::Range,
     "Invalid option after \"_grouping_criteria\" in the config file!"},
    {"_SL_grouping", "# The significant level (SL) for grouping\n", Kind::Real, &g_LG_SL_Group,
     nullptr, nullptr, 1e-8, 0.1, Check::Range,
     "Invalid option after \"_SL_grouping\" in the config file!"},
    {"_critical_distance", "# The critical distance for grouping, unit cM\n", Kind::Real,
     &g_LG_GroupDistance, nullptr, nullptr, 10, 150, Check::Range,
     "Invalid option after \"_critical_distance\" in the config file!"},
    {"_critical_marker_number",
     "# If the marker number of a linkage group less than the following critical number, the "
     "linkage will be removed\n",
     Kind::Whole, nullptr, &g_LG_CrtMkNum, nullptr, 1, 10, Check::Range,
     "Invalid option after \"_critical_marker_number\" in the config file!"},
    {"_map_epistasis", "# Whether map epistasis, 1 for yes and 0 for no\n", Kind::OnOff, nullptr,
     nullptr, &g_MapEpi, kNone, kNone, Check::None,
     "Invalid option after \"_map_epistasis\" in the config file!"},
    {"_map_high_order_epistasis",
     "# Whether map AD, DA and DD effects in F2 or IF2 population, 1 for yes and 0 for no\n",
     Kind::OnOff, nullptr, nullptr, &g_MapHighOrderEpi, kNone, kNone, Check::None,
     "Invalid option after \"_map_high_order_epistasis\" in the config file!"},
    {"_2D_scan",
     "# Whether do 2-dimensional scan to detect epistatic QTLs without main effects, 1 for yes "
     "and 0 for no\n",
     Kind::OnOff, nullptr, nullptr, &g_2D_scan, kNone, kNone, Check::None,
     "Invalid option after \"_2D_scan\" in the config file!"},
    {"_SL_marker",
     "# Experimetal-wise significant level (SL) in candidate marker (or marker interaction) "
     "detection\n",
     Kind::Real, &g_SL_mk, nullptr, nullptr, 1e-8, 0.2, Check::Range,
     "Invalid option after \"_SL_marker\" in the config file!"},
    {"_test_window",
     "# Define a window adjacent to the testing interval (one for each direction)\n"
     "# Within the window, no marker will be selected as cofactor (unit cM)\n",
     Kind::Real, &g_test_wnd, nullptr, nullptr, 0, 50, Check::Range,
     "Invalid option after \"_test_window\" in the config file!"},
    {"_walk_speed", "# The space between two adjacent test point in genome scan (unit cM)\n",
     Kind::Real, &g_wk_spd, nullptr, nullptr, 1e-8, 10, Check::Range,
     "Invalid option after \"_walk_speed\" in the config file!"},
    {"_filter_window",
     "# Define a window to distinguish two adjacent test statistic peaks whether they are two "
     "QTLs or not\n",
     Kind::Real, &g_flt_wnd, nullptr, nullptr, 2, 50, Check::Range,
     "Invalid option after \"_filter_window\" in the config file!"},
    {"_SL_QTL",
     "# Experimetal-wise significant level (SL) in putative QTL (or epistasis) detection\n",
     Kind::Real, &g_SL_QTL, nullptr, nullptr, 1e-8, 0.2, Check::Range,
     "Invalid option after \"_SL_QTL\" in the config file!"},
    {"_Permutation_times",
     "# The times of permutation shuffling, 0 indicate not doing permutation\n", Kind::Whole,
     nullptr, &g_PermuTimes, nullptr, 100, 5000, Check::ZeroOrRange,
     "Invalid option after \"_permutation_times\" in the config file!"},
    {"_Gibbs_sample_size", "# The Gibbs sampling size of MCMC procedure\n", Kind::Whole, nullptr,
     &g_GibbsSmplSize, nullptr, 1000, 50000, Check::ZeroOrRange,
     "Invalid option after \"_Gibbs_sample_size\" in the config file!"},
    {"_superior_genotype_prediction",
     "# Predict superior genotypes based on QTL effects, 1 for yes and 0 for no\n", Kind::OnOff,
     nullptr, nullptr, &g_SupGenPre, kNone, kNone, Check::None,
     "Invalid option after \"_superior_genotype_prediction\" in the config file!"},
    {"_SL_effect", "# The threshold probabilty to present significant QTL effects\n", Kind::Real,
     &g_SL_effect, nullptr, nullptr, 1e-8, 0.1, Check::Range,
     "Invalid option after \"_SL_effect\" in the config file!"},
    {"_show_F_value",
     "# Show the F values when doing the genome search, 1 for yes and 0 for no\n", Kind::OnOff,
     nullptr, nullptr, &g_ShowF_val, kNone, kNone, Check::None,
     "Invalid option after \"_show_F_value\" in the config file"},
    {"_show_all_peaks",
     "# Show the all peaks when doing the genome search, 1 for yes and 0 for no\n", Kind::OnOff,
     nullptr, nullptr, &g_ShowAllPeaks, kNone, kNone, Check::None,
     "Invalid option after \"_show_all_peaks\" in the config file"},
    {"_max_decimal",
     "# Specifies the maximum number of decimal places to display value in the output\n",
     Kind::Whole, nullptr, &g_precision, nullptr, 0, 15, Check::Range,
     "Invalid option after \"_max_decimal\" in the config file!"},
    {"_output_for_R", "# Output F plots for R, 1 for yes and 0 for no\n", Kind::OnOff, nullptr,
     nullptr, &g_out4R, kNone, kNone, Check::None,
     "Invalid option after \"_output_for_R\" in the config file!"},
};

constexpr std::size_t kLinkageEntries = 6;

// The entry whose key equals the upper-cased word, or nullptr.
const Entry* lookup(const std::string& upper_word) {
    for (const Entry& e : kEntries) {
        std::string key = e.key;
        StrFunc::to_upper(key);
        if (key == upper_word) return &e;
    }
    return nullptr;
}

// Parses the whole of word as a number of type T; false when the word is not
// such a number, has trailing characters or lies beyond T's range.
template <typename T>
bool parse_whole_word(const std::string& word, T& value) {
    std::istringstream in(word);
    T v{};
    if (!(in >> v)) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    value = v;
    return true;
}

// The values a setting accepts, for the refusal of one outside them.
std::string allowed_values(const Entry& e) {
    std::ostringstream os;
    switch (e.kind) {
        case Kind::Real: os << "a number from " << e.lo << " to " << e.hi; break;
        case Kind::Whole:
            if (e.check == Check::None) {
                os << "a whole number";
                break;
            }
            if (e.check == Check::ZeroOrRange) os << "0, or ";
            os << static_cast<long>(e.lo) << " to " << static_cast<long>(e.hi);
            break;
        case Kind::OnOff: os << "0 or 1"; break;
    }
    return os.str();
}

[[noreturn]] void throw_unreadable(const Entry& e, const std::string& value,
                                   const std::string& path, long line) {
    std::ostringstream msg;
    msg << "Invalid value \"" << value << "\" after \"" << e.key << "\" in the config file \""
        << path << "\", line " << line << " (allowed: " << allowed_values(e) << ")!";
    throw msg.str();
}

// The key's own fixed text, then where the value stands and what is allowed.
[[noreturn]] void throw_out_of_range(const Entry& e, const std::string& value,
                                     const std::string& path, long line) {
    std::ostringstream msg;
    msg << e.message << " (\"" << path << "\", line " << line << ": the value \"" << value
        << "\"; allowed: " << allowed_values(e) << ")";
    throw msg.str();
}

// The words of the settings file with the number of the line each stands
// on.  Line ends may be LF, CR LF or CR alone.
class Words {
public:
    explicit Words(std::string text) : _text(std::move(text)) {}

    // The next whitespace-delimited word; false at the end of the text.
    bool next(std::string& word) {
        while (_at < _text.size() && is_space(_text[_at])) step();
        if (_at >= _text.size()) return false;
        _line_of_word = _line;
        const std::size_t start = _at;
        while (_at < _text.size() && !is_space(_text[_at])) ++_at;
        word.assign(_text, start, _at - start);
        return true;
    }
    // Skips the rest of the current line.
    void skip_line() {
        while (_at < _text.size() && _text[_at] != '\n' && _text[_at] != '\r') ++_at;
    }
    // The line of the last word read, counted from 1.
    long line() const { return _line_of_word; }

private:
    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // Moves over one character, counting the line ends (CR LF is one).
    void step() {
        const char c = _text[_at++];
        if (c == '\n' || (c == '\r' && (_at >= _text.size() || _text[_at] != '\n'))) ++_line;
    }

    std::string _text;
    std::size_t _at = 0;
    long _line = 1;
    long _line_of_word = 0;
};

// Reads the value that follows e's key and, when it passes e's test, stores
// it; the setting is changed only by a value that passes.
void read_value(Words& in, const Entry& e, const std::string& path) {
    std::string word;
    if (!in.next(word)) {
        std::ostringstream msg;
        msg << "Missing value after \"" << e.key << "\" at the end of the config file \"" << path
            << "\"!";
        throw msg.str();
    }
    switch (e.kind) {
        case Kind::Real: {
            double v = 0;
            if (!parse_whole_word(word, v)) throw_unreadable(e, word, path, in.line());
            // Negated so that a value that is not a number fails as well.
            if (!(v >= e.lo && v <= e.hi)) throw_out_of_range(e, word, path, in.line());
            *e.real = v;
            break;
        }
        case Kind::Whole: {
            long v = 0;
            if (!parse_whole_word(word, v)) throw_unreadable(e, word, path, in.line());
            const double dv = static_cast<double>(v);
            const bool in_range = dv >= e.lo && dv <= e.hi;
            if ((e.check == Check::Range && !in_range) ||
                (e.check == Check::ZeroOrRange && v != 0 && !in_range))
                throw_out_of_range(e, word, path, in.line());
            *e.whole = v;
            break;
        }
        case Kind::OnOff: {
            long v = 0;
            if (!parse_whole_word(word, v)) throw_unreadable(e, word, path, in.line());
            if (v != 0 && v != 1) throw_out_of_range(e, word, path, in.line());
            *e.onoff = (v == 1);
            break;
        }
    }
}

void write_entry(std::ostream& out, const Entry& e) {
    // Comment lines, each flushed as it is written.
    std::string comment = e.comment;
    std::string::size_type start = 0;
    while (start < comment.size()) {
        const std::string::size_type end = comment.find('\n', start);
        out << comment.substr(start, end - start) << std::endl;
        start = end + 1;
    }
    out << e.key << ' ';
    switch (e.kind) {
        case Kind::Real: out << *e.real; break;
        case Kind::Whole: out << *e.whole; break;
        case Kind::OnOff: out << (*e.onoff ? 1 : 0); break;
    }
    out << std::endl;
}

void write_heading(std::ostream& out, const char* title, std::size_t rule) {
    const std::string line(rule, '#');
    out << line << std::endl << title << std::endl << line << std::endl;
}

}  // namespace

void read_config(long useDir, const std::string& dir) {
    const std::string path = useDir ? dir + kFileName : std::string(kFileName);

    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st)) {
        // Only a missing file is replaced by the defaults; an existing file
        // that cannot be opened is reported rather than overwritten.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            std::ostringstream msg;
            msg << "Can not open the configuration file \"" << path << "\"!";
            throw msg.str();
        }
        write_config(useDir, path);
        OutputNames::Protect(path, "settings file");
        return;
    }
    // A pipe or device would block or never end; a directory reads nothing.
    std::ifstream in;
    if (std::filesystem::is_regular_file(st)) in.open(path.c_str(), std::ios::binary);
    if (!in.is_open() || !in) {
        std::ostringstream msg;
        msg << "Can not open the configuration file \"" << path << "\"!";
        throw msg.str();
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        std::ostringstream msg;
        msg << "Can not read the configuration file \"" << path << "\"!";
        throw msg.str();
    }
    // From here no result of any tool may take the settings file's name.
    OutputNames::Protect(path, "settings file");

    // A byte-order mark that an editor put before the first word is not
    // part of it (the first key would otherwise be lost without a word).
    std::string content = text.str();
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    Words words(std::move(content));
    std::string word;
    bool any_word = false, any_key = false;
    while (words.next(word)) {
        if (word[0] == '#') {
            words.skip_line();
            continue;
        }
        any_word = true;
        const std::string original = word;
        StrFunc::to_upper(word);
        if (const Entry* e = lookup(word)) {
            any_key = true;
            read_value(words, *e, path);
        } else if (original[0] == '_') {
            // Every key begins with '_': such a word is a misspelt or unknown
            // key (banner words, headings and stray values are skipped alone).
            std::cerr << "Warning: \"" << original << "\" on line " << words.line()
                      << " of the config file \"" << path << "\" is no setting and is ignored!"
                      << std::endl;
        }
    }
    if (any_word && !any_key) {
        std::ostringstream msg;
        msg << "No setting can be read from the configuration file \"" << path
            << "\": none of its words is a key (is it a text file of keys and values?)!";
        throw msg.str();
    }
}

void write_config(long /*useDir*/, const std::string& path) {
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out) {
        std::ostringstream msg;
        msg << "Can not create the configuration file \"" << path << "\"!";
        throw msg.str();
    }

    const std::string banner(31, '#');
    out << banner << std::endl << "# Config file of Tessellan" << std::endl << banner << std::endl;

    out << std::endl;
    write_heading(out, "Configuration for Linkage Group Construction", 45);
    const std::size_t n = sizeof(kEntries) / sizeof(kEntries[0]);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == kLinkageEntries) {
            out << std::endl;
            write_heading(out, "Configuration for QTL Mapping", 29);
        } else if (i != 0) {
            out << std::endl;
        }
        write_entry(out, kEntries[i]);
    }

    out.close();
    if (out.fail()) {
        std::remove(path.c_str());
        std::ostringstream msg;
        msg << "Can not write the configuration file \"" << path << "\"!";
        throw msg.str();
    }
}

}  // namespace config
