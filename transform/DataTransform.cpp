// The converter's readers: the genotype-database file (kind 0), the eQTG
// file (kind 2), the Jackson Lab file (kind 1), the trait matrix, the list of
// crosses between recombinant inbred strains, and the distances per
// chromosome.
//
// Every reader cuts its lines at blank, comma, tab, semicolon and line end,
// skips lines without tokens, and counts lines from 1 in its messages.
// Because empty cells vanish in that cut, every row is checked to hold
// exactly as many values as its header announces; a row with an empty cell
// would otherwise shift every later value onto the wrong strain.
#include "transform/DataTransform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "foundation/StrFunc.h"
#include "population/data_text.h"

namespace {

std::ifstream open_for_read(const std::string& file)
{
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(file, ec);
    std::ifstream in;
    if (!directory) in.open(file.c_str());
    if (directory || !in) {
        std::ostringstream os;
        os << "Can not open the file " << file << " for read!";
        throw os.str();
    }
    return in;
}

// A character that can stand for a genotype in a cell: printable, and not
// one of the separators that cut a line into cells.
bool is_code_char(char c)
{
    return c >= 0x21 && c <= 0x7E && c != ',' && c != ';';
}

[[noreturn]] void fail(const std::ostringstream& os)
{
    throw os.str();
}

// The columns of a genotype-database header before the strains: Chr, Locus,
// cM and, in newer exports, Mb.  The first strain column follows "Mb" when
// the header has it, otherwise "cM"; a header with neither keeps the four
// leading columns.
std::size_t columns_before_strains(const std::vector<std::string>& header)
{
    if (header.size() > 3 && StrFunc::StrEqual(header[3], "Mb", true)) return 4;
    if (header.size() > 2 && StrFunc::StrEqual(header[2], "cM", true)) return 3;
    return 4;
}

}  // namespace

DataTransform::DataTransform() = default;

DataTransform::~DataTransform() = default;

void DataTransform::ReadGNKFile(const std::string& file)
{
    ReadDatabaseFile(file, false);
}

void DataTransform::Read_eQTG_File(const std::string& file)
{
    ReadDatabaseFile(file, true);
}

// Layout: "#" comment lines; "@" lines, of which "@mat", "@pat", "@het" and
// "@unk" give the codes of the first parent, the second parent, the
// heterozygote and the unknown genotype as the sixth character of the line
// ("@mat:B"); the header "Chr Locus cM [Mb] [Gene] strain..." (first token
// exactly "Chr"); then one row per marker: chromosome, name, position in cM,
// [Mb], [gene], one code per strain.  Code and comment lines may stand
// anywhere; other lines before the header are ignored.  Neighbouring
// markers of one chromosome with identical rows are merged into the first of
// them, whose name joins all their names with "|".
void DataTransform::ReadDatabaseFile(const std::string& file, bool eqtg)
{
    const char* const what = eqtg ? "eQTG file" : "genotype file";
    _genoFile = file;
    codes.assign(3, std::string());
    unknownCode.clear();
    strains.clear();
    chr.clear();
    chrNames.clear();
    markers.clear();
    pos.clear();
    geno.clear();
    genes.clear();
    oddCells = 0;
    firstOddCell.clear();
    firstOddLine = 0;

    struct CodeLine {
        const char* key;
        std::string* code;
        const char* name;
        long line;
    };
    CodeLine codeLines[] = {{"@mat", &codes[0], "first-parent", 0},
                            {"@pat", &codes[1], "second-parent", 0},
                            {"@het", &codes[2], "heterozygote", 0},
                            {"@unk", &unknownCode, "unknown-genotype", 0}};

    std::ifstream in = open_for_read(file);
    std::vector<long> rowLine;   // line of each marker row
    bool header = false;
    std::size_t first = 0;       // first strain column
    std::size_t geneCol = 0;
    std::string line;
    std::vector<std::string> tok;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (StrFunc::split_string(line, tok) == 0) continue;
        if (line[0] == '@') {
            for (CodeLine& c : codeLines) {
                if (line.compare(0, 4, c.key) != 0) continue;
                std::ostringstream os;
                os << data_text::where(what, file, lineNo);
                if (line.size() < 6 || !is_code_char(line[5])) {
                    os << "the code line \"" << tok[0] << "\" gives no " << c.name
                       << " code (one character after \"" << c.key << "\" and a separator, as in \""
                       << c.key << ":B\")!";
                    fail(os);
                }
                const std::string code(1, line[5]);
                if (c.line != 0 && *c.code != code) {
                    os << "a second " << c.name << " code \"" << code << "\" after the code \""
                       << *c.code << "\" of line " << c.line << "!";
                    fail(os);
                }
                *c.code = code;
                c.line = lineNo;
                break;
            }
            continue;   // other metadata lines ("@name:", "@type:") are not read
        }
        if (tok[0][0] == '#') continue;
        if (!header) {
            if (tok[0] != "Chr") continue;
            geneCol = columns_before_strains(tok);
            first = geneCol + (eqtg ? 1 : 0);
            if (tok.size() <= first) {
                std::ostringstream os;
                os << data_text::where(what, file, lineNo) << "the header names no strain column after "
                   << (eqtg ? "its gene column" : "its position columns") << "!";
                fail(os);
            }
            strains.assign(tok.begin() + static_cast<long>(first), tok.end());
            header = true;
            continue;
        }

        if (tok.size() != first + strains.size()) {
            std::ostringstream os;
            os << data_text::where(what, file, lineNo) << "the row";
            if (tok.size() > 1) os << " of marker \"" << tok[1] << "\"";
            os << " holds " << tok.size() << " values, but the header announces "
               << first + strains.size() << " (" << first << " leading columns and " << strains.size()
               << " strains): a cell is empty or extra!";
            fail(os);
        }
        if (!data_text::has_leading_number(tok[2])) {
            std::ostringstream os;
            os << data_text::where(what, file, lineNo) << "the position \"" << tok[2] << "\" of marker \""
               << tok[1] << "\" is no number of cM!";
            fail(os);
        }
        chrNames.push_back(tok[0]);
        chr.push_back(data_text::leading_long(tok[0]));
        markers.push_back(tok[1]);
        pos.push_back(data_text::leading_double(tok[2]));
        if (eqtg) genes.push_back(tok[geneCol]);
        geno.emplace_back(tok.begin() + static_cast<long>(first), tok.end());
        rowLine.push_back(lineNo);
    }

    if (!header) {
        std::ostringstream os;
        os << what << " \"" << file << "\": no header line beginning with \"Chr\" (Chr, Locus, cM, Mb, "
           << (eqtg ? "the gene, " : "") << "then the strains)!";
        fail(os);
    }
    if (markers.empty()) {
        std::ostringstream os;
        os << what << " \"" << file << "\": no marker row after the header!";
        fail(os);
    }
    for (int k = 0; k < 2; ++k) {
        if (!codes[k].empty()) continue;
        std::ostringstream os;
        os << what << " \"" << file << "\" defines no " << codeLines[k].name << " code (no \""
           << codeLines[k].key << ":\" line; a commented \"#" << codeLines[k].key
           << ":\" line does not count), so every genotype would be missing!";
        fail(os);
    }

    // Cells that are none of the codes the file defines are written as
    // missing; count them for the console.
    for (std::size_t m = 0; m < geno.size(); ++m) {
        for (const std::string& cell : geno[m]) {
            if (cell == codes[0] || cell == codes[1] || cell == codes[2] || cell == unknownCode ||
                cell == ".")
                continue;
            if (oddCells++ == 0) {
                firstOddCell = cell;
                firstOddLine = rowLine[m];
            }
        }
    }

    // Merge runs of identical neighbouring markers of one chromosome.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < markers.size(); ++i) {
        if (chrNames[i] == chrNames[kept] && geno[i] == geno[kept]) {
            markers[kept] += "|";
            markers[kept] += markers[i];
            continue;
        }
        if (++kept == i) continue;
        chrNames[kept] = std::move(chrNames[i]);
        chr[kept] = chr[i];
        markers[kept] = std::move(markers[i]);
        pos[kept] = pos[i];
        geno[kept] = std::move(geno[i]);
        if (eqtg) genes[kept] = std::move(genes[i]);
    }
    const std::size_t n = kept + 1;
    chrNames.resize(n);
    chr.resize(n);
    markers.resize(n);
    pos.resize(n);
    geno.resize(n);
    if (eqtg) genes.resize(n);

    ConstrDstMat();
}

// Layout: lines of four tokens or fewer are skipped; of the others, the
// first holds a label and the marker names, the second the chromosome of
// each marker, the third the position of each marker in cM, and each further
// line an individual: its name and one code per marker.  No codes are read
// and no markers merged.
void DataTransform::ReadJaxFile(const std::string& file)
{
    const char* const what = "Jackson Lab file";
    _genoFile = file;
    codes.clear();
    unknownCode.clear();
    markers.clear();
    chr.clear();
    chrNames.clear();
    pos.clear();
    strains.clear();
    geno.clear();
    genes.clear();
    oddCells = 0;

    std::ifstream in = open_for_read(file);
    std::string line;
    std::vector<std::string> tok;
    long lineNo = 0, counted = 0;
    auto count_mismatch = [&](const char* values) {
        std::ostringstream os;
        os << data_text::where(what, file, lineNo) << "the line holds " << tok.size() << " " << values
           << ", but the line of marker names announces " << markers.size()
           << ": a cell is empty or extra!";
        fail(os);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const long n = StrFunc::split_string(line, tok);
        if (n <= 4) continue;
        ++counted;
        if (counted == 1) {
            markers.assign(tok.begin() + 1, tok.end());
        } else if (counted == 2) {
            if (tok.size() != markers.size()) count_mismatch("chromosomes");
            chrNames = tok;
            for (const std::string& c : tok) chr.push_back(data_text::leading_long(c));
        } else if (counted == 3) {
            if (tok.size() != markers.size()) count_mismatch("positions");
            for (std::size_t i = 0; i < tok.size(); ++i) {
                if (!data_text::has_leading_number(tok[i])) {
                    std::ostringstream os;
                    os << data_text::where(what, file, lineNo) << "the position \"" << tok[i]
                       << "\" of marker \"" << markers[i] << "\" is no number of cM!";
                    fail(os);
                }
                pos.push_back(data_text::leading_double(tok[i]));
            }
        } else {
            if (tok.size() != markers.size() + 1) {
                std::ostringstream os;
                os << data_text::where(what, file, lineNo) << "individual \"" << tok[0] << "\" has "
                   << tok.size() - 1 << " genotypes, but the line of marker names announces "
                   << markers.size() << ": a cell is empty or extra!";
                fail(os);
            }
            strains.push_back(tok[0]);
            geno.emplace_back(tok.begin() + 1, tok.end());
        }
    }
    if (counted < 3) {
        std::ostringstream os;
        os << what << " \"" << file << "\": the lines of marker names, chromosomes and positions (each "
           << "of more than four values) are not all there!";
        fail(os);
    }
    if (strains.empty()) {
        std::ostringstream os;
        os << what << " \"" << file << "\": no individual after the line of positions!";
        fail(os);
    }
    ConstrDstMat();
}

// Layout: the first line with tokens is the header (a label, then the
// observation names); every further one a trait: its name and one value per
// observation, kept as text.
void DataTransform::ReadTraitData(const std::string& file)
{
    const char* const what = "trait file";
    obs.clear();
    traits.clear();
    traitValues.clear();

    std::ifstream in = open_for_read(file);
    std::string line;
    std::vector<std::string> tok;
    long lineNo = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (StrFunc::split_string(line, tok) == 0) continue;
        if (!header) {
            if (tok.size() < 2) {
                std::ostringstream os;
                os << data_text::where(what, file, lineNo)
                   << "the header names no observation after its label!";
                fail(os);
            }
            obs.assign(tok.begin() + 1, tok.end());
            header = true;
            continue;
        }
        if (tok.size() != obs.size() + 1) {
            std::ostringstream os;
            os << data_text::where(what, file, lineNo) << "trait \"" << tok[0] << "\" has "
               << tok.size() - 1 << " values, but the header names " << obs.size()
               << " observations: a cell is empty or extra!";
            fail(os);
        }
        traits.push_back(tok[0]);
        traitValues.emplace_back(tok.begin() + 1, tok.end());
    }
    if (traits.empty()) {
        std::ostringstream os;
        os << what << " \"" << file << "\": no trait line" << (header ? " after the header" : "")
           << "!";
        fail(os);
    }
}

// Layout: one cross per line, "AxB" with A and B the 1-based numbers of the
// two parent strains in the order of the genotype file's strain columns.
// Lines of two characters or fewer are skipped; blanks, tabs and a carriage
// return around a name are not part of it.  The crosses are sorted by name
// and repeated names dropped.  A cross of parents with one code gets that
// code, of the two parent codes the heterozygote code, and "." otherwise.
void DataTransform::ReadRIXCrossInfo(const std::string& file)
{
    const char* const what = "cross file";
    if (geno.empty() || strains.empty() || codes.size() < 2 || codes[0].empty() || codes[1].empty())
        throw "The crosses of recombinant inbred strains need the genotype-database file read first! "
              "DataTransform::ReadRIXCrossInfo";
    if (codes.size() < 3 || codes[2].empty()) {
        std::ostringstream os;
        os << "genotype file \"" << _genoFile << "\" defines no heterozygote code (no \"@het:\" line), "
           << "which the crosses of the two parent genotypes need!";
        fail(os);
    }

    std::ifstream in = open_for_read(file);
    std::vector<std::pair<std::string, long>> names;   // name and its line
    std::string line;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const char* const space = " \t\r";
        const std::string::size_type b = line.find_first_not_of(space);
        if (b == std::string::npos) continue;
        const std::string name = line.substr(b, line.find_last_not_of(space) - b + 1);
        if (name.size() <= 2) continue;
        names.emplace_back(name, lineNo);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                names.end());
    if (names.empty()) {
        std::ostringstream os;
        os << what << " \"" << file << "\": no cross!";
        fail(os);
    }

    const long nStrains = static_cast<long>(strains.size());
    crosses.clear();
    std::vector<std::string> parts;
    for (const auto& [name, at] : names) {
        if (name.find_first_of(StrFunc::StdSeps) != std::string::npos) {
            std::ostringstream os;
            os << data_text::where(what, file, at) << "the cross \"" << name
               << "\" holds a blank, tab, comma or semicolon, which would cut it in the data file!";
            fail(os);
        }
        if (StrFunc::split_string(name, parts, "x") != 2) {
            std::ostringstream os;
            os << data_text::where(what, file, at) << "the cross \"" << name
               << "\" is not two strain numbers joined by one \"x\" (as in \"1x2\")!";
            fail(os);
        }
        const long a = data_text::leading_long(parts[0]);
        const long b = data_text::leading_long(parts[1]);
        if (a < 1 || a > nStrains || b < 1 || b > nStrains) {
            std::ostringstream os;
            os << "Invalid strain ID for the cross \"" << name << "\"!";
            fail(os);
        }
        crosses.emplace_back(a - 1, b - 1);
    }

    const std::string& p1 = codes[0];
    const std::string& p2 = codes[1];
    const std::string& het = codes[2];
    const std::string missing = ".";
    std::vector<std::vector<std::string>> derived(geno.size());
    for (std::size_t m = 0; m < geno.size(); ++m) {
        derived[m].reserve(crosses.size());
        for (const auto& [a, b] : crosses) {
            const std::string& g1 = geno[m][static_cast<std::size_t>(a)];
            const std::string& g2 = geno[m][static_cast<std::size_t>(b)];
            if (g1 == g2)
                derived[m].push_back(g1);
            else if ((g1 == p1 && g2 == p2) || (g1 == p2 && g2 == p1))
                derived[m].push_back(het);
            else
                derived[m].push_back(missing);
        }
    }
    geno.swap(derived);
    strains.clear();
    for (const auto& entry : names) strains.push_back(entry.first);
}

bool DataTransform::SameChromosome(std::size_t a, std::size_t b) const
{
    if (chrNames.size() == markers.size()) return chrNames[a] == chrNames[b];
    return chr[a] == chr[b];
}

void DataTransform::ConstrDstMat()
{
    intervals.clear();
    const std::size_t n = pos.size();
    if (n == 0) return;
    std::vector<double> d{0.0};
    for (std::size_t i = 1; i < n; ++i) {
        if (SameChromosome(i, i - 1)) {
            d.push_back(pos[i] - pos[i - 1]);
        } else {
            intervals.push_back(std::move(d));
            d.assign(1, 0.0);
        }
    }
    intervals.push_back(std::move(d));
}
