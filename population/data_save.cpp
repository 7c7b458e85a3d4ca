// Writers of the population object's map and data files, in the program's own
// formats and in the QTL Cartographer layout.  Each writer checks first that
// the object can be written so that the matching reader reads it back as the
// same population; a refusal leaves no file behind.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <unordered_map>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/data_Silkworm_F2.h"
#include "population/data_Silkworm_FB4.h"
#include "population/data_text.h"

namespace {

using data_text::upper;

// Local date and time as "Www Mmm dd hh:mm:ss yyyy".
std::string date_text()
{
    // Fixed English names keep the text the same in whatever locale the program runs.
    static const char* const kDay[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so no static buffer is shared between threads.
    localtime_r(&now, &tm);
    std::ostringstream os;
    // setw holds for one item and is repeated, while setfill stays until it is changed. The day is
    // therefore padded with a blank and the time with zeros: day 5 at 9:03:07 gives " 5 09:03:07".
    os << kDay[tm.tm_wday] << ' ' << kMonth[tm.tm_mon] << ' ' << std::setw(2) << tm.tm_mday << ' ' << std::setfill('0')
       << std::setw(2) << tm.tm_hour << ':' << std::setw(2) << tm.tm_min << ':' << std::setw(2) << tm.tm_sec
       << std::setfill(' ') << ' ' << std::setw(4) << (tm.tm_year + 1900);
    return os.str();
}

// Both QTL Cartographer writers put these four comment lines at the top of their file, before any
// option line.
void cart_opening(std::ostream& out)
{
    out << "#      File format for QTL Cartographer V1.12c\n";
    out << "#      " << date_text() << "\n";
    out << "#\n#\n";
}

// k copies of unit make up s exactly (k >= 1).
bool repeats_of(const std::string& s, const std::string& unit, long& k)
{
    // The length test comes first, so the loop compares whole units and does not meet a partial
    // one at the end. "B1B1" with unit "B1" gives k = 2, while "F2" with unit "F" fails at the
    // second character. k is left as it was when the result is false.
    if (s.empty() || s.size() % unit.size() != 0)
        return false;
    for (std::size_t i = 0; i < s.size(); i += unit.size())
        if (s.compare(i, unit.size(), unit) != 0)
            return false;
    k = static_cast<long>(s.size() / unit.size());
    return true;
}

// The cross word of a population name; the reader of the format must turn it
// back into the same population.
std::string cart_cross(const std::string& popu_name)
{
    // The fixed names are tested before the repeated ones, so a plain "B1" or "B2" is answered
    // here and the repeat form below sees two or more copies of them. Case does not matter,
    // because the comparison is made on the upper-case copy.
    const std::string name = upper(popu_name);
    if (name == "DH")
        return "ri0";
    if (name == "RI" || name == "RIL")
        return "ri1";
    if (name == "F2" || name == "IF2DH" || name == "PF2DH")
        return "SF2";
    if (name == "B1" || name == "BC1" || name == "BC")
        return "B1";
    if (name == "B2" || name == "BC2")
        return "B2";
    long k = 0;
    // The tests stop at the first one that succeeds, so k holds the count of the unit that
    // matched.
    if (repeats_of(name, "F", k) || repeats_of(name, "B1", k) || repeats_of(name, "B2", k)) {
        const bool selfing = name[0] == 'F';
        // k selfings after the F1 give the F_(k+1) generation, "SF" k+1; a
        // single selfing would read back as the F2 type.
        if (selfing) ++k;
        // "FF" gives k = 3 and the word "SF3", and "B1B1" gives "B12". A lone "F" becomes k = 2
        // and is refused, as is a count that needs two digits: nine F's make k = 10, so eight F's,
        // written "SF9", are the longest selfing name accepted.
        if (k >= 10 || (selfing && k == 2)) {
            std::ostringstream os;
            os << "The population type \"" << popu_name << "\" can not be written in the QTL Cartographer "
               << "format: its cross word " << (selfing ? "SF" : name.substr(0, 2)) << k << " would not be read "
               << "back as the same population!";
            // Messages built here are thrown as std::string, but fixed ones, as at the end of this
            // function, as const char*. A caller has to catch both types.
            throw os.str();
        }
        return (selfing ? std::string("SF") : name.substr(0, 2)) + std::to_string(k);
    }
    throw "Invalid population type for saving format of Cart!";
}

// Code text of a marker code in the QTL Cartographer data file.
const char* cart_code_text(const std::vector<char>& codon, char c)
{
    // The position of a code in the codon list decides its number, so the order of that list
    // matters. The length is tested before each access because the list may hold fewer than five
    // codes, and a code that is not found becomes -1. The texts are four characters wide, which
    // keeps the columns aligned and the numbers apart.
    const std::size_t n = codon.size();
    if (n > 0 && c == codon[0])
        return "   2";
    if (n > 1 && c == codon[1])
        return "   0";
    if (n > 2 && c == codon[2])
        return "   1";
    if (n > 3 && c == codon[3])
        return "  12";
    if (n > 4 && c == codon[4])
        return "  10";
    return "  -1";
}

// Last step of the four writers. Stream errors are sticky, so this one test also reports a failure
// of any earlier output to the same file.
void check_written(std::ofstream& out, const char* what, const std::string& path)
{
    // Buffered text may reach the disk only on closing, so a full disk can show itself just here;
    // the state has to be tested after close, not before.
    out.close();
    if (!out) {
        std::ostringstream os;
        os << "Writing the " << what << " \"" << path << "\" failed!";
        throw os.str();
    }
}

}  // namespace

// Writes the map and then the data in one format: 0 is the program's own, 1 is QTL Cartographer.
// The map writer reports trouble by throwing, in which case the data writer is not started. Any
// other format number writes nothing and raises no error.
void data::Save(long format, const std::string& map, const std::string& data_file)
{
    if (format == 0) {
        save_map_file_TSL(map);
        save_data_file_TSL(data_file);
    } else if (format == 1) {
        save_map_file_Cart(map);
        save_data_file_Cart(data_file);
    }
}

// =================================================== own map and data files

void data::save_map_file_TSL(const std::string& path)
{
    // The loops below index these lists by chromosome, so their lengths must agree with _LG_num.
    // The check stands before the file is opened, because opening truncates a file that already
    // exists under this name.
    if (_LG_num < 1 || static_cast<long>(_mk_num.size()) != _LG_num ||
        static_cast<long>(_dst.size()) != _LG_num || static_cast<long>(_LG_name.size()) != _LG_num) {
        std::ostringstream os;
        os << "There is no map to write to the map file \"" << path << "\"!";
        throw os.str();
    }
    // M becomes the marker count of the longest chromosome, which is the number of rows in the map
    // table.
    long M = 0;
    for (long c = 0; c < _LG_num; ++c) {
        M = std::max(M, _mk_num[c]);
        for (long i = 0; i < _mk_num[c]; ++i) {
            // The limit is tested on the stored distance, which is in cM whatever unit the file
            // will use; the division by _unit comes later, on output.
            if (_dst[c][i] > 200) {
                std::ostringstream os;
                os << "The map can not be written to the map file \"" << path << "\": the distance "
                   << _dst[c][i] << " cM of marker " << (i + 1) << " of chromosome " << (c + 1)
                   << " exceeds the 200 cM that the map file allows!";
                throw os.str();
            }
        }
    }

    // From here on the old content of the file is gone, so new checks that can refuse the map
    // belong above this line.
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out)
        throw "Can not open the file to save map information!";
    out << "#\tFile format for Tessellan 2.0\n\n";
    // An empty map function is written as H, and the QTL Cartographer writer treats an empty one
    // like H too.
    out << "_MapFunction\t" << (_map_func.empty() ? std::string("H") : _map_func) << "\n";
    // _unit is the number of cM in one unit of the file: 1 for cM, 100 for M. With _unit = 100 a
    // stored distance of 25 is written as 0.25 below.
    if (CommFunc::FloatEqual(_unit, 1.0))
        out << "_DistanceUnit\tcM\n";
    else if (CommFunc::FloatEqual(_unit, 100.0))
        out << "_DistanceUnit\tM\n";
    out << "_Chromosomes\t" << _LG_num << "\n";
    out << "_MarkerNumbers\t";
    for (long m : _mk_num)
        out << m << "\t";
    out << "\n\n";
    out << "*MapBegin*\n";
    out << "Marker#\t";
    for (const std::string& name : _LG_name)
        out << name << "\t";
    out << "\n";
    // Without std::fixed the precision counts significant digits, not decimals.
    out << std::setprecision(static_cast<int>(g_precision));
    // The table is written across the chromosomes: row k holds marker k of all of them. With 3 and
    // 5 markers there are 5 rows, and the first column is blank in rows 4 and 5.
    for (long k = 1; k <= M; ++k) {
        out << k << "\t";
        for (long c = 0; c < _LG_num; ++c) {
            const std::size_t at = static_cast<std::size_t>(k - 1);
            // A chromosome that has run out of markers, or a negative distance, leaves a blank
            // cell. The tab after it is still written, so later chromosomes stay in their columns.
            if (at < _dst[c].size() && _dst[c][at] >= 0)
                out << _dst[c][at] / _unit;
            else
                out << " ";
            out << "\t";
        }
        out << "\n";
    }
    out << "*MapEnd*\n";
    check_written(out, "map file", path);
}

void data::save_data_file_TSL(const std::string& path)
{
    // The crosses between inbred lines are written as their parental lines,
    // from which the reader forms the crosses again; every other population
    // as the genotypes it holds.
    const bool parents = _parent_num > 0;
    const long G = parents ? _parent_num : _gen_num;
    const std::vector<std::string>& names = parents ? _parent_name : _gen_name;
    const std::vector<std::vector<std::vector<char>>>& codes = parents ? _parent_mk_gen : _mk_gen;
    // G, names and codes were chosen together above, so this one test covers both the parental and
    // the genotype form. There may be more names than G, but the marker codes need exactly one
    // group per chromosome.
    if (G < 1 || static_cast<long>(names.size()) < G || static_cast<long>(codes.size()) != _LG_num ||
        _obs_num < 1 || _trait_num < 1) {
        std::ostringstream os;
        os << "There are no population data to write to the data file \"" << path << "\"!";
        throw os.str();
    }
    // Whether the organism line is written depends on the run-time class of the object, not on a
    // field. A further silkworm class has to be added here to get that line.
    const bool silkworm =
        dynamic_cast<const data_Silkworm_F2*>(this) != nullptr || dynamic_cast<const data_Silkworm_FB4*>(this) != nullptr;

    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out)
        throw "Can not open a file to save data!";
    out << "#\tFile format for Tessellan 2.0\n\n";
    if (silkworm)
        out << "_Organism\tsilkworm\n";
    out << "_Population\t" << _popu_name << "\n";
    out << "_Genotypes\t" << G << "\n";
    out << "_Observations\t" << _obs_num << "\n";
    out << "_Environments\t" << (_has_env ? "yes" : "no") << "\n";
    out << "_Replications\t" << (_has_rep ? "yes" : "no") << "\n";
    out << "_TraitNumber\t" << _trait_num << "\n";
    out << "_TotalMarker\t" << _ttl_mk_num << "\n";
    // The three effect lines appear only when their flag is set; there is no "no" form, unlike the
    // environment and replication lines above.
    if (_paternal)
        out << "_PaternalEffects\tyes\n";
    if (_maternal)
        out << "_MaternalEffects\tyes\n";
    if (_het_QTL)
        out << "_HeterosisQTL\tyes\n";
    out << "_MarkerCode\t";
    // Names and codes are paired by position, so the loop ends with the shorter list. A code of
    // '\0' marks an unused place and is left out.
    for (std::size_t k = 0; k < _mk_codon.size() && k < _mk_type.size(); ++k)
        if (_mk_codon[k] != '\0')
            out << _mk_type[k] << "=" << _mk_codon[k] << "\t";
    out << "\n\n";
    out << "*MarkerBegin*\n";
    out << "_Genotype\t";
    // The marker names of all chromosomes form one heading row. The genotype rows below walk the
    // chromosomes in the same order, which is what ties a code to its marker; change both loops
    // together.
    for (const auto& group : _mk_name)
        for (const std::string& name : group)
            out << name << "\t";
    out << ";\n";
    for (long g = 0; g < G; ++g) {
        out << names[g] << "\t";
        for (long lg = 0; lg < _LG_num; ++lg)
            for (char c : codes[lg][g])
                out << c << "\t";
        out << ";\n";
    }
    out << "*MarkerEnd*\n\n";
    out << "*TraitBegin*\n";
    if (_has_env)
        out << "Env#\t";
    if (_has_rep)
        out << "Rep#\t";
    out << "Ind#\t";
    for (const std::string& name : _trait_name)
        out << name << "\t";
    out << ";\n";
    for (long r = 0; r < _obs_num; ++r) {
        // These columns must follow the order and the conditions of the heading row above, or
        // values end up under the wrong label.
        if (_has_env)
            out << _obs_env[r] << "\t";
        if (_has_rep)
            out << _obs_rep[r] << "\t";
        out << _obs_gen[r] << "\t";
        // _trait_data is indexed by trait first and record second, while the file has one row per
        // record.
        for (long t = 0; t < _trait_num; ++t)
            out << _trait_data[t][r] << "\t";
        out << ";\n";
    }
    out << "*TraitEnd*\n";
    check_written(out, "data file", path);
}

// ======================================== QTL Cartographer map and data files

void data::save_map_file_Cart(const std::string& path)
{
    // The function number written below knows two cases, 1 for H or an empty name and 2 for any
    // other, so HW would come out as 2. It is refused before anything is opened.
    if (_map_func == "HW")
        throw "The map uses the Haldane-Waddington map function, which the QTL Cartographer map file can not "
              "hold (it would be read back as another map function)!";
    // Unlike the own format, this layout needs the marker names but can do without chromosome
    // names, for which a substitute is written at the end.
    if (_LG_num < 1 || static_cast<long>(_mk_num.size()) != _LG_num ||
        static_cast<long>(_dst.size()) != _LG_num || static_cast<long>(_mk_name.size()) != _LG_num) {
        std::ostringstream os;
        os << "There is no map to write to the map file \"" << path << "\"!";
        throw os.str();
    }
    // Two units are possible in this file, so any other _unit is refused instead of being written
    // under a wrong letter.
    const bool cM = _unit == 1.0, M_unit = _unit == 100.0;
    if (!cM && !M_unit) {
        std::ostringstream os;
        os << "The map can not be written to the map file \"" << path << "\": its distance unit is neither cM nor M!";
        throw os.str();
    }
    const long L = _LG_num;
    // T is the number of markers on the whole map and M that of the longest chromosome.
    long T = 0, M = 0;
    for (long m : _mk_num) {
        T += m;
        M = std::max(M, m);
    }

    // Map statistics, accumulated in single precision.
    const double mean_mk = static_cast<double>(T) / static_cast<double>(L);
    float ss_mk = 0.0f;
    for (long m : _mk_num)
        ss_mk += (m - mean_mk) * (m - mean_mk);
    // Sample standard deviation with divisor L - 1; a single chromosome has no spread and gets 0
    // instead of a division by zero.
    const double sd_mk = L > 1 ? std::sqrt(ss_mk / static_cast<float>(L - 1)) : 0.0;
    float sum_d = 0.0f;
    for (long c = 0; c < L; ++c)
        for (long k = 0; k < _mk_num[c]; ++k)
            sum_d += _dst[c][k] / _unit;
    // T - L counts the gaps between neighbouring markers when no chromosome is empty: 3 and 5
    // markers on two chromosomes give 8 - 2 = 6. Without a gap the mean is set to 0.
    const double mean_d = T - L > 0 ? sum_d / static_cast<float>(T - L) : 0.0;
    float ss_d = 0.0f;
    for (long c = 0; c < L; ++c)
        for (long k = 1; k < _mk_num[c]; ++k)
            ss_d += (_dst[c][k] / _unit - mean_d) * (_dst[c][k] / _unit - mean_d);
    // The divisor is one less than the number of gaps, 5 in the case of 6 gaps, so at least two
    // gaps are needed for a value other than 0.
    const double sd_d = T - L - 1 > 0 ? std::sqrt(ss_d / static_cast<float>(T - L - 1)) : 0.0;

    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out)
        throw "Can not open the file to save map information!";
    cart_opening(out);
    out << "#    Here is the Map of Markers...\n";
    out << "-s\n\n";
    out << "-f   " << ((_map_func.empty() || _map_func == "H") ? "1" : "2") << "  Map function [1,8]:  Haldane is 1\n";
    out << "-p    0.0000  Extra parameter for map functions [4-8]\n";
    // The letter has to agree with the division by _unit in the table below, since the distances
    // are written in this unit.
    out << "-u   " << (cM ? "c" : "m") << "    The units of measurement is centiMorgans.\n";
    out << "#\n# Markermap parameters\n#\n";
    // Stays in force for the rest of the file; together with the precision of 4 set below it gives
    // the statistics four decimals. Whole numbers are not affected.
    out << std::fixed;
    out << "-c " << std::setw(10) << L << "  Number of chromosomes.\n";
    out << "-i " << std::setw(10) << T << "  Total number of markers.\n";
    out << "-m " << std::setw(10) << (T / L) << "  Mean, and...\n";
    out << std::setprecision(4);
    out << "-vm" << std::setw(10) << sd_mk << "  ...standard deviation for Markers/Chromosome.\n";
    out << "-d " << std::setw(10) << mean_d << "  Mean, and...\n";
    out << "-vd" << std::setw(10) << sd_d << "...standard deviation for the intermarker distance.\n";
    // A table row is 12 characters of label ("-l", seven for the number and " | ") plus 8 per
    // chromosome, so two chromosomes give a rule of 28 dashes.
    const std::string rule(static_cast<std::size_t>(8 * L + 12), '-');
    out << "#\n          |   Chromosome---->\n" << rule << "\nMarker    |";
    for (long c = 1; c <= L; ++c)
        out << std::setw(8) << c;
    out << "\n" << rule << "\n";
    // Rows run from 0 to M inclusive. A chromosome with 3 markers fills rows 0 to 2 with its
    // distances, closes with 0.0000 in row 3 and is blank from row 4 on, where a longer chromosome
    // still continues.
    for (long k = 0; k <= M; ++k) {
        out << "-l" << std::setw(7) << k << " | ";
        for (long c = 0; c < L; ++c) {
            if (k > _mk_num[c]) {
                out << "        ";
            } else if (k == _mk_num[c]) {
                out << "  0.0000";
            } else {
                // The number is formatted apart from the file, because its length must be known
                // before the padding is chosen. "12.3456" has 7 characters and is padded to 8,
                // while "123.4567" already has 8 and gets a blank in front.
                std::ostringstream v;
                v << std::fixed << std::setprecision(4) << _dst[c][k] / _unit;
                const std::string text = v.str();
                // A value that fills its whole field keeps a blank before it,
                // so that it does not run into the previous value.
                if (text.size() >= 8)
                    out << " " << text;
                else
                    out << std::setw(8) << text;
            }
        }
        out << "\n";
    }
    out << rule << "\n-Number   |";
    for (long m : _mk_num)
        out << std::setw(8) << m;
    out << "\n\n\n";
    out << "Names and positions of the markers\n\n";
    out << " Chrom  Mark  Name\n";
    out << "-b MarkerNames\n";
    // Chromosomes and markers are numbered from 1 here, whereas the lists start at 0.
    for (long c = 0; c < L; ++c)
        for (long i = 0; i < _mk_num[c]; ++i)
            out << std::setw(5) << (c + 1) << std::setw(5) << (i + 1) << " " << _mk_name[c][i] << "\n";
    out << "-e MarkerNames\n";
    out << "\n\n\n";
    out << "Names of the Chromosomes\n\n";
    out << "-b  ChromosomeNames \n";
    // A chromosome without a stored name is written as "Ch" and its number, such as "Ch3" for the
    // third.
    for (long c = 0; c < L; ++c)
        out << std::setw(5) << (c + 1) << "            " << (c < static_cast<long>(_LG_name.size()) ? _LG_name[c] : "Ch" + std::to_string(c + 1)) << "\n";
    out << "-e ChromosomeNames";
    check_written(out, "map file", path);
}

void data::save_data_file_Cart(const std::string& path)
{
    if (_gen_num < 1 || _obs_num < 1 || _trait_num < 1 || static_cast<long>(_mk_gen.size()) != _LG_num) {
        std::ostringstream os;
        os << "There are no population data to write to the data file \"" << path << "\"!";
        throw os.str();
    }
    // Found before the file is opened, because a population that has no cross word throws here.
    const std::string cross = cart_cross(_popu_name);

    // Environments and replications become traits of their own: trait j
    // with key i (an environment and replication label) is written trait
    // j * |K| + i.
    std::vector<std::string> key(static_cast<std::size_t>(_obs_num));
    // Without environments and replications the keys stay empty, so all records share one key and
    // the traits keep their number. With both, a key looks like "_Env_1_Rep_2".
    for (long r = 0; r < _obs_num; ++r) {
        if (_has_env)
            key[r] += "_Env_" + _obs_env[r];
        if (_has_rep)
            key[r] += "_Rep_" + _obs_rep[r];
    }
    std::map<std::string, long> keys;
    for (const std::string& k : key)
        keys.emplace(k, 0);
    // Positions are given out only after all keys are in, since a later key may sort before an
    // earlier one. The map sorts them as text, so "_Env_10" comes before "_Env_2".
    long pos = 0;
    for (auto& kv : keys)
        kv.second = pos++;
    const long K = static_cast<long>(keys.size());
    // Two traits in three environments give K = 3 and W = 6; the second trait (j = 1) under the
    // third key (i = 2) is column 1 * 3 + 2 = 5.
    const long W = _trait_num * K;

    // Genotype of each record, by name without regard to case (as the own
    // data reader matches them).
    std::unordered_map<std::string, long> gen_of;
    // emplace keeps the first entry, so of genotype names that differ only in case the first one
    // receives the records.
    for (long g = 0; g < _gen_num; ++g)
        gen_of.emplace(upper(_gen_name[g]), g);
    std::vector<std::vector<std::string>> table(static_cast<std::size_t>(W),
                                                std::vector<std::string>(static_cast<std::size_t>(_gen_num)));
    for (long r = 0; r < _obs_num; ++r) {
        const auto it = gen_of.find(upper(_obs_gen[r]));
        if (it == gen_of.end()) {
            std::ostringstream os;
            os << "The data can not be written to the data file \"" << path << "\": trait record " << (r + 1)
               << " names the genotype \"" << _obs_gen[r] << "\", which has no marker data!";
            throw os.str();
        }
        // Every record's key was inserted above, so this lookup finds its position and adds
        // nothing to the map.
        const long i = keys[key[r]];
        for (long j = 0; j < _trait_num; ++j) {
            std::string& cell = table[j * K + i][it->second];
            // A cell that already holds a value means a second record of the same genotype under
            // the same key. The layout has room for one value, so the data are refused; substr(1)
            // drops the leading underscore for the message.
            if (!cell.empty()) {
                std::ostringstream os;
                os << "The data can not be written to the data file \"" << path << "\": genotype \"" << _obs_gen[r]
                   << "\" has two trait records" << (key[r].empty() ? "" : " of " + key[r].substr(1)) << "!";
                throw os.str();
            }
            cell = _trait_data[j][r];
        }
    }

    // The table is complete at this point, so unknown genotypes and repeated records have been
    // refused before the file is touched.
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out)
        throw "Can not open a file to save data!";
    cart_opening(out);
    out << "-n" << std::setw(11) << _gen_num << "   is the sample size\n";
    out << "-p" << std::setw(11) << (_ttl_mk_num + 1) << "   is one more than the number of markers\n";
    out << "-cross    " << cross << "   is the type of cross\n";
    out << "-traits" << std::setw(6) << W << "   is the number of traits\n";
    out << "-Names of the traits...\n";
    // Traits outside and keys inside, in the sorted order of the map, make the number equal to j *
    // K + i + 1. This is the order in which the values of an individual are written below.
    long number = 0;
    for (long j = 0; j < _trait_num; ++j)
        for (const auto& kv : keys)
            out << ++number << " " << _trait_name[j] << kv.first << "\n";
    out << "#From here, the first number is the individual\n";
    out << "-s\n";
    // The genotypes stand as the individuals of the file. A block holds the number line, one line
    // of codes per chromosome and then W lines of trait values.
    for (long g = 0; g < _gen_num; ++g) {
        out << std::setw(4) << (g + 1) << "  " << "1" << "\n";
        for (long lg = 0; lg < _LG_num; ++lg) {
            out << "       ";
            for (char c : _mk_gen[lg][g])
                out << cart_code_text(_mk_codon, c);
            out << "\n";
        }
        // A cell left empty, because the genotype has no record under that key, is written as "."
        // so that the count of W values stays right.
        for (long w = 0; w < W; ++w)
            out << (table[w][g].empty() ? std::string(".") : table[w][g]) << "\n";
    }
    out << "\n-e\n";
    out << "-q\n";
    check_written(out, "data file", path);
}
