// Readers of the program's own map and data files, the marker code table,
// the averaging of replicated records and the missing-observation index.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/InputFile.h"
#include "population/data_text.h"

namespace {

using data_text::upper;

// Reads the rest of the current line and cuts it into tokens with the
// standard separators (a carriage return ends a token as well).
long rest_of_line(std::istream& in, std::vector<std::string>& tokens)
{
    // The token list is emptied before the read, so at end of input the caller gets 0 together
    // with an empty list rather than the tokens of the previous keyword. Callers treat 0 as
    // "keyword without a value".
    std::string line;
    tokens.clear();
    if (!std::getline(in, line))
        return 0;
    return StrFunc::split_string(line, tokens);
}

// Records of the marker and trait blocks: text up to the next ";", newlines
// inside being separators; records without fields are skipped.  The first
// field is upper-cased in place.
bool next_record(std::istream& in, std::vector<std::string>& fields)
{
    std::string rec;
    // Text after the last ";" still comes back as a record at end of input. An end keyword with no
    // ";" behind it is recognised too, but its record then runs on to the next ";" in the file and
    // swallows what lies between.
    while (std::getline(in, rec, ';')) {
        fields.clear();
        if (StrFunc::split_string(rec, fields) > 0) {
            // This makes the keyword tests on the first field independent of case, but it also
            // changes data: a marker, genotype or environment label standing first in its record
            // is stored in upper case, while later fields keep their spelling.
            StrFunc::to_upper(fields[0]);
            return true;
        }
    }
    return false;
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

}  // namespace

// ================================================================ map file

void data::read_map_file_TSL(const std::string& path)
{
    std::ifstream in = InputFile::Open(path, "map file");

    std::string word;
    std::vector<std::string> tok;

    // First pass: the number of chromosomes.
    bool found = false;
    // The chromosome count has to be known before the other keywords are interpreted, because the
    // marker numbers are checked against it and may stand earlier in the header.
    while (in >> word) {
        if (upper(word) == "_CHROMOSOMES") {
            found = true;
            break;
        }
    }
    std::string line;
    // The read fails when the keyword is the very last text of the file. A keyword followed by an
    // empty line passes here and is caught by the token count below.
    if (!found || !std::getline(in, line))
        throw "Can not find the keyword \"_Chromosomes\" in map file!";
    if (StrFunc::split_string(line, tok) == 0)
        throw "No number found after \"_Chromosomes\" in map file";
    _LG_num = data_text::leading_long(tok[0]);
    if (_LG_num < 1)
        throw "Invalid chromosome number after \"_Chromosomes\" in map file!";

    // Second pass: the other header keywords, up to the map block.
    StrFunc::rewind_if(in);
    _LG_name.clear();
    _mk_num.clear();
    _dst.clear();
    bool have_unit = false, have_func = false, have_mk_num = false, begin = false;
    // Words are taken one at a time and unknown ones are skipped, so the header keywords may come
    // in varying order with free text between them. A known keyword consumes the rest of its line
    // as its value.
    while (in >> word) {
        const std::string key = upper(word);
        if (key == "*MAPBEGIN*") {
            begin = true;
            break;
        }
        if (key == "_DISTANCE" || key == "_DISTANCEUNIT") {
            std::string rest;
            std::getline(in, rest);
            // The whole value is upper-cased, so "cm" and "cM" are both accepted. The unit stored
            // from the file is therefore "CM" or "M", while the default set further down is
            // spelled "cM".
            StrFunc::to_upper(rest);
            tok.clear();
            if (StrFunc::split_string(rest, tok) == 0)
                throw "No distance unit found after \"_DistanceUnit\" in map file";
            // The factor turns file distances into centimorgans: with unit M, a distance of 0.25
            // is stored as 100 * 0.25 = 25.
            if (tok[0] == "CM")
                _unit = 1.0;
            else if (tok[0] == "M")
                _unit = 100.0;
            else
                throw "Incorrect distance unit in the map file!";
            _dst_unit = tok[0];
            have_unit = true;
        } else if (key == "_MAPFUNCTION") {
            if (rest_of_line(in, tok) == 0)
                throw "No map function found after \"_MapFunction\" in map file";
            const std::string f = upper(tok[0]);
            if (f == "H")
                g_map_function = 0;
            else if (f == "HW")
                g_map_function = 1;
            else if (f == "K")
                g_map_function = 2;
            else
                throw "Invalid map function after \"_MapFunction\" in map file!";
            _map_func = f;
            have_func = true;
        } else if (key == "_MARKERNUMBERS") {
            // One count per chromosome is required. With three chromosomes and the line "12 9", n
            // is 2 and the message reports 1 absent number.
            const long n = rest_of_line(in, tok);
            if (n < _LG_num) {
                std::ostringstream os;
                os << (_LG_num - n) << " marker number(s) absent after \"_MarkerNumbers\" in map file!";
                // Messages built with numbers or names are thrown as std::string, fixed ones as
                // const char*, so a handler for these readers has to catch both types.
                throw os.str();
            }
            if (n > _LG_num)
                throw "Too many marker number specified after \"_MarkerNumbers\" in map file!";
            // A repeated keyword replaces the earlier counts.
            _mk_num.clear();
            for (long i = 0; i < n; ++i) {
                const long m = data_text::leading_long(tok[i]);
                // Each chromosome must have at least two markers, which also guarantees that the
                // largest count computed later is at least 2.
                if (m < 2) {
                    std::ostringstream os;
                    os << "The " << (i + 1) << "th marker number after \"_MarkerNumbers\" is invalid in map file!";
                    throw os.str();
                }
                _mk_num.push_back(m);
            }
            have_mk_num = true;
        }
    }
    // Reading the keyword as the last word of the file sets the end-of-file state, so a map block
    // with nothing after its opening keyword is reported like a missing one.
    if (!begin || in.eof())
        throw "Can not find the key word \"*MAPBEGIN*\" in map file!";
    // This check must come before the search for the largest count, because max_element on an
    // empty list returns the end iterator, which may not be dereferenced.
    if (!have_mk_num)
        throw "Can not find the key word \"_MarkerNumbers\" in map file!";
    if (!have_unit) {
        _dst_unit = "cM";
        _unit = 1.0;
    }
    if (!have_func)
        _map_func = "H";

    const long max_mk = *std::max_element(_mk_num.begin(), _mk_num.end());
    // The rows grow line by line and are padded with -10 (no marker) once the
    // block is complete, so a marker count far beyond the file's content
    // costs no memory before it is reported.
    _dst.assign(static_cast<std::size_t>(_LG_num), std::vector<double>());

    bool heading = false, end = false;
    long k = 0;   // distance lines read
    // The first line read here is the remainder of the "*MapBegin*" line. It is normally empty and
    // falls through the blank-line test; other text in it would be taken as the line of chromosome
    // names.
    while (std::getline(in, line)) {
        const long n = StrFunc::split_string(line, tok);
        if (n == 0)
            continue;
        StrFunc::to_upper(tok[0]);
        if (tok[0] == "*MAPEND*") {
            end = true;
            break;
        }
        if (!heading) {
            // The heading consists of one label followed by the chromosome names, so three
            // chromosomes need four fields. The label itself is not stored.
            if (n < _LG_num + 1) {
                std::ostringstream os;
                os << (_LG_num + 1 - n) << " chromosome name(s) absent in map file!";
                throw os.str();
            }
            if (n > _LG_num + 1)
                throw "Too many chromosome names specified in map file!";
            _LG_name.assign(tok.begin() + 1, tok.end());
            heading = true;
            continue;
        }
        ++k;
        if (k > max_mk) {
            std::ostringstream os;
            os << "Too many distance lines in map file " << quoted(path) << ": line " << (k + 1)
               << " of the map block lies beyond the largest marker number " << max_mk << "!";
            throw os.str();
        }
        // A line holds its label plus one distance for each chromosome that has a kth marker. With
        // marker numbers 3, 5 and 4, line k = 4 needs 1 + 2 = 3 fields, because the first
        // chromosome has already ended.
        long expected = 1;
        for (long lg = 0; lg < _LG_num; ++lg)
            if (_mk_num[lg] >= k)
                ++expected;
        if (n < expected) {
            std::ostringstream os;
            os << (expected - n) << " distance(s) absent in line " << (k + 1) << " in map file!";
            throw os.str();
        }
        if (n > expected) {
            std::ostringstream os;
            os << "Too many distances specified in line " << (k + 1) << " in map file!";
            throw os.str();
        }
        // Ended chromosomes leave no placeholder in the line, so the field position advances only
        // for chromosomes that still have a marker. The test is the same as in the count above,
        // which keeps the position inside the token list.
        long field = 1;
        for (long lg = 0; lg < _LG_num; ++lg) {
            if (_mk_num[lg] < k)
                continue;
            const std::string& text = tok[field++];
            if (!data_text::has_leading_number(text)) {
                std::ostringstream os;
                os << "Invalid distance \"" << text << "\" of the " << k << "th marker in the "
                   << (lg + 1) << "th chromosome in line " << (k + 1) << " of the map block in map file "
                   << quoted(path) << "!";
                throw os.str();
            }
            double d = _unit * data_text::leading_double(text);
            // The limits apply after conversion to centimorgans, so 1.5 M passes as 150 and 2.5 M
            // fails as 250. The negated form also rejects a value that is not a number, since its
            // comparisons are false.
            if (!(d >= 0 && d <= 200)) {
                std::ostringstream os;
                os << "Invalid distance of the " << k << "th marker in the " << (lg + 1) << "th chromosome!";
                throw os.str();
            }
            // From the second marker on, a zero distance is replaced by a tiny positive one, so no
            // later marker is stored with distance 0. The first marker may keep 0.
            if (k >= 2 && CommFunc::FloatEqual(d, 0))
                d = 0.0001;
            _dst[lg].push_back(d);
        }
    }
    if (!end)
        throw "Can not find the key word \"*MapEnd*\"!";
    if (!heading) {
        std::ostringstream os;
        os << "The map block of map file " << quoted(path) << " has no line of chromosome names!";
        throw os.str();
    }
    // Together with the upper limit in the loop, this leaves k equal to the largest marker number,
    // so each row now holds exactly as many distances as its chromosome has markers.
    if (k < max_mk) {
        std::ostringstream os;
        os << "The map block of map file " << quoted(path) << " ends after " << k
           << " distance line(s), but the longest chromosome has " << max_mk << " markers!";
        throw os.str();
    }
    // With marker numbers 3 and 5, the first row gets two entries of -10 and the second none. The
    // filler lies outside the accepted range of 0 to 200 and cannot be confused with a distance.
    for (auto& row : _dst)
        row.resize(static_cast<std::size_t>(max_mk), -10.0);
    reset_prob_cache();
}

// =============================================================== data file

void data::make_mk_codon(const std::vector<std::string>& items)
{
    const long n = static_cast<long>(items.size());
    long size = 0;
    long required = 2;
    // The number of code slots follows from the population type and the number of items. Types 0
    // and 1 keep two or three slots as given, the others have at least three, and four or five
    // items give five slots throughout. Two items for a type such as 2 therefore make three slots.
    if (_popu_type == 0 || _popu_type == 1) {
        size = (n <= 3) ? n : 5;
    } else if (_popu_type == 5 || _popu_type == 6 || _popu_type == 9) {
        required = 3;
        size = (n <= 3) ? 3 : 5;
    } else {
        size = (n <= 3) ? 3 : 5;
    }
    // The caller has already refused fewer than two items, so on that path this only stops types
    // 5, 6 and 9 when two items are given.
    if (n < required) {
        std::ostringstream os;
        os << (required - n) << " marker code type is absent. Please check it!" << '\n';
        throw os.str();
    }
    // A slot whose marker type is not named by an item keeps the zero character.
    _mk_codon.assign(static_cast<std::size_t>(size), '\0');
    for (const std::string& item : items) {
        // An item has the form name=character. The name ends at the first "=" and must equal an
        // entry of _mk_type exactly, including case. Without "=" the whole item is the name, and
        // the missing character is reported below once the name matches.
        const std::string name = item.substr(0, item.find('='));
        for (long k = 0; k < 5; ++k) {
            if (name != _mk_type[k])
                continue;
            // The code is the single character after the last "=", and anything behind it is
            // ignored. An item ending in "=" has no code, so "=" itself cannot serve as one.
            const std::size_t eq = item.rfind('=');
            if (eq == std::string::npos || eq + 1 >= item.size()) {
                std::ostringstream os;
                os << "The marker code item \"" << item
                   << "\" after \"_MarkerCode\" gives no code character!";
                throw os.str();
            }
            // This keeps the assignment below inside the code table. With two items for population
            // type 0 there are two slots, and an item naming the third type ends here.
            if (k >= size) {
                std::ostringstream os;
                os << "The marker code item \"" << item
                   << "\" after \"_MarkerCode\" names a marker type beyond the " << size
                   << " types of this population (";
                for (long j = 0; j < size; ++j)
                    os << (j ? ", " : "") << _mk_type[j];
                os << ")!";
                throw os.str();
            }
            // When a type is named twice, the later item wins.
            _mk_codon[k] = item[eq + 1];
        }
    }
}

// The map must be loaded and the population type set before this call: the marker total is
// compared with the map's counts, the marker block is divided by the map's groups, and the code
// table depends on the type. The header comes first because its counts and flags determine how
// both blocks are checked.
void data::read_data_file_TSL(const std::string& path)
{
    std::ifstream in = InputFile::Open(path, "data file");

    bool has_popu = false, has_pat = false, has_mat = false, has_het = false, has_gen = false,
         has_obs = false, has_ttl = false, has_trait = false, has_code = false,
         has_env_key = false, has_rep_key = false, begin = false;
    std::string word;
    std::vector<std::string> tok;

    // Any answer other than "yes", in any case, counts as no; only an absent answer is an error.
    auto yes_no = [&](const char* missing) {
        if (rest_of_line(in, tok) == 0)
            throw missing;
        return upper(tok[0]) == "YES";
    };
    auto count = [&](const char* missing, const char* invalid) {
        if (rest_of_line(in, tok) == 0)
            throw missing;
        const long v = data_text::leading_long(tok[0]);
        if (v < 1)
            throw invalid;
        return v;
    };

    while (in >> word) {
        const std::string key = upper(word);
        if (key == "*MARKERBEGIN*") {
            begin = true;
            break;
        }
        if (key == "_POPULATION") {
            if (rest_of_line(in, tok) == 0)
                throw "No population name found after \"_Population\" in data file!";
            _popu_name = tok[0];
            has_popu = true;
        } else if (key == "_PATERNALEFFECTS") {
            _paternal = yes_no("No information found after \"_PaternalEffects\" in data file!");
            has_pat = true;
        } else if (key == "_MATERNALEFFECTS") {
            _maternal = yes_no("No information found after \"_MaternalEffects\" in data file!");
            has_mat = true;
        } else if (key == "_HETEROSISQTL") {
            _het_QTL = yes_no("No information found after \"_HeterosisQTL\" in data file!");
            has_het = true;
        } else if (key == "_GENOTYPES") {
            _gen_num = count("No number found after \"_Genotypes\" in data file!",
                             "Invalid genotype number in data file!");
            has_gen = true;
        } else if (key == "_OBSERVATIONS") {
            _obs_num = count("No number found after \"_Observations\" in data file!",
                             "Invalid observation number in data file!");
            has_obs = true;
        } else if (key == "_TOTALMARKER") {
            _ttl_mk_num = count("No number found after \"_TotalMarker\" in data file!",
                                "Invalid total marker number in data file!");
            // The total must equal the sum of the map's marker numbers, for example 12 + 9 = 21.
            // The marker block relies on this when it walks through the names chromosome by
            // chromosome.
            long sum = 0;
            for (long m : _mk_num)
                sum += m;
            if (_ttl_mk_num != sum)
                throw "The total marker number are not the same in the map and data files!";
            has_ttl = true;
        } else if (key == "_TRAITNUMBER") {
            _trait_num = count("No number found after \"_TraitNumber\" in data file!",
                               "Invalid trait number in data file!");
            has_trait = true;
        } else if (key == "_MARKERCODE") {
            const long n = rest_of_line(in, tok);
            if (n > 5)
                throw "Too many marker codes specified in data file!";
            if (n < 2)
                throw "Too few marker codes specified in data file!";
            make_mk_codon(tok);
            has_code = true;
        } else if (key == "_ENVIRONMENTS") {
            _has_env = yes_no("No information found after \"_Environments\" in data file!");
            has_env_key = true;
        } else if (key == "_REPLICATIONS") {
            _has_rep = yes_no("No information found after \"_Replications\" in data file!");
            has_rep_key = true;
        }
    }
    if (!begin || in.eof())
        throw "Can not find the key word \"*MarkerBegin*\" in data file!";
    if (!has_popu)
        throw "Can not find the key word \"_Population\" in data file!";
    // These three switches are optional and are set to false explicitly, so a setting from an
    // earlier file does not carry over. The keywords checked with a throw are mandatory.
    if (!has_pat)
        _paternal = false;
    if (!has_mat)
        _maternal = false;
    if (!has_het)
        _het_QTL = false;
    if (!has_gen)
        throw "Can not find the key word \"_Genotypes\" in data file!";
    if (!has_obs)
        throw "Can not find the key word \"_Observations\" in data file!";
    if (!has_ttl)
        throw "Can not find the key word \"_TotalMarker\" in data file!";
    if (!has_trait)
        throw "Can not find the key word \"_TraitNumber\" in data file!";
    if (!has_code)
        throw "Can not find the key word \"_MarkerCode\" in data file!";
    if (!has_env_key)
        throw "Can not find the key word \"_Environments\" in data file!";
    if (!has_rep_key)
        throw "Can not find the key word \"_Replications\" in data file!";

    // The declared setting is saved because averaging switches _has_rep off, and the replication
    // check further down still needs to know what the file said.
    const bool rep_declared = _has_rep;
    read_TSL_marker_block(in, path);
    read_TSL_trait_block(in, path);

    // Averaging must come before the index is built. It changes the number and the order of the
    // observations, and the index stores record numbers that would no longer fit.
    if (_has_rep)
        AverageRepData();
    RemoveMissObs();
    // Averaging leaves the level lists alone, so _rep_num still reports the replications found in
    // the file. An absent column gives an empty list, which counts as one level.
    _env_num = static_cast<long>(_env_level.size());
    _rep_num = static_cast<long>(_rep_level.size());
    if (_env_num == 0)
        _env_num = 1;
    if (_rep_num == 0)
        _rep_num = 1;
    if (_has_env && _env_num == 1)
        throw "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!";
    if (rep_declared && _rep_num == 1)
        throw "Your data actually have no replication, please set \"_Replications\" to \"no\"!";
    // A trait whose records are all missing has no entry in the index and is refused, even if the
    // other traits have data.
    for (long t = 0; t < _trait_num; ++t) {
        if (_gen_idx[t].empty()) {
            std::ostringstream os;
            os << "The trait \"" << _trait_name[t] << "\" has no observation in data file "
               << quoted(path) << "!";
            throw os.str();
        }
    }
    reset_prob_cache();
}

void data::read_TSL_marker_block(std::istream& in, const std::string& path)
{
    std::vector<std::string> f;
    // Reading continues directly behind "*MarkerBegin*", so the first record is the heading of the
    // block.
    if (!next_record(in, f))
        throw "Can not find the key word \"*MarkerEnd*\" in data file!";

    // The first field of the heading selects the layout: with "#MK", in any case, records are
    // markers and columns are genotypes; otherwise records are genotypes and columns are markers.
    // Both fill the same local lists, and the difference is resolved only when the codes are
    // distributed.
    const bool marker_major = f[0] == "#MK";
    std::vector<std::string> names;   // marker names in map order
    std::vector<std::string> rows;    // codes: per marker (marker-major) or per genotype
    _gen_name.clear();
    std::unordered_map<std::string, long> seen;   // upper-cased genotype names

    // Names differing only in case count as duplicates, since trait records are later matched to
    // genotypes without regard to case and "a1" and "A1" could not be told apart. Record number 0
    // stands for a name from the heading, for which no data line is reported.
    auto check_duplicate = [&](const std::string& name, long record) {
        if (!seen.emplace(upper(name), record).second) {
            std::ostringstream os;
            os << "The genotype name \"" << name << "\" is given twice in the marker block of data file "
               << quoted(path);
            if (record > 0)
                os << " (marker data line " << record << ")";
            os << "!";
            throw os.str();
        }
    };

    long n = static_cast<long>(f.size());
    if (marker_major) {
        if (n < _gen_num + 1) {
            std::ostringstream os;
            os << (_gen_num + 1 - n) << " indiviudal name(s) absent in data file!";
            throw os.str();
        }
        if (n > _gen_num + 1) {
            std::ostringstream os;
            os << "Too many individual names specified in data file!";
            throw os.str();
        }
        // Field 0 is the layout label, so the genotype names start at 1.
        for (long i = 1; i < n; ++i) {
            check_duplicate(f[i], 0);
            _gen_name.push_back(f[i]);
        }
    } else {
        if (n < _ttl_mk_num + 1) {
            std::ostringstream os;
            os << (_ttl_mk_num + 1 - n) << " marker name(s) absent in data file!";
            throw os.str();
        }
        if (n > _ttl_mk_num + 1) {
            std::ostringstream os;
            os << "Too many marker names specified in data file!";
            throw os.str();
        }
        names.assign(f.begin() + 1, f.end());
    }

    long j = 0;
    bool end = false;
    while (next_record(in, f)) {
        if (f[0] == "*MARKEREND*") {
            end = true;
            break;
        }
        ++j;
        n = static_cast<long>(f.size());
        const std::string& name = f[0];
        std::string codes;
        if (marker_major) {
            if (j > _ttl_mk_num)
                throw "Too many marker data lines specified in data file!";
            if (n < _gen_num + 1) {
                std::ostringstream os;
                os << (_gen_num + 1 - n) << " marker data point(s) of marker \"" << name
                   << "\" absent in data file!";
                throw os.str();
            }
            if (n > _gen_num + 1) {
                std::ostringstream os;
                os << "Too many marker data points of marker \"" << name << "\" absent in data file!";
                throw os.str();
            }
            names.push_back(name);
        } else {
            check_duplicate(name, j);
            _gen_name.push_back(name);
            if (j > _gen_num)
                throw "Too many marker genotype data lines specified in data file!";
            if (n < _ttl_mk_num + 1) {
                std::ostringstream os;
                os << (_ttl_mk_num + 1 - n) << " marker data of the " << j << "th ind. absent in data file!";
                throw os.str();
            }
            if (n > _ttl_mk_num + 1) {
                std::ostringstream os;
                os << "Too many marker data of ind. " << name << " specified in data file!";
                throw os.str();
            }
        }
        // Only the first character of each field is kept as the code, so "AB" is stored as "A".
        // Field 0 is the record's name and is left out, giving n - 1 codes.
        codes.reserve(static_cast<std::size_t>(n - 1));
        for (long i = 1; i < n; ++i)
            codes.push_back(f[i][0]);
        rows.push_back(std::move(codes));
    }
    // Surplus records were refused in the loop and missing ones are refused here, so past these
    // checks the rows form a complete table of markers by genotypes.
    if (!end)
        throw "Can not find the key word \"*MarkerEnd*\" in data file!";
    if (marker_major && j < _ttl_mk_num) {
        std::ostringstream os;
        os << (_ttl_mk_num - j) << " line(s) marker data absent in data file!";
        throw os.str();
    }
    if (!marker_major && j < _gen_num) {
        std::ostringstream os;
        os << (_gen_num - j) << " line(s) of marker data absent in data file!";
        throw os.str();
    }

    // Distribute names and codes over the groups in map order.
    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    _mk_gen.assign(static_cast<std::size_t>(_LG_num),
                   std::vector<std::vector<char>>(static_cast<std::size_t>(_gen_num)));
    // The marker position m runs on across the groups. With marker numbers 3 and 4, the second
    // group starts at names[3], so the data file must list its markers in the order of the map.
    long m = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        for (long i = 0; i < _mk_num[lg]; ++i, ++m) {
            _mk_name[lg].push_back(names[m]);
            for (long g = 0; g < _gen_num; ++g) {
                // The two indices swap with the layout, so the result is stored by group, genotype
                // and marker in either case.
                const char c = marker_major ? rows[m][g] : rows[g][m];
                // A "." is accepted in addition to the declared codes. The comparison respects
                // case, so a code declared as "A" does not cover "a".
                const bool known = c == '.' || std::find(_mk_codon.begin(), _mk_codon.end(), c) != _mk_codon.end();
                if (!known) {
                    std::ostringstream os;
                    os << "Invalid genotype type of marker \"" << names[m] << "\" from ind. " << _gen_name[g]
                       << " in data file!";
                    throw os.str();
                }
                _mk_gen[lg][g].push_back(c);
            }
        }
    }
}

void data::read_TSL_trait_block(std::istream& in, const std::string& path)
{
    // The search starts again from the top because the record that closed the marker block extends
    // to the next ";" and may already have consumed the opening keyword of the trait block.
    StrFunc::rewind_if(in);
    if (!StrFunc::goto_str(in, "*TraitBegin*"))
        throw "Can not find the key word \"*TraitBegin*\" in data file!";

    // The columns are environment, replication, genotype and then the traits, the first two only
    // if declared. Two traits with both give F = 5 and lead = 3, and with neither F = 3 and lead =
    // 1.
    const long F = _trait_num + 1 + (_has_env ? 1 : 0) + (_has_rep ? 1 : 0);
    const long lead = F - _trait_num;   // label columns before the values
    std::vector<std::string> f;
    _trait_name.clear();
    _trait_data.clear();
    _obs_env.clear();
    _obs_rep.clear();
    _obs_gen.clear();
    _env_level.clear();
    _rep_level.clear();

    bool heading = false, end = false;
    long j = 0;
    while (next_record(in, f)) {
        if (f[0] == "*TRAITEND*") {
            end = true;
            break;
        }
        const long n = static_cast<long>(f.size());
        if (!heading) {
            if (n < F) {
                std::ostringstream os;
                os << (F - n) << " trait name(s) absent in the data file!";
                throw os.str();
            }
            if (n > F)
                throw "Too many trait names specified in data file!";
            // The headings of the label columns are dropped. As at least one label column precedes
            // the traits, trait names are never the upper-cased first field.
            _trait_name.assign(f.begin() + lead, f.end());
            _trait_data.assign(static_cast<std::size_t>(_trait_num), std::vector<std::string>());
            heading = true;
            continue;
        }
        ++j;
        if (j > _obs_num)
            throw "Too many trait data lines specified in data file!";
        if (n < F) {
            std::ostringstream os;
            os << (F - n) << " trait data absent in line " << j << " in data file!";
            throw os.str();
        }
        if (n > F) {
            std::ostringstream os;
            os << "Too many trait data specified in line " << j << " in data file!";
            throw os.str();
        }
        long idx = 0;
        // Labels joined into the averaging key "genotype@environment" must
        // not hold the "@" themselves.
        auto check_at = [&](const std::string& label, const char* what) {
            // The ban is limited to files with both columns, because only then is a joined key
            // split again. Genotype "A@1" in environment "E" would give three parts instead of
            // two.
            if (_has_env && _has_rep && label.find('@') != std::string::npos) {
                std::ostringstream os;
                os << "The " << what << " \"" << label << "\" in trait data line " << j << " of data file "
                   << quoted(path) << " contains \"@\", which is not allowed when environments and "
                   << "replications are given!";
                throw os.str();
            }
        };
        if (_has_env) {
            const std::string& e = f[idx++];
            check_at(e, "environment label");
            _obs_env.push_back(e);
            // Levels are collected in order of first appearance, each one once, and their number
            // later becomes the environment count.
            if (std::find(_env_level.begin(), _env_level.end(), e) == _env_level.end())
                _env_level.push_back(e);
        }
        if (_has_rep) {
            const std::string& r = f[idx++];
            _obs_rep.push_back(r);
            if (std::find(_rep_level.begin(), _rep_level.end(), r) == _rep_level.end())
                _rep_level.push_back(r);
        }
        check_at(f[idx], "genotype name");
        _obs_gen.push_back(f[idx++]);
        for (long t = 0; t < _trait_num; ++t, ++idx) {
            const std::string& v = f[idx];
            // Values are checked here but kept as text, so "." remains distinguishable from every
            // number until the data are used.
            if (v != "." && !data_text::is_number(v)) {
                std::ostringstream os;
                os << "Invalid value \"" << v << "\" of trait \"" << _trait_name[t] << "\" in trait data line "
                   << j << " of data file " << quoted(path) << ": a number or \".\" (missing) is expected!";
                throw os.str();
            }
            _trait_data[t].push_back(v);
        }
    }
    if (!end)
        throw "Can not find the key word \"*TraitEnd*\" in data file!";
    if (j < _obs_num) {
        std::ostringstream os;
        os << (_obs_num - j) << " trait data line(s) absent in data file!";
        throw os.str();
    }
    if (!heading)
        _trait_data.assign(static_cast<std::size_t>(_trait_num), std::vector<std::string>());
}

// ==================================================== replications, index

void data::AverageRepData()
{
    struct group {
        std::vector<long> records;
    };
    // Keys in ascending byte order of their text.
    std::map<std::string, group> groups;
    // Records with the same genotype, and the same environment if there is one, are gathered under
    // one key. The averaged records follow the key order and not the file order, so "A10" comes
    // before "A2".
    for (long r = 0; r < _obs_num; ++r) {
        std::string key = _obs_gen[r];
        if (_has_env)
            key += "@" + _obs_env[r];
        groups[key].records.push_back(r);
    }

    const long K = static_cast<long>(groups.size());
    std::vector<std::vector<std::string>> values(static_cast<std::size_t>(_trait_num));
    std::vector<std::string> gen, env;
    gen.reserve(K);
    for (const auto& kv : groups) {
        for (long t = 0; t < _trait_num; ++t) {
            // The mean covers only the values present: 4, "." and 5 give 9 / 2 = 4.5. If all
            // replicates are missing, the result stays ".".
            double sum = 0.0;
            long n = 0;
            for (long r : kv.second.records) {
                const std::string& v = _trait_data[t][r];
                if (v == ".")
                    continue;
                sum += data_text::leading_double(v);
                ++n;
            }
            if (n == 0) {
                values[t].push_back(".");
            } else {
                // The shortest text that reads back as the same double.
                char buf[64];
                const double mean = sum / static_cast<double>(n);
                const auto res = std::to_chars(buf, buf + sizeof buf, mean);
                values[t].emplace_back(buf, res.ptr);
            }
        }
        if (_has_env) {
            std::vector<std::string> parts;
            // The key is taken apart again to recover both labels. This works because the trait
            // reader has kept "@" out of them.
            if (StrFunc::split_string(kv.first, parts, "@") != 2)
                throw "Tag error! data::AverageRepData";
            gen.push_back(parts[0]);
            env.push_back(parts[1]);
        } else {
            gen.push_back(kv.first);
        }
    }
    // The record count and the per-record lists are replaced together, since they share one record
    // numbering. The new lists were built completely from the old ones first.
    _trait_data.swap(values);
    _obs_num = K;
    _obs_gen.swap(gen);
    if (_has_env)
        _obs_env.swap(env);
    // The records no longer belong to single replications, so the flag and the labels go.
    _has_rep = false;
    _obs_rep.clear();
}

// No record is deleted here. For each trait, the records are split into the genotype positions of
// those with a value and the record numbers of those without. Values "4.5", "." and "3" for
// genotypes 0, 1 and 2 give _gen_idx = {0, 2} and _miss_obs = {1}.
void data::RemoveMissObs()
{
    _gen_idx.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    _miss_obs.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    // Genotype names without regard to case, first occurrence.
    std::unordered_map<std::string, long> index;
    for (long g = 0; g < static_cast<long>(_gen_name.size()); ++g)
        index.emplace(upper(_gen_name[g]), g);
    for (long r = 0; r < _obs_num; ++r) {
        const auto it = index.find(upper(_obs_gen[r]));
        // Each observed genotype must occur in the marker block. The reverse is not required, so a
        // genotype without trait records is accepted.
        if (it == index.end()) {
            std::ostringstream os;
            os << "No predefined ind. " << _obs_gen[r] << " in data file!";
            throw os.str();
        }
        // Both lists grow in record order, and for each trait their lengths add up to _obs_num.
        // Walking the records and skipping those in _miss_obs therefore pairs each value with its
        // entry in _gen_idx.
        for (long t = 0; t < _trait_num; ++t) {
            if (_trait_data[t][r] == ".")
                _miss_obs[t].push_back(r);
            else
                _gen_idx[t].push_back(it->second);
        }
    }
}
