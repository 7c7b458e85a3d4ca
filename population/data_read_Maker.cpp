// Readers of the MapMaker/QTL map and data files.
//
// Section words ("*OrderInfo:", "*Units:", "*Chromosomes:", "*MapFunc:") are
// whitespace-delimited words matched without regard to case; the rest of a
// section word's line holds its value.  The map file holds, for each pair of
// neighbouring markers, their recombination fraction (as MapMaker writes
// it): each is converted into a distance in cM by the file's map function
// ("*MapFunc:" 0 Haldane, otherwise Kosambi); "*Units:" names only the unit
// in which the map is shown.  Faults that the format's own messages do not
// cover are reported with the file name and the line number.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/CommFunc.h"
#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/InputFile.h"
#include "population/data_text.h"
#include "population/line_reader.h"

namespace {

using data_text::upper;
using data_text::is_integer;
using data_text::where;

// Reads words until one equals key after upper-casing.
bool find_section(line_reader& lr, const char* key)
{
    std::string w;
    while (lr.next_word(w))
        if (upper(w) == key)
            return true;
    return false;
}

// True for a word such as "0,2141": digits, a comma, digits, which is a
// number written with a decimal comma rather than two numbers.
bool decimal_comma(const std::string& w)
{
    const std::size_t start = (!w.empty() && (w[0] == '-' || w[0] == '+')) ? 1 : 0;
    const std::size_t comma = w.find(',', start);
    if (comma == std::string::npos || comma == start || comma + 1 == w.size()) return false;
    for (std::size_t i = start; i < w.size(); ++i)
        if (i != comma && (w[i] < '0' || w[i] > '9')) return false;
    return true;
}

// The next line that holds tokens; false at the end of the text.
bool next_token_line(line_reader& lr, std::string& line, std::vector<std::string>& tok)
{
    while (lr.next_line(line))
        if (StrFunc::split_string(line, tok) > 0)
            return true;
    return false;
}

// The standard genotype codes, in the order in which a character of the file
// is compared with their symbols, and the code characters they are stored
// as.  C is "not homozygous like the first parent" (second parent's
// homozygote or heterozygote, F1P2) and D "not homozygous like the second
// parent" (first parent's homozygote or heterozygote, F1P1).
const char kStdCode[6] = {'A', 'B', 'H', 'C', 'D', '-'};
const char kStored[6] = {'1', '2', '3', '5', '4', '.'};

}  // namespace

// ================================================================ map file

void data::read_map_file_Maker(const std::string& path)
{
    std::ifstream in = InputFile::Open(path, "map file");
    line_reader lr(in);
    const std::string kind = "MapMaker/QTL map file";
    std::string line;
    std::vector<std::string> tok;

    // The order block: one "*name ..." line per marker, ended by a line of
    // a single "*" token.
    std::vector<std::string> order;
    bool block_end = false;
    if (find_section(lr, "*ORDERINFO:")) {
        lr.next_line(line);
        while (lr.next_line(line)) {
            if (line.empty() || line[0] != '*')
                continue;
            const long n = StrFunc::split_string(line, tok);
            if (n == 0)
                continue;
            if (n == 1) {
                block_end = true;
                break;
            }
            const std::string name = tok[0].substr(1);
            if (name.empty()) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "a marker line of the order block has no marker name "
                   << "joined to its \"*\"!";
                throw os.str();
            }
            order.push_back(name);
        }
    }
    if (!block_end)
        throw "Cannot find the key word \"*OrderInfo:\" in map file!";
    _ttl_mk_num = static_cast<long>(order.size());

    if (!find_section(lr, "*UNITS:"))
        throw "Cannot find the key word \"*Units\" in data file!";
    lr.next_line(line);
    if (StrFunc::split_string(line, tok) == 0)
        throw "There is no number after \"*Units:\"!";
    const double unit = data_text::leading_double(tok[0]);
    if (CommFunc::FloatEqual(unit, 1.0)) {
        _dst_unit = "M";
        _unit = 100.0;
    } else if (CommFunc::FloatEqual(unit, 0.01)) {
        _dst_unit = "CM";
        _unit = 1.0;
    } else {
        throw "Invalid distance unit specified in map file!";
    }

    // The chromosome blocks.
    lr.rewind();
    if (!find_section(lr, "*CHROMOSOMES:"))
        throw "Cannot find the key word \"*Chromosomes\" in map file!";
    lr.next_line(line);
    if (StrFunc::split_string(line, tok) == 0)
        throw "No number exists after *Chromosomes!";
    _LG_num = data_text::leading_long(tok[0]);
    if (_LG_num < 1)
        throw "Invalid chromosome number!";
    InputFile::CheckCount(_LG_num, path, kind, "\"*Chromosomes:\" gives a number of chromosomes of");
    _LG_name.clear();
    _mk_num.clear();
    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    _dst.assign(static_cast<std::size_t>(_LG_num), std::vector<double>());
    std::vector<char> used(order.size(), 0);

    auto truncated = [&](long c, const char* what) {
        std::ostringstream os;
        os << kind << " \"" << path << "\": the file ends in the block of chromosome " << (c + 1) << " (\""
           << _LG_name[c] << "\") before its " << what << " is complete!";
        throw os.str();
    };
    // Gathers count tokens from the following lines (long lists may wrap over
    // several lines); a line that begins with "*" starts the next block, and
    // a continuation line must consist of numbers only.  A list with more
    // entries than count, and a distance written with a decimal comma, are
    // refused with their line.  Returns the number of lines used; throws
    // when the file ends first.
    auto gather = [&](long c, long count, const char* what, bool distances, std::vector<std::string>& out) {
        out.clear();
        long lines = 0;
        auto list_fault = [&](const std::string& how) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "the " << what << " of chromosome " << (c + 1) << " (\""
               << _LG_name[c] << "\") " << how << "!";
            throw os.str();
        };
        while (static_cast<long>(out.size()) < count) {
            std::string peek;
            if (!lr.peek_line(peek))
                truncated(c, what);
            if (!peek.empty() && peek[0] == '*') {
                std::ostringstream how;
                how << "gives " << out.size() << " of its " << count << " entries";
                list_fault(how.str());
            }
            lr.next_line(line);
            if (distances) {
                std::istringstream words(line);
                std::string w;
                while (words >> w)
                    if (decimal_comma(w))
                        list_fault("writes the number \"" + w +
                                   "\" with a decimal comma; recombination fractions take a decimal point");
            }
            if (StrFunc::split_string(line, tok) == 0)
                continue;
            if (lines > 0) {
                for (const std::string& s : tok) {
                    if (!data_text::is_number(s)) {
                        std::ostringstream how;
                        how << "gives " << out.size() << " of its " << count << " entries";
                        list_fault(how.str());
                    }
                }
            }
            ++lines;
            if (static_cast<long>(out.size() + tok.size()) > count) {
                std::ostringstream how;
                how << "gives " << (out.size() + tok.size()) << " entries, more than the " << count
                    << " of its " << _mk_num[c] << " markers";
                list_fault(how.str());
            }
            out.insert(out.end(), tok.begin(), tok.end());
        }
        return lines;
    };

    std::vector<std::string> list;
    for (long c = 0; c < _LG_num; ++c) {
        // Chromosome line: "*name" and the number of markers.
        if (!next_token_line(lr, line, tok))
            throw "Cannot find the key word \"*Chromosomes\" in map file!";
        const std::string first = upper(tok[0]);
        if (first == "*MAPFUNC:" || first == "*UNITS:" || first == "*ORDERINFO:" || first == "*CHROMOSOMES:") {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "\"*Chromosomes:\" announces " << _LG_num
               << " chromosomes, but only " << c << " are given before " << tok[0] << "!";
            throw os.str();
        }
        if (tok[0][0] != '*') {
            std::ostringstream os;
            os << "There should be a '*' before the NO." << (c + 1) << " chromosome!";
            throw os.str();
        }
        _LG_name.push_back(tok[0].substr(1));
        if (tok.size() < 2) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "the line of chromosome " << (c + 1) << " (\"" << _LG_name[c]
               << "\") gives no number of markers!";
            throw os.str();
        }
        const long m = data_text::leading_long(tok[1]);
        if (m < 1) {
            std::ostringstream os;
            os << "Invalid marker number in chromosome " << (c + 1) << "!";
            throw os.str();
        }
        if (m < 2) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "chromosome " << (c + 1) << " (\"" << _LG_name[c]
               << "\") has a single marker; every chromosome needs at least two!";
            throw os.str();
        }
        _mk_num.push_back(m);

        // Index line(s): m positions in the order block.
        const long index_lines = gather(c, m, "marker index line", false, list);
        for (long k = 1; k <= m; ++k) {
            const std::string& s = list[k - 1];
            const long j = data_text::leading_long(s);
            if (!is_integer(s) || j < 0 || j >= static_cast<long>(order.size())) {
                std::ostringstream os;
                os << "Invalid marker index in marker " << k << " of chromosome " << (c + 1) << "!";
                throw os.str();
            }
            if (used[j]) {
                std::ostringstream os;
                os << "Repeated marker specified in chromosome " << (c + 1) << "!";
                throw os.str();
            }
            used[j] = 1;
            _mk_name[c].push_back(order[j]);
        }

        // Distance line(s): the m - 1 recombination fractions of neighbouring
        // markers, converted into cM once the map function is known.
        gather(c, m - 1, "distance line", true, list);
        _dst[c].push_back(0.0);
        for (long k = 1; k < m; ++k) {
            const std::string& s = list[k - 1];
            if (!data_text::is_number(s)) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the distance \"" << s << "\" between markers " << k
                   << " and " << (k + 1) << " of chromosome " << (c + 1) << " is not a number!";
                throw os.str();
            }
            const double r = data_text::leading_double(s);
            if (r < 0) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the distance " << s << " between markers " << k << " and "
                   << (k + 1) << " of chromosome " << (c + 1) << " is negative!";
                throw os.str();
            }
            if (!(r < 0.5)) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the recombination fraction " << s << " between markers "
                   << k << " and " << (k + 1) << " of chromosome " << (c + 1) << " (\"" << _LG_name[c]
                   << "\") is not below 0.5!";
                throw os.str();
            }
            _dst[c].push_back(r);
        }

        // One more line, not used; where the lists above wrapped, its
        // continuation lines (which do not begin with "*") go with it.
        if (!next_token_line(lr, line, tok))
            truncated(c, "fourth line");
        if (index_lines > 1 && c + 1 < _LG_num) {
            std::string peek;
            while (lr.peek_line(peek) && (peek.empty() || peek[0] != '*'))
                lr.next_line(line);
        }
    }

    const long M = *std::max_element(_mk_num.begin(), _mk_num.end());
    for (long c = 0; c < _LG_num; ++c) {
        _dst[c].resize(static_cast<std::size_t>(M), 0.0);
        for (long i = _mk_num[c]; i < M; ++i)
            _dst[c][i] = -10.0;
    }

    if (!find_section(lr, "*MAPFUNC:"))
        throw "Cannot find the key word \"*MapFunc\" in data file!";
    lr.next_line(line);
    if (StrFunc::split_string(line, tok) == 0)
        throw "There is no number after \"*MapFunc:\"!";
    const bool haldane = data_text::leading_long(tok[0]) == 0;
    if (haldane) {
        _map_func = "H";
        g_map_function = 0;
    } else {
        _map_func = "K";
        g_map_function = 2;
    }
    // The fractions into cM by the file's map function; a fraction of 0
    // stands for 0.01 cM, as a zero distance does in every map file.
    for (long c = 0; c < _LG_num; ++c) {
        for (long k = 1; k < _mk_num[c]; ++k) {
            double d = haldane ? GenetFunc::haldance_cM(_dst[c][k]) : GenetFunc::kosambi_cM(_dst[c][k]);
            if (CommFunc::FloatEqual(d, 0))
                d = 0.01;
            _dst[c][k] = d;
        }
    }
    reset_prob_cache();
}

// =============================================================== data file

void data::read_data_file_Maker(const std::string& path)
{
    std::ifstream in = InputFile::Open(path, "data file");
    line_reader lr(in);
    const std::string kind = "MapMaker/QTL data file";
    std::string line;
    std::vector<std::string> tok;

    // "data type <population> ..."
    bool found = false;
    while (lr.next_line(line)) {
        if (upper(line).compare(0, 9, "DATA TYPE") == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        throw "Can not find the key word \"data type\" in data file!";
    const long nt = StrFunc::split_string(upper(line), tok);
    if (nt < 3)
        throw "No population name found after \"data type\" in data file!";
    _popu_name = tok[2];
    // "f2 backcross" is the backcross of the F1 to the first parent.
    if (_popu_name == "F2" && nt >= 4 && tok[3] == "BACKCROSS")
        _popu_name = "B1";

    // Line two: individuals, markers, traits [symbols definitions].
    if (!next_token_line(lr, line, tok) || tok.size() < 3)
        throw "Not enough parameters specified in line two!";
    const long line_two = lr.line_no();
    _gen_num = _obs_num = data_text::leading_long(tok[0]);
    if (_gen_num < 1)
        throw "Invalid sample number(genotype number) in data file!";
    InputFile::CheckCount(_gen_num, path, kind, "line two gives a number of individuals of");
    const long v = data_text::leading_long(tok[1]);
    if (v < 1)
        throw "Invalid total marker number in data file!";
    long mk_sum = 0;
    for (long m : _mk_num)
        mk_sum += m;
    if (v != mk_sum || _ttl_mk_num != mk_sum)
        throw "The total marker number are not the same in the map and data files!";
    _trait_num = data_text::leading_long(tok[2]);
    if (_trait_num < 1)
        throw "Invalid trait number in data file!";
    InputFile::CheckCount(_trait_num, path, kind, "line two gives a number of traits of");

    // Symbols: each definition "x=Y" lets the character x stand for the
    // standard code Y; codes not defined keep their standard letter.
    char symbol[6];
    bool defined[6] = {false, false, false, false, false, false};
    std::copy(kStdCode, kStdCode + 6, symbol);
    if (upper(line).find("SYMBOLS") != std::string::npos) {
        std::size_t s = 3;
        for (std::size_t i = 0; i < tok.size(); ++i) {
            if (upper(tok[i]).compare(0, 7, "SYMBOLS") == 0) {
                s = i + 1;
                break;
            }
        }
        const std::size_t defs = tok.size() > s ? tok.size() - s : 0;
        if (defs == 0)
            throw "Not enough self-defined marker type specified in data file!";
        if (defs > 6)
            throw "Too many self-defined marker type specified in data file!";
        for (std::size_t i = s; i < tok.size(); ++i) {
            const std::string& d = tok[i];
            if (d.size() < 3) {
                std::ostringstream os;
                os << where(kind, path, line_two) << "the symbol definition \"" << d
                   << "\" is not of the form x=Y (a symbol, \"=\", a standard code)!";
                throw os.str();
            }
            const char* hit = std::find(kStdCode, kStdCode + 6, d[2]);
            if (hit == kStdCode + 6)
                throw "Invalid self-defined marker type!";
            symbol[hit - kStdCode] = d[0];
            defined[hit - kStdCode] = true;
        }
    }
    // A character matches the defined symbols first, in code order, then the
    // standard letters of the codes left undefined.
    auto translate = [&](char ch, char& out) {
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < 6; ++k)
                if (defined[k] == (pass == 0) && ch == symbol[k]) {
                    out = kStored[k];
                    return true;
                }
        return false;
    };

    _has_env = false;
    _env_num = 1;
    _has_rep = false;
    _rep_num = 1;
    make_mk_codon({"P1=1", "P2=2", "F1=3", "F1P1=4", "F1P2=5"});
    _mk_gen.assign(static_cast<std::size_t>(_LG_num), std::vector<std::vector<char>>());
    for (long lg = 0; lg < _LG_num; ++lg)
        _mk_gen[lg].assign(static_cast<std::size_t>(_gen_num),
                           std::vector<char>(static_cast<std::size_t>(_mk_num[lg]), '\0'));
    _gen_name.clear();
    _obs_gen.clear();

    // Marker section: "*name" and one genotype character per individual.
    std::vector<std::vector<char>> seen(static_cast<std::size_t>(_LG_num));
    for (long lg = 0; lg < _LG_num; ++lg)
        seen[lg].assign(static_cast<std::size_t>(_mk_num[lg]), 0);
    std::string w, cur_name;
    long markers = 0, g = 0, cur_lg = -1, cur_i = -1;
    bool marker_end = false;
    auto short_marker = [&]() {
        std::ostringstream os;
        os << kind << " \"" << path << "\": marker \"" << cur_name << "\" has " << g << " genotype(s), but there are "
           << _gen_num << " individuals!";
        throw os.str();
    };
    while (!marker_end && lr.next_word(w)) {
        if (w[0] == '*') {
            if (markers > 0 && g < _gen_num)
                short_marker();
            ++markers;
            cur_name = w.substr(1);
            cur_lg = -1;
            for (long lg = 0; lg < _LG_num && cur_lg < 0; ++lg) {
                for (long i = 0; i < _mk_num[lg]; ++i) {
                    if (_mk_name[lg][i] == cur_name) {
                        cur_lg = lg;
                        cur_i = i;
                        break;
                    }
                }
            }
            if (cur_lg < 0) {
                std::ostringstream os;
                os << "The NO. " << markers << " marker name cannot be found in map file!";
                throw os.str();
            }
            if (seen[cur_lg][cur_i]) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "marker \"" << cur_name << "\" is given twice!";
                throw os.str();
            }
            seen[cur_lg][cur_i] = 1;
            g = 0;
            continue;
        }
        if (markers == 0)
            continue;
        for (char ch : w) {
            if (g >= _gen_num) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "marker \"" << cur_name << "\" has more genotypes than the "
                   << _gen_num << " individuals!";
                throw os.str();
            }
            char code;
            if (!translate(ch, code)) {
                std::ostringstream os;
                os << "Invalid marker type exist at marker " << markers;
                throw os.str();
            }
            _mk_gen[cur_lg][g][cur_i] = code;
            ++g;
            if (markers == 1)
                _gen_name.push_back(std::to_string(g));
        }
        if (g == _gen_num && markers == _ttl_mk_num)
            marker_end = true;
    }
    if (!marker_end) {
        if (markers > 0 && g < _gen_num)
            short_marker();
        std::ostringstream os;
        os << kind << " \"" << path << "\": the file ends after the genotypes of " << markers << " of the "
           << _ttl_mk_num << " markers!";
        throw os.str();
    }

    // Trait section: "*name" and one value per individual, "-" missing.
    _trait_name.clear();
    _trait_data.assign(static_cast<std::size_t>(_trait_num), std::vector<std::string>());
    _gen_idx.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    _miss_obs.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    long traits = 0;
    g = 0;
    auto short_trait = [&]() {
        std::ostringstream os;
        os << kind << " \"" << path << "\": trait \"" << _trait_name[traits - 1] << "\" has " << g
           << " value(s), but there are " << _gen_num << " individuals!";
        throw os.str();
    };
    while (lr.next_word(w)) {
        if (w[0] == '*') {
            if (traits > 0 && g < _gen_num)
                short_trait();
            if (traits == _trait_num) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "a trait \"" << w.substr(1) << "\" beyond the "
                   << _trait_num << " trait(s) of line two!";
                throw os.str();
            }
            ++traits;
            _trait_name.push_back(w.substr(1));
            g = 0;
            continue;
        }
        if (traits == 0) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "\"" << w << "\" follows the genotypes of the last marker, "
               << "where a trait (\"*name\") is expected; a marker has more genotypes than individuals?";
            throw os.str();
        }
        const long t = traits - 1;
        if (g >= _gen_num) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "trait \"" << _trait_name[t] << "\" has more values than the "
               << _gen_num << " individuals!";
            throw os.str();
        }
        if (w == "-") {
            _miss_obs[t].push_back(g);
            _trait_data[t].push_back(".");
        } else {
            if (!data_text::is_number(w)) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the value \"" << w << "\" of trait \"" << _trait_name[t]
                   << "\" of individual " << (g + 1) << " is neither a number nor \"-\" (missing)!";
                throw os.str();
            }
            _gen_idx[t].push_back(g);
            _trait_data[t].push_back(w);
        }
        if (traits == 1)
            _obs_gen.push_back(std::to_string(g + 1));
        ++g;
    }
    if (traits < _trait_num) {
        std::ostringstream os;
        os << kind << " \"" << path << "\": line two gives " << _trait_num << " trait(s), but the file holds "
           << traits << "!";
        throw os.str();
    }
    if (g < _gen_num)
        short_trait();
    for (long t = 0; t < _trait_num; ++t) {
        if (_gen_idx[t].empty()) {
            std::ostringstream os;
            os << "The trait \"" << _trait_name[t] << "\" has no observation in data file \"" << path << "\"!";
            throw os.str();
        }
    }
    reset_prob_cache();
}
