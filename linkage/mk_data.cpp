/*
 * Parses a marker data file in two stages over one stream: a keyword scan fills the name, the
 * counts and the code slots, then a block reader sizes its table by those counts and checks each
 * genotype against those slots, so the scan has to finish first. The other queries interpret what
 * was read: the population name becomes a kind number or a list of generations, and the sex codes
 * tell whether both sexes recombine. Errors raised here are string literals or, when they carry a
 * count or a name, std::string objects, so a catcher needs both types.
 */
#include "linkage/mk_data.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "foundation/StrFunc.h"
#include "population/InputFile.h"
#include "population/data_text.h"

// make_mk_codon uses this list to recognise an item's name; the slot filled comes from the item's
// position, not from the entry that matches.
const std::vector<std::string> mk_data::_mk_type = {"P1", "P2", "F1", "F1P1", "F1P2"};

namespace {

bool is_blank(char c)
{
    // The cast keeps a negative char from reaching isspace, where it would be undefined behaviour.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The tokens of a keyword's value: the rest of its line.
std::vector<std::string> value_tokens(const std::string& rest)
{
    std::vector<std::string> tokens;
    StrFunc::split_string(rest, tokens);
    return tokens;
}

// A count after a keyword: the leading decimal integer of its first token
// (0 when the token has no digits).  A count beyond the size of the file
// cannot be confirmed by its records and is refused before any list is sized
// by it.
long read_count(const std::vector<std::string>& tokens, const char* none, const char* invalid,
                const std::string& file, const char* what)
{
    if (tokens.empty()) throw none;
    const long n = data_text::leading_long(tokens[0]);
    // A token without digits counts as 0, so "abc" and "0" end in the same message.
    if (n <= 0) throw invalid;
    InputFile::CheckCount(n, file, "Marker data file", what);
    return n;
}

}  // namespace

mk_data::mk_data() = default;

mk_data::mk_data(const std::string& file)
{
    read_data_file(file);
}

mk_data::~mk_data() = default;

void mk_data::make_mk_codon(const std::vector<std::string>& items)
{
    // The list is as long as the items given, two to five from a file. A slot whose item has no
    // '=', an unknown name or no code stays '\0', which is_code passes over.
    _mk_codon.assign(items.size(), '\0');
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        const std::string::size_type first_eq = item.find('=');
        if (first_eq == std::string::npos) continue;
        const std::string name = item.substr(0, first_eq);
        bool known = false;
        for (const std::string& type : _mk_type) known = known || name == type;
        if (!known) continue;
        const std::string::size_type last_eq = item.rfind('=');
        // For "P1=A" the last '=' is at index 2 and item[3], 'A', is the code. "P1=AB" also gives
        // 'A', while "P1=" has nothing after the sign and leaves the slot at '\0'.
        if (last_eq + 1 < item.size()) _mk_codon[i] = item[last_eq + 1];
    }
}

void mk_data::read_data_file(const std::string& file)
{
    // Members are overwritten as their lines are parsed, so an error in a read on an existing
    // object leaves it with a mix of old and new values.
    std::ifstream in = InputFile::Open(file, "data file");
    _file = file;

    bool has_popu = false, has_gen = false, has_ttl = false, has_code = false, begin = false;
    std::string line, rest;
    // Testing begin before getline matters: once the block has begun no further line is taken, and
    // the stream stands right where read_marker_block continues.
    while (!begin && std::getline(in, line)) {
        std::string::size_type pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && is_blank(line[pos])) ++pos;
            if (pos >= line.size()) break;
            std::string::size_type end = pos;
            while (end < line.size() && !is_blank(line[end])) ++end;
            const std::string word = data_text::upper(line.substr(pos, end - pos));
            pos = end;
            const std::string tail = line.substr(end);
            if (word == "*MARKERBEGIN*") {
                begin = true;
                // Text after the keyword on the same line is handed on as the block's first line;
                // when there is none, the block reader skips it as blank.
                rest = tail;
                break;
            }
            if (word == "_POPULATION") {
                const std::vector<std::string> t = value_tokens(tail);
                if (t.empty()) throw "No population name found after \"_Population\" in data file";
                _popu_name = t[0];
                has_popu = true;
            } else if (word == "_GENOTYPES") {
                _indi_num = read_count(value_tokens(tail),
                                       "No number found after \"_Genotypes\" in data file",
                                       "Invalid genotype number in data file!", file,
                                       "\"_Genotypes\" gives a number of individuals of");
                has_gen = true;
            } else if (word == "_TOTALMARKER") {
                _mk_num = read_count(value_tokens(tail),
                                     "No number found after \"_TotalMarker\" in data file",
                                     "Invalid total marker number in data file!", file,
                                     "\"_TotalMarker\" gives a number of markers of");
                has_ttl = true;
            } else if (word == "_MARKERCODE") {
                const std::vector<std::string> t = value_tokens(tail);
                if (t.size() > 5) throw "Too many marker codes specified in data file!";
                if (t.size() < 2) throw "Too few marker codes specified in data file!";
                make_mk_codon(t);
                has_code = true;
            } else {
                // An unknown word is stepped over and the scan goes on in the same line, so a
                // keyword may follow other text.
                continue;
            }
            // In "_Population F2 _Genotypes 90" the second keyword is only a token of the first
            // one's value and does not set the count.
            break;   // a keyword takes the rest of its line
        }
    }
    if (!begin) throw "Can not find the key word \"*MarkerBegin*\" in data file!";
    if (!has_popu) throw "Can not find the key word \"_Population\" in data file!";
    if (!has_gen) throw "Can not find the key word \"_Genotypes\" in data file!";
    if (!has_ttl) throw "Can not find the key word \"_TotalMarker\" in data file!";
    if (!has_code) throw "Can not find the key word \"_MarkerCode\" in data file!";
    read_marker_block(in, rest, file);
}

void mk_data::read_marker_block(std::istream& in, const std::string& first_line,
                                const std::string& /*file*/)
{
    const long M = _mk_num;
    const long n = _indi_num;
    // One empty row per marker; each accepted individual line appends one code to every row, which
    // keeps the rows equally long.
    _mk_genotype.assign(static_cast<std::size_t>(M), std::vector<char>());
    _mk_name.clear();
    _indi_indx.clear();
    _indi_sex.clear();

    // '.' is accepted whatever codes the file defines. The comparison is case-sensitive, unlike
    // that of the keywords.
    auto is_code = [&](char g) {
        if (g == '.') return true;
        for (char c : _mk_codon)
            if (c != '\0' && c == g) return true;
        return false;
    };

    bool names_read = false, end = false;
    long k = 0;   // individual lines read
    std::string line = first_line;
    std::vector<std::string> items;
    bool have_line = true;
    while (have_line) {
        items.clear();
        const long c = StrFunc::split_string(line, items);
        if (c > 0) {
            // Upper-casing lets "*MarkerEnd*" match in any case. It changes the token in place, so
            // individual names are stored and reported in upper case too.
            StrFunc::to_upper(items[0]);
            if (items[0] == "*MARKEREND*") {
                end = true;
                break;
            }
            if (!names_read) {
                // Two label tokens precede the names: with M = 3 a full line has 5 tokens, and one
                // of 4 reports 1 absent name.
                if (c < M + 2) {
                    std::ostringstream os;
                    os << (M + 2 - c) << " marker name(s) absent in data file!";
                    throw os.str();
                }
                if (c > M + 2) throw "Too many marker names specified in data file!";
                _mk_name.assign(items.begin() + 2, items.end());
                names_read = true;
            } else {
                ++k;
                // The guard keeps items[1] in range for a line of one token. Such a line falls to
                // the count check below, since M is at least 1 and so M + 2 at least 3.
                if (c >= 2) {
                    const char s = items[1][0];
                    if (s != '0' && s != '1' && s != '2') {
                        std::ostringstream os;
                        os << "Invalid sex of " << k << "th ind. in data file!";
                        throw os.str();
                    }
                }
                // Checked before anything of the line is stored, so the tables never grow past n
                // individuals.
                if (k > n) throw "Too many marker genotype data lines specified in data file!";
                if (c < M + 2) {
                    std::ostringstream os;
                    os << (M + 2 - c) << " marker data of the " << k << "th ind. absent in data file!";
                    throw os.str();
                }
                if (c > M + 2) {
                    std::ostringstream os;
                    os << "Too many marker data of ind. " << items[0] << " specified in data file!";
                    throw os.str();
                }
                for (long i = 0; i < M; ++i) {
                    // Only the first character of a token is the genotype; the rest of a longer
                    // token is ignored.
                    const char g = items[static_cast<std::size_t>(i + 2)][0];
                    if (!is_code(g)) {
                        std::ostringstream os;
                        os << "Invalid marker type at marker \"" << _mk_name[static_cast<std::size_t>(i)]
                           << "\" of ind. " << items[0] << " in data file!";
                        throw os.str();
                    }
                    _mk_genotype[static_cast<std::size_t>(i)].push_back(g);
                }
                // Name, sex and genotypes are appended together, so one index addresses the same
                // individual in _indi_indx, _indi_sex and each marker row.
                _indi_indx.push_back(items[0]);
                _indi_sex.push_back(items[1][0]);
            }
        }
        have_line = static_cast<bool>(std::getline(in, line));
    }
    // Reached by the end keyword or by the end of the file. A truncated file is reported as such
    // before its missing individuals are counted.
    if (!end) throw "Can not find the key word \"*MarkerEnd*\" in data file!";
    if (k < n) {
        std::ostringstream os;
        os << "Marker genotype data of " << (n - k) << " individual(s) absent in data file!";
        throw os.str();
    }
}

// The name is matched whole after upper-casing. Any other name gives 6, even a misspelt one; it is
// BCxFyPopuCode that refuses it.
long mk_data::PopuType() const
{
    const std::string name = data_text::upper(_popu_name);
    if (name == "DH") return 1;
    if (name == "RI" || name == "RIL") return 2;
    if (name == "F2" || name == "IF2DH" || name == "IF2RI" || name == "RIX") return 3;
    if (name == "B1" || name == "BC1") return 4;
    if (name == "B2" || name == "BC2") return 5;
    return 6;
}

// Reads the name letter by letter: "B1FF" gives 2, 1, 1. A digit after 'F' is refused, so "B1F2"
// throws, as does "BC1F". On an error codes keeps the generations found before it.
void mk_data::BCxFyPopuCode(std::vector<long>& codes) const
{
    codes.clear();
    const std::string name = data_text::upper(_popu_name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == 'F') {
            codes.push_back(1);
        } else if (name[i] == 'B' && i + 1 < name.size() && (name[i + 1] == '1' || name[i + 1] == '2')) {
            codes.push_back(name[i + 1] == '1' ? 2 : 3);
            // Steps over the digit, which would otherwise be taken as a generation of its own and
            // refused.
            ++i;
        } else {
            throw "Invalid population type in data file!";
        }
    }
}

// The first individual sets the rule for the rest: after '0' all must be '0', after '1' or '2'
// none may be. With no individuals the answer is true.
bool mk_data::HaveCrossOver() const
{
    if (_indi_sex.empty()) return true;
    const char s = _indi_sex[0];
    for (std::size_t i = 1; i < _indi_sex.size(); ++i) {
        const bool bad = s == '0' ? _indi_sex[i] != '0' : _indi_sex[i] == '0';
        if (bad) {
            std::ostringstream os;
            os << "Invalid \"sex\" type of individual " << _indi_indx[i] << " in marker data file!";
            throw os.str();
        }
    }
    return s == '0';
}
