// Readers of the QTL Cartographer map and data files.
//
// Both readers work on the file's lines; a keyword counts only at the very
// first character of a line.  Faults that the format's own messages do not
// cover are reported with the file name and the line number.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/CommFunc.h"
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

// A string shorter than the prefix compares unequal, so empty and short lines simply give false.
// The comparison is case-sensitive; callers that want any case pass a line already put through
// upper().
bool begins(const std::string& s, const char* prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// "-B" (or "-E"), one or more blanks, then "CHROMOSOMENAMES", in an
// upper-cased line.
bool chromosome_names_line(const std::string& up, char be)
{
    // The length test must come first, because it is what allows up[0] and up[1] to be read on a
    // short line.
    if (up.size() < 3 || up[0] != '-' || up[1] != be)
        return false;
    std::size_t i = 2;
    while (i < up.size() && (up[i] == ' ' || up[i] == '\t'))
        ++i;
    // Since i starts at 2, i > 2 holds only if at least one blank was passed, so
    // "-BCHROMOSOMENAMES" is refused. The 15 is the length of the keyword, which means text after
    // it does not matter.
    return i > 2 && up.compare(i, 15, "CHROMOSOMENAMES") == 0;
}

// A k of zero or less skips the loop and gives an empty string.
std::string repeat(const std::string& s, long k)
{
    std::string out;
    for (long i = 0; i < k; ++i)
        out += s;
    return out;
}

// The population name of a cross word (already upper-cased).
std::string cross_to_popu_name(const std::string& w)
{
    if (w == "RI0")
        return "DH";
    if (w == "RI1")
        return "RI";
    // This has to stand before the general "SF" branch below, which would turn "SF2" into "F"
    // instead of "F2".
    if (w == "SF2")
        return "F2";
    if (w.size() == 2 && w[0] == 'B')
        return w;
    // "B12" becomes "B1B1": the first two characters are the unit and the third is the repeat
    // count. A longer word, or another second character, is an error here and does not fall
    // through to the later cases.
    if (w.size() >= 3 && w[0] == 'B') {
        // "B1" or "B2" and a digit: that backcross repeated so many times.
        if (w.size() == 3 && (w[1] == '1' || w[1] == '2') && w[2] >= '0' && w[2] <= '9')
            return repeat(w.substr(0, 2), w[2] - '0');
        throw "Invalid population type in data file!";
    }
    if (w.size() >= 3 && begins(w, "SF")) {
        if (w[2] < '0' || w[2] > '9')
            throw "Invalid population type in data file!";
        // "SFk" is the F_k generation: k - 1 selfings after the F1.
        return repeat("F", w[2] - '0' - 1);
    }
    throw "Invalid population type in data file for \"Tessellan!\"";
}

// Marker code of the data file -> code character of the population.
bool cart_code(const std::string& w, char& c)
{
    // The characters written here must stay in step with the list read_data_file_Cart gives to
    // make_mk_codon: '1' is P1, '2' is P2, '3' is F1, '4' is F1P1 and '5' is F1P2, while '.'
    // stands for "-1". An unknown word returns false and leaves c as it was, so the caller must
    // test the result before using c.
    if (w == "2")
        c = '1';
    else if (w == "0")
        c = '2';
    else if (w == "1")
        c = '3';
    else if (w == "12")
        c = '4';
    else if (w == "10")
        c = '5';
    else if (w == "-1")
        c = '.';
    else
        return false;
    return true;
}

}  // namespace

// ================================================================ map file

void data::read_map_file_Cart(const std::string& path)
{
    // Errors leave this function as two different types, a string literal (const char*) or a
    // std::string built with a stream, so a caller has to catch both. The members are filled while
    // the file is read, so after a throw they can hold only part of the new map.
    std::ifstream in = InputFile::Open(path, "map file");
    line_reader lr(in);
    const std::string kind = "QTL Cartographer map file";

    std::string line;
    std::vector<std::string> tok;
    // Each have_ flag records that its parameter line was seen, which lets the checks after the
    // loop tell an absent keyword from a value kept from an earlier read.
    bool have_func = false, have_unit = false, have_chr = false, have_ttl = false, marker = false;
    _LG_name.clear();
    _mk_num.clear();
    _mk_name.clear();
    _dst.clear();

    // Header: the parameter lines up to the "Marker" line of the table.
    while (lr.next_line(line)) {
        const std::string up = upper(line);
        if (begins(up, "-F")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No map function found after \"-f\" in map file";
            const long v = data_text::leading_long(tok[1]);
            // Of the accepted values 1 to 8 only 2 selects "K"; the other seven are all treated as
            // "H".
            if (v < 1 || v > 8)
                throw "Invalid map function after \"-f\" in map file!";
            if (v == 2) {
                g_map_function = 2;
                _map_func = "K";
            } else {
                g_map_function = 0;
                _map_func = "H";
            }
            have_func = true;
        } else if (begins(up, "-U")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No distance unit found after \"-U\" in map file";
            // _unit is the factor applied to every distance of the table: with "M" a distance of
            // 0.05 is stored as 5, with "C" it is stored as written.
            if (tok[1] == "C")
                _unit = 1.0;
            else if (tok[1] == "M")
                _unit = 100.0;
            else
                throw "Incorrect distance unit in the map file!";
            _dst_unit = tok[1];
            have_unit = true;
        } else if (begins(up, "-C")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No number found after \"-c\" in map file";
            _LG_num = data_text::leading_long(tok[1]);
            if (_LG_num < 1)
                throw "Invalid chromosome number after \"-c\" in map file!";
            // The count is checked before it is used, because _LG_num later sizes the distance
            // table and the name lists.
            InputFile::CheckCount(_LG_num, path, kind, "\"-c\" gives a number of chromosomes of");
            have_chr = true;
        } else if (begins(up, "-I")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No number found after \"-i\" in map file";
            _ttl_mk_num = data_text::leading_long(tok[1]);
            if (_ttl_mk_num < 1)
                throw "Invalid total marker number after \"-i\" in map file!";
            InputFile::CheckCount(_ttl_mk_num, path, kind, "\"-i\" gives a total number of markers of");
            have_ttl = true;
        } else if (begins(up, "MARKER")) {
            // Stopping here means that "-c" and "-i" must stand above the "Marker" line; further
            // down they are not seen and are reported as absent.
            marker = true;
            break;
        }
    }
    if (!marker)
        throw "Can not find the key word \"Marker\" in map file!";
    // Only the unit and the map function may be left out of the header. The two counts have no
    // default, since the rest of the reading is measured against them.
    if (!have_unit) {
        _dst_unit = "cM";
        _unit = 1.0;
    }
    if (!have_func)
        _map_func = "H";
    if (!have_chr)
        throw "Can not find the keyword \"-c\" in map file!";
    if (!have_ttl)
        throw "Can not find the keyword \"-i\" in map file!";

    // Marker counts of the chromosomes.
    bool number = false;
    while (lr.next_line(line)) {
        if (begins(upper(line), "-NUMBER")) {
            number = true;
            break;
        }
    }
    if (!number)
        throw "Can not find the keyword \"-Number\" in map file!";
    // line still holds the "-Number" line that ended the search. Its first two words are not
    // counts, hence the n_num - 2: with three chromosomes and four words, two counts are present
    // and one is reported absent.
    const long n_num = StrFunc::split_string(line, tok);
    if (n_num - 2 < _LG_num) {
        std::ostringstream os;
        os << (_LG_num - (n_num - 2)) << " marker number(s) absent after \"-Number\" in map file!";
        throw os.str();
    }
    if (n_num - 2 > _LG_num)
        throw "Too many marker number specified after \"-Numbers\" in map file!";
    // Each count is checked against the file and against what "-i" leaves
    // before it is added, so the sum never overflows and nothing is sized by
    // a count the file cannot hold.
    long sum = 0;
    for (long c = 0; c < _LG_num; ++c) {
        const long m = data_text::leading_long(tok[c + 2]);
        // A chromosome needs at least two markers, so a count of 0 or 1 is refused just like a
        // negative one.
        if (m < 2) {
            std::ostringstream os;
            os << "The " << (c + 1) << "th marker number after \"-Numbers\" is invalid in map file!";
            throw os.str();
        }
        if (m > _ttl_mk_num - sum) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "the marker numbers after \"-Number\" add up to more than the "
               << _ttl_mk_num << " markers that \"-i\" gives (chromosome " << (c + 1) << " alone has " << m
               << ")!";
            throw os.str();
        }
        _mk_num.push_back(m);
        sum += m;
    }
    // The loop has already refused any excess, so a difference here means that the counts add up
    // to too few markers.
    if (sum != _ttl_mk_num) {
        std::ostringstream os;
        os << where(kind, path, lr.line_no()) << "the marker numbers after \"-Number\" add up to " << sum
           << ", but \"-i\" gives " << _ttl_mk_num << " markers!";
        throw os.str();
    }

    // The distance table: row k holds, for every chromosome with at least k
    // markers, the distance of its marker k from marker k-1 (row 0: from the
    // chromosome start; row m: behind the last marker, read and dropped).
    const long M = *std::max_element(_mk_num.begin(), _mk_num.end());
    // The sign of a cell tells whether a distance is expected there: -10.0 means none, and the
    // 10.0 written just below means one is still to be read. With 2 and 3 markers, M is 3; the
    // first chromosome expects rows 0 to 2, the second rows 0 to 3, so row 3 has a single
    // distance.
    _dst.assign(static_cast<std::size_t>(_LG_num), std::vector<double>(static_cast<std::size_t>(M + 1), -10.0));
    for (long c = 0; c < _LG_num; ++c)
        for (long k = 0; k <= _mk_num[c]; ++k)
            _dst[c][k] = 10.0;

    // The table starts on the second line after the word "Marker".
    lr.rewind();
    bool found = false;
    std::string word;
    while (!found && lr.next_word(word)) {
        std::vector<std::string> first;
        StrFunc::split_string(word, first);
        if (first.empty())
            continue;
        // Skipping the rest of the line keeps a "Marker" inside a comment from being taken for the
        // head of the table. The "#" must stand as a word of its own to count.
        if (first[0] == "#") {
            lr.next_line(line);   // a comment: the rest of its line
            continue;
        }
        found = upper(first[0]) == "MARKER";
    }
    if (!found)
        throw "Can not find the key word \"Marker\" in map file!";
    // The first call finishes the line that holds "Marker", the second passes over the line under
    // it.
    lr.next_line(line);
    lr.next_line(line);

    long rows = 0;
    // These are pointers into tok, so they hold only until the next line is split; the list is
    // emptied and filled again for every row.
    std::vector<const std::string*> values;
    while (lr.next_line(line)) {
        // Only a line starting with "--" ends the table. A blank line is not skipped: it counts as
        // a row without fields and fails the test for absent distances.
        if (begins(line, "--"))
            break;
        const long k = rows;
        const long r = rows + 1;
        const long n = StrFunc::split_string(line, tok);
        // This must come before any use of _dst[c][k], as each row of _dst has only the cells 0 to
        // M.
        if (k > M) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no()) << "distance row " << k
               << " lies beyond the largest marker number " << M << " of the map!";
            throw os.str();
        }
        // u is the number of fields the row must have: three leading ones plus a distance for each
        // chromosome whose cell is still marked positive. With two such chromosomes u is 5.
        long u = 3;
        for (long c = 0; c < _LG_num; ++c)
            if (_dst[c][k] > 0)
                ++u;
        if (n < u) {
            std::ostringstream os;
            os << (u - n) << " distance(s) absent in line " << (r + 1) << " in map file!";
            throw os.str();
        }
        values.clear();
        // With three chromosomes of which one has ended, u is 5 and a row of 6 fields lands here.
        // The distance is then found by its column, so a real distance written "0.0000" is still
        // accepted.
        if (n > u && n - 3 == _LG_num) {
            // A field for every chromosome: those that have ended hold the
            // placeholder "0.0000".
            for (long c = 0; c < _LG_num; ++c) {
                if (_dst[c][k] > 0) {
                    values.push_back(&tok[c + 3]);
                } else if (tok[c + 3] != "0.0000") {
                    std::ostringstream os;
                    os << "Too many distances specified in line " << (r + 1) << " in map file!";
                    throw os.str();
                }
            }
        } else if (n > u) {
            // Surplus fields are accepted when they are exactly the
            // placeholders "0.0000"; the distances are then the other fields.
            long zeros = 0;
            for (long i = 3; i < n; ++i)
                if (tok[i] == "0.0000")
                    ++zeros;
            // Example: 7 fields with u equal to 5 pass only if exactly two are "0.0000", as 7 - 2
            // = 5. The match is on the text, so "0.0" counts as a distance.
            if (n - zeros != u) {
                std::ostringstream os;
                os << "Too many distances specified in line " << (r + 1) << " in map file!";
                throw os.str();
            }
            for (long i = 3; i < n; ++i)
                if (tok[i] != "0.0000")
                    values.push_back(&tok[i]);
        } else {
            for (long i = 3; i < n; ++i)
                values.push_back(&tok[i]);
        }
        // Each branch above leaves exactly u - 3 entries in values, one for each positive cell in
        // chromosome order, so v cannot run past the end. The cell of a chromosome is tested
        // before its own distance overwrites the mark.
        std::size_t v = 0;
        for (long c = 0; c < _LG_num; ++c) {
            if (!(_dst[c][k] > 0))
                continue;
            const std::string& text = *values[v++];
            if (!data_text::is_number(text)) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the distance \"" << text << "\" of chromosome "
                   << (c + 1) << " in row " << k << " is not a number!";
                throw os.str();
            }
            // The conversion comes before the zero test below, so the 0.01 put in for a zero is
            // already in the converted unit.
            double d = data_text::leading_double(text) * _unit;
            if (d < 0) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the distance " << text << " of chromosome " << (c + 1)
                   << " in row " << k << " is negative!";
                throw os.str();
            }
            // Two neighbouring markers are kept a small distance apart. Row 0 is exempt, because
            // the first marker may lie right at the start of its chromosome.
            if (k >= 1 && CommFunc::FloatEqual(d, 0))
                d = 0.01;
            _dst[c][k] = d;
        }
        ++rows;
    }
    for (long c = 0; c < _LG_num; ++c) {
        // A chromosome with 5 markers needs rows 0 to 4; row 5, behind the last marker, may be
        // absent from the file.
        if (rows < _mk_num[c]) {
            std::ostringstream os;
            os << kind << " \"" << path << "\": the distance table ends after " << rows
               << " row(s), but chromosome " << (c + 1) << " has " << _mk_num[c] << " markers!";
            throw os.str();
        }
        // Whatever stands behind the last marker, a distance read or the 10.0 put in beforehand,
        // is replaced by the negative mark, so the positions from _mk_num[c] on hold -10.0 whether
        // or not the file had that row.
        _dst[c][_mk_num[c]] = -10.0;
    }

    // Marker names: chromosome number, marker number, name.
    bool names_begin = false, names_end = false;
    // The search goes on from the end of the distance table, so the names must follow it in the
    // file. The start keyword is accepted in any case, the end keywords below only as spelled.
    while (lr.next_line(line)) {
        if (begins(upper(line), "-B MARKERNAMES")) {
            names_begin = true;
            break;
        }
    }
    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    if (names_begin) {
        long read = 0;
        while (lr.next_line(line)) {
            if (begins(line, "-e MarkerNames") || begins(line, "-e MarkNames")) {
                names_end = true;
                break;
            }
            const long n = StrFunc::split_string(line, tok);
            if (n == 0)
                continue;
            if (n < 3) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no())
                   << "a marker name line needs the chromosome number, the marker number and the name!";
                throw os.str();
            }
            // leading_long alone is not enough, so is_integer must accept the whole word too. The
            // range test protects the index c - 1 used below.
            const long c = data_text::leading_long(tok[0]);
            if (!is_integer(tok[0]) || c < 1 || c > _LG_num) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the chromosome number \"" << tok[0]
                   << "\" of marker \"" << tok[2] << "\" is not between 1 and " << _LG_num << "!";
                throw os.str();
            }
            // Names are stored in the order of their lines; the marker number in tok[1] is not
            // used, so within a chromosome the lines must follow map order.
            _mk_name[c - 1].push_back(tok[2]);
            // One name more than "-i" allows is enough to stop: the counts add up to _ttl_mk_num,
            // so at least one chromosome now has too many names and the checks below will throw.
            if (++read > _ttl_mk_num)
                break;
        }
    }
    if (!names_begin)
        throw "Cannot find the marker names start keyword \"-b MarkerNames\" in map file!";
    for (long c = 0; c < _LG_num; ++c) {
        const long got = static_cast<long>(_mk_name[c].size());
        if (got < _mk_num[c]) {
            std::ostringstream os;
            os << "Less marker names in chromosome " << (c + 1) << "than the number defined before!";
            throw os.str();
        }
        if (got > _mk_num[c]) {
            std::ostringstream os;
            os << "More marker names in chromosome " << (c + 1) << "than the number defined before!";
            throw os.str();
        }
    }
    // This is tested after the counts, so a wrong number of names is reported before a missing end
    // keyword.
    if (!names_end)
        throw "Cannot find the marker names end keyword \"-e MarkerNames\" in map file!";

    // Chromosome names, optional.
    bool chr_begin = false;
    while (lr.next_line(line)) {
        if (chromosome_names_line(upper(line), 'B')) {
            chr_begin = true;
            break;
        }
    }
    if (!chr_begin) {
        for (long c = 0; c < _LG_num; ++c)
            _LG_name.push_back("Ch" + std::to_string(c + 1));
        // Both successful ways out of this function make this call after the map has been
        // replaced; another early return would need it as well.
        reset_prob_cache();
        return;
    }
    bool chr_end = false;
    while (lr.next_line(line)) {
        const std::string up = upper(line);
        if (chromosome_names_line(up, 'E')) {
            chr_end = true;
            break;
        }
        const long n = StrFunc::split_string(up, tok);
        if (n == 0)
            continue;
        if (n < 2) {
            std::ostringstream os;
            os << where(kind, path, lr.line_no())
               << "a chromosome name line needs the chromosome number and the name!";
            throw os.str();
        }
        // The order of the lines decides which chromosome gets the name; the number in tok[0] is
        // not compared with it.
        _LG_name.push_back(tok[1]);
    }
    const long got = static_cast<long>(_LG_name.size());
    if (got < _LG_num) {
        std::ostringstream os;
        os << (_LG_num - got) << " chromosome name(s) absent in data file!";
        throw os.str();
    }
    if (got > _LG_num)
        throw "Too many chromosome names specified in data file!";
    if (!chr_end)
        throw "Can not find the keyword \"-e ChromosomeNames\" in map file!";
    reset_prob_cache();
}

// =============================================================== data file

void data::read_data_file_Cart(const std::string& path)
{
    std::ifstream in = InputFile::Open(path, "data file");
    line_reader lr(in);
    const std::string kind = "QTL Cartographer data file";

    std::string line;
    std::vector<std::string> tok;
    bool have_n = false, have_p = false, have_cross = false, have_traits = false, names = false;
    // The map must have been read before the data: its marker counts are summed here to check
    // "-p", and later they size the genotype table and give the marker names for messages.
    long mk_sum = 0;
    for (long m : _mk_num)
        mk_sum += m;

    // Header: parameter lines up to the trait names ("-Names of the traits"
    // or "-Names of traits").
    while (lr.next_line(line)) {
        const std::string up = upper(line);
        // This test has to precede the one for "-N", which would also match "-NAMES OF" and try to
        // read "OF" as the sample size.
        if (begins(up, "-NAMES OF")) {
            names = true;
            break;
        }
        if (begins(up, "-N")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No number found after \"-n\" in data file!";
            // Genotypes and observations get the same number, since each individual has exactly
            // one record in this format.
            _gen_num = _obs_num = data_text::leading_long(tok[1]);
            if (_gen_num < 1)
                throw "Invalid genotype number in data file!";
            InputFile::CheckCount(_gen_num, path, kind, "\"-n\" gives a sample size of");
            have_n = true;
        } else if (begins(up, "-P")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No number found after \"-p\" in data file!";
            // The value after "-p" is one more than the number of markers: for a map of 12 markers
            // the file must give 13.
            const long v = data_text::leading_long(tok[1]) - 1;
            if (v < 1)
                throw "Invalid total marker number in data file!";
            if (v != mk_sum || _ttl_mk_num != mk_sum)
                throw "The total marker number are not the same in the map and data files!";
            have_p = true;
        } else if (begins(up, "-CROSS")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No population name found after \"-cross\" in data file!";
            _popu_name = cross_to_popu_name(tok[1]);
            have_cross = true;
        } else if (begins(up, "-TRAITS")) {
            if (StrFunc::split_string(up, tok) < 2)
                throw "No number found after \"-traits\" in data file!";
            _trait_num = data_text::leading_long(tok[1]);
            if (_trait_num < 1)
                throw "Invalid trait number in data file!";
            have_traits = true;
        }
    }

    // Trait names: "number name" lines up to "#From ..." or "-otraits k".
    long other = 0;
    _trait_name.clear();
    if (names) {
        while (lr.next_line(line)) {
            const long n = StrFunc::split_string(line, tok);
            if (n == 0)
                continue;
            if (begins(line, "#From"))
                break;
            if (tok[0] == "-otraits") {
                if (n < 2 || !is_integer(tok[1]) || data_text::leading_long(tok[1]) < 0) {
                    std::ostringstream os;
                    os << where(kind, path, lr.line_no())
                       << "\"-otraits\" must be followed by the number of other traits!";
                    throw os.str();
                }
                other = data_text::leading_long(tok[1]);
                break;
            }
            // A name line must have exactly two fields, so a trait name cannot contain blanks.
            if (n != 2)
                throw "There is something wrong after \"-Names of the traits\" in data file!";
            _trait_name.push_back(tok[1]);
        }
    }
    const long N = static_cast<long>(_trait_name.size());
    if (_trait_num > N) {
        std::ostringstream os;
        os << (_trait_num - N) << " trait name(s) absent in the data file!";
        throw os.str();
    }
    if (_trait_num < N)
        throw "Too many trait names specified in data file!";

    bool start = false;
    while (lr.next_line(line)) {
        if (begins(upper(line), "-S")) {
            start = true;
            break;
        }
    }
    if (!start)
        throw "Can not find the key word \"-s\" in data file!";
    // The missing keywords are reported here, before the tables below are sized from the values
    // those keywords give.
    if (!have_n)
        throw "Can not find the key word \"-n\" in data file!";
    if (!have_p)
        throw "Can not find the key word \"-p\" in data file!";
    if (!have_cross)
        throw "Can not find the key word \"-cross\" in data file!";
    if (!have_traits)
        throw "Can not find the key word \"-traits\" in data file!";

    // Nothing in the file sets these four members; this reader gives them fixed values.
    _has_env = false;
    _env_num = 1;
    _has_rep = false;
    _rep_num = 1;
    // The digits in this list are the characters that cart_code writes, so the two must be changed
    // together.
    make_mk_codon({"P1=1", "P2=2", "F1=3", "F1P1=4", "F1P2=5"});
    // The table is indexed by chromosome, individual and marker. Cells stay '\0' until the record
    // of their individual is complete.
    _mk_gen.assign(static_cast<std::size_t>(_LG_num), std::vector<std::vector<char>>());
    for (long lg = 0; lg < _LG_num; ++lg)
        _mk_gen[lg].assign(static_cast<std::size_t>(_gen_num),
                           std::vector<char>(static_cast<std::size_t>(_mk_num[lg]), '\0'));
    _gen_idx.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    _trait_data.assign(static_cast<std::size_t>(_trait_num), std::vector<std::string>());
    _miss_obs.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    _gen_name.assign(static_cast<std::size_t>(_gen_num), std::string());
    _obs_gen.clear();

    // Individual records: number, one ignored word, the marker codes in map
    // order, the traits, the other traits.
    const long T = _ttl_mk_num;
    // L is the number of fields in a record. With 12 markers, 2 traits and 1 other trait it is 17:
    // fields 1 and 2 are the number and the ignored word, 3 to 14 the markers, 15 and 16 the
    // traits, 17 the other trait.
    const long L = T + _trait_num + other + 2;
    std::vector<std::string> codes(static_cast<std::size_t>(T));
    std::vector<char> seen(static_cast<std::size_t>(_gen_num), 0);
    std::string w;
    // p is the number of the field about to be read, counted from 1; g is the index of the current
    // individual; records counts the completed records.
    long p = 1, g = 0, records = 0, record_line = 0;
    bool end = false;
    // g is captured by reference, so the name is that of the individual being read at the time of
    // the call.
    auto record_name = [&]() { return _gen_name[g]; };
    // Records are read word by word and recognised by counting fields, so one record may run over
    // several lines. "-e" is tested before the field number and ends the data even in the middle
    // of a record; the check on p after the loop catches that case.
    while (lr.next_word(w)) {
        if (w == "-e") {
            end = true;
            break;
        }
        if (p == 1) {
            const long v = data_text::leading_long(w);
            if (!is_integer(w) || v < 1 || v > _gen_num) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "the individual number \"" << w
                   << "\" that begins a record is not between 1 and " << _gen_num << "!";
                throw os.str();
            }
            // The individual number, not the position in the file, selects the row. For records in
            // the order 3, 1, 2, _obs_gen holds "3", "1", "2", while _gen_name is ordered by
            // number.
            g = v - 1;
            if (seen[g]) {
                std::ostringstream os;
                os << where(kind, path, lr.line_no()) << "individual " << v << " has a second record!";
                throw os.str();
            }
            seen[g] = 1;
            _gen_name[g] = w;
            _obs_gen.push_back(w);
            record_line = lr.line_no();
        } else if (p >= 3 && p <= T + 2) {
            codes[p - 3] = w;
        } else if (p > T + 2) {
            // With 12 markers, field 15 gives t = 0, the first trait. From _trait_num on, t
            // belongs to the other traits.
            const long t = p - T - 3;
            if (t < _trait_num) {
                if (w == ".") {
                    // records is not yet raised for this record, so it is the zero-based position
                    // in file order, the same position the value takes in _trait_data[t]. _gen_idx
                    // below stores g instead, the index by individual number.
                    _miss_obs[t].push_back(records);
                } else {
                    if (!data_text::is_number(w)) {
                        std::ostringstream os;
                        os << where(kind, path, lr.line_no()) << "the value \"" << w << "\" of trait \""
                           << _trait_name[t] << "\" of individual " << record_name()
                           << " is neither a number nor \".\" (missing)!";
                        throw os.str();
                    }
                    _gen_idx[t].push_back(g);
                }
                // The text is stored for missing values too, so _trait_data[t] has an entry for
                // every record, while _gen_idx[t] has one only for each observed value.
                _trait_data[t].push_back(w);
            }
            // Values of the other traits have no place in the object.
        }
        // The marker codes are translated only once the last field is in, so a record cut short
        // writes nothing to _mk_gen.
        if (p == L) {
            long m = 0;
            for (long lg = 0; lg < _LG_num; ++lg) {
                // m runs on across chromosomes while i starts again: with 5 and 7 markers,
                // codes[5] is the first marker of the second chromosome.
                for (long i = 0; i < _mk_num[lg]; ++i, ++m) {
                    char c;
                    if (!cart_code(codes[m], c)) {
                        std::ostringstream os;
                        os << "Invalid marker type at marker \"" << _mk_name[lg][i] << "\" of ind. " << _gen_name[g]
                           << " in data file!";
                        throw os.str();
                    }
                    _mk_gen[lg][g][i] = c;
                }
            }
            ++records;
            p = 1;
        } else {
            ++p;
        }
    }
    // A p other than 1 means that a record was begun but not finished, with p - 1 fields read.
    // This comes before the test for "-e" so that the message can name the individual and the line
    // where its record starts.
    if (p != 1) {
        std::ostringstream os;
        os << kind << " \"" << path << "\": the record of individual " << record_name() << " (line " << record_line
           << ") is cut short " << (end ? "by \"-e\"" : "by the end of the file") << " after " << (p - 1) << " of "
           << L << " fields!";
        throw os.str();
    }
    if (!end)
        throw "Can not find the key word \"-e\" in data file!";
    // There cannot be too many records, because numbers are limited to _gen_num and a second
    // record is refused. Past this check every individual has exactly one, and all rows of _mk_gen
    // are filled.
    if (records < _gen_num) {
        std::ostringstream os;
        os << kind << " \"" << path << "\": \"-n\" gives " << _gen_num << " individuals, but only " << records
           << " record(s) stand before \"-e\"!";
        throw os.str();
    }
    bool quit = false;
    while (lr.next_line(line)) {
        if (begins(upper(line), "-Q")) {
            quit = true;
            break;
        }
    }
    if (!quit)
        throw "Can not find the key word \"-e\" in data file!";
    // A trait for which every value is "." is refused, so past this point each trait has at least
    // one entry in _gen_idx.
    for (long t = 0; t < _trait_num; ++t) {
        if (_gen_idx[t].empty()) {
            std::ostringstream os;
            os << "The trait \"" << _trait_name[t] << "\" has no observation in data file \"" << path << "\"!";
            throw os.str();
        }
    }
    reset_prob_cache();
}
