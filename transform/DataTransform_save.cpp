// The converter's two conversions and the writers of its map and data
// files, in the layout of the program's own formats.
#include "transform/DataTransform.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "foundation/AtomicOutFile.h"
#include "foundation/OutputNames.h"
#include "foundation/StrFunc.h"
#include "population/data_text.h"

namespace {

// The largest distance between neighbouring markers that the map reader
// takes.
constexpr double kMaxGap = 200.0;

// The refusal of an output file that cannot be created.
std::string cannot_write(const std::string& name)
{
    return "Can not open the file " + name + " for write!";
}

}  // namespace

// Each output name is held against the inputs before the two outputs are held against each other,
// so a clash with an input is reported first.
void DataTransform::CheckOutputNames(const std::string& mapFile, const std::string& dataFile,
                                     const std::vector<std::string>& inputs) const
{
    OutputNames::RefuseInput(mapFile, "map file", inputs);
    OutputNames::RefuseInput(dataFile, "data file", inputs);
    // Two empty names are not reported here as one shared file.
    if (!mapFile.empty() && OutputNames::SameFile(mapFile, dataFile)) {
        std::ostringstream os;
        os << "The map file and the data file would both be \"" << mapFile
           << "\"; choose two names!";
        throw os.str();
    }
}

// The common path of both transforms and SaveFile. The callback fills the fields, and the rest
// works only on those fields. An exception from the callback, the map check or a writer leaves
// before CommitAll, so neither output is committed.
void DataTransform::Convert(const std::string& mapFile, const std::string& dataFile,
                            const std::vector<std::string>& inputs,
                            const std::function<void()>& read)
{
    CheckOutputNames(mapFile, dataFile, inputs);
    // Proves both names writable before any input is read; the files
    // themselves appear only when both are complete.
    AtomicOutFile mapOut(mapFile, &cannot_write);
    AtomicOutFile dataOut(dataFile, &cannot_write);
    read();
    // The check must follow the reading, which fills the markers and positions, and precede the
    // writers, which test no distances themselves.
    CheckMap();
    WriteMap(mapOut.stream());
    WriteData(dataOut.stream());
    // Both writers have to be finished here; committing the map earlier could leave it behind
    // without its data file if WriteData threw.
    CommitAll({&mapOut, &dataOut});
}

void DataTransform::TransformNormal(long k, const std::string& genotypeFile,
                                    const std::string& traitFile, const std::string& mapFile,
                                    const std::string& dataFile)
{
    // The refusal is a character constant while the detailed messages are std::string, so a caller
    // needs a handler for each type. It comes before the fields are touched.
    if (k < 0 || k > 2) throw "Invalid Data!";
    kind = k;
    isEqtg = k == 2;
    // The lambda holds references to the arguments, which stay valid because Convert calls it
    // before returning.
    Convert(mapFile, dataFile, {genotypeFile, traitFile}, [&] {
        if (k == 0)
            ReadGNKFile(genotypeFile);
        else if (k == 1)
            ReadJaxFile(genotypeFile);
        else
            Read_eQTG_File(genotypeFile);
        ReadTraitData(traitFile);
        // Needs both readers done: it matches the observations of the trait file against the
        // strains of the genotype file.
        DropObsWithoutGenotype(traitFile);
    });
}

// Collects the indexes of the observations to keep, then rebuilds obs and every trait row from
// that one list so that they stay aligned. With strains a and b and observations A, P1, B, the
// indexes are 0 and 2, P1 goes to droppedObs, and a trait row 5, 6, 7 becomes 5, 7.
void DataTransform::DropObsWithoutGenotype(const std::string& traitFile)
{
    // Takes its argument by value, so only the copy is changed and the names are written out in
    // their own case.
    auto upper = [](std::string s) {
        StrFunc::to_upper(s);
        return s;
    };
    std::unordered_set<std::string> names;
    for (const std::string& s : strains) names.insert(upper(s));
    droppedObs.clear();
    std::vector<std::size_t> kept;
    for (std::size_t o = 0; o < obs.size(); ++o) {
        if (names.count(upper(obs[o])))
            kept.push_back(o);
        else
            droppedObs.push_back(obs[o]);
    }
    // An empty observation list also returns here, so obs[0] exists for the message below.
    if (droppedObs.empty()) return;
    if (kept.empty()) {
        std::ostringstream os;
        os << "trait file \"" << traitFile << "\": none of its " << obs.size()
           << " observations (the first \"" << obs[0] << "\") names a genotype of \"" << _genoFile
           << "\", so no trait value could be mapped!";
        throw os.str();
    }
    std::vector<std::string> o2;
    for (std::size_t o : kept) o2.push_back(obs[o]);
    obs.swap(o2);
    // Relies on every trait row holding a value for each original observation, since values[o] is
    // read without a range check.
    for (std::vector<std::string>& values : traitValues) {
        std::vector<std::string> v2;
        for (std::size_t o : kept) v2.push_back(values[o]);
        values.swap(v2);
    }
}

void DataTransform::TransformRIX(long k, const std::string& genotypeFile,
                                 const std::string& crossFile, const std::string& mapFile,
                                 const std::string& dataFile)
{
    // Kind 1 passes this test on purpose, to get the fuller explanation below.
    if (k < 0 || k > 1) throw "Invalid Data!";
    // A Jackson Lab file gives one row per individual and no parent codes,
    // from which no cross can be derived.
    if (k == 1)
        throw "Crosses of recombinant inbred strains are derived from a genotype-database file "
              "(kind 0) only: a Jackson Lab file has no parent codes!";
    kind = k;
    // No trait reader runs, so on a fresh object obs and traits stay empty, the data file states
    // zero for both, and KeysToComplete asks for the trait block.
    Convert(mapFile, dataFile, {genotypeFile, crossFile}, [&] {
        ReadGNKFile(genotypeFile);
        ReadRIXCrossInfo(crossFile);
    });
}

void DataTransform::SaveFile(const std::string& mapFile, const std::string& dataFile)
{
    // The callback does nothing and the input list is empty: the fields are written as they stand,
    // and only the two output names can clash.
    Convert(mapFile, dataFile, {}, [] {});
}

// Walks the markers once, comparing each with its predecessor and closing a chromosome where the
// token changes. Since only neighbours are compared, a token that returns later starts a new
// chromosome with its own count.
void DataTransform::CheckMap() const
{
    const std::string source = _genoFile.empty() ? std::string() : "\"" + _genoFile + "\": ";
    // Equal lengths are required because the loop indexes pos by marker.
    if (markers.empty() || pos.size() != markers.size()) {
        std::ostringstream os;
        os << "genotype file " << source << "no marker to write a map of!";
        throw os.str();
    }
    const std::size_t n = markers.size();
    std::size_t start = 0;   // first marker of the current chromosome
    // Running to n inclusive lets the last chromosome be closed by the same code. For tokens 1, 1,
    // 2, step 2 closes the first with 2 markers, and step 3 closes the second with 3 - 2 = 1 and
    // throws.
    for (std::size_t i = 1; i <= n; ++i) {
        // The bound must be tested first, as marker n does not exist.
        if (i < n && SameChromosome(i, i - 1)) {
            // Equal positions are accepted, giving a distance of 0.
            if (pos[i] < pos[i - 1]) {
                std::ostringstream os;
                os << "genotype file " << source << "marker \"" << markers[i] << "\" of chromosome \""
                   << (chrNames.size() == n ? chrNames[i] : std::to_string(chr[i])) << "\" lies at "
                   << pos[i] << " cM, before the marker ahead of it (\"" << markers[i - 1] << "\" at "
                   << pos[i - 1] << " cM): the markers of a chromosome must be in map order!";
                throw os.str();
            }
            // A gap of exactly 200 passes; 200.5 is refused.
            if (pos[i] - pos[i - 1] > kMaxGap) {
                std::ostringstream os;
                os << "genotype file " << source << "marker \"" << markers[i] << "\" of chromosome \""
                   << (chrNames.size() == n ? chrNames[i] : std::to_string(chr[i])) << "\" lies "
                   << pos[i] - pos[i - 1] << " cM beyond the marker ahead of it (\"" << markers[i - 1]
                   << "\"): a map holds at most " << kMaxGap << " cM between neighbouring markers!";
                throw os.str();
            }
            continue;
        }
        if (i - start < 2) {
            std::ostringstream os;
            os << "genotype file " << source << "chromosome \""
               << (chrNames.size() == n ? chrNames[start] : std::to_string(chr[start]))
               << "\" holds the single marker \"" << markers[start]
               << "\" (after the merging of identical neighbours), but a map needs at least two "
                  "markers on every chromosome!";
            throw os.str();
        }
        start = i;
    }
}

// Turns the per-chromosome lists into columns, one row per marker rank. With intervals 0, 5, 3 and
// 0, 4, the third row holds 3, 3 and a blank cell.
void DataTransform::WriteMap(std::ostream& out) const
{
    std::size_t longest = 0;
    for (const auto& d : intervals) longest = std::max(longest, d.size());
    out << "_MapFunction\tH\n";
    out << "_DistanceUnit\tcM\n";
    out << "_Chromosomes\t" << intervals.size() << "\n";
    out << "_MarkerNumbers\t";
    for (const auto& d : intervals) out << d.size() << "\t";
    out << "\n\n*MapBegin*\n";
    out << "#Marker\t";
    // Headings count the chromosomes in order of appearance and do not use their tokens: an X in
    // third place is headed Ch3.
    for (std::size_t k = 1; k <= intervals.size(); ++k) out << "Ch" << k << "\t";
    out << "\n";
    for (std::size_t r = 0; r < longest; ++r) {
        out << r + 1 << "\t";
        for (const auto& d : intervals) {
            // A shorter chromosome still gets a cell, which keeps later columns in their place.
            if (r < d.size())
                out << d[r] << "\t";
            else
                out << " \t";
        }
        out << "\n";
    }
    out << "*MapEnd*\n";
}

void DataTransform::OMkData(std::ostream& out) const
{
    // Here geno is indexed by individual, so it needs one row per entry of strains, and its cells
    // are written unchanged. The other kinds index it by marker.
    if (kind == 1) {
        out << "_MarkerCode\tP1=\tP2=\tF1=\tF1P1=\tF1P2=\t\n\n*MarkerBegin*\n";
        out << "#Ind\t";
        for (const std::string& m : markers) out << m << "\t";
        out << ";\n";
        for (std::size_t i = 0; i < strains.size(); ++i) {
            out << strains[i] << "\t";
            for (const std::string& g : geno[i]) out << g << "\t";
            out << ";\n";
        }
        return;
    }

    // A named string, because the references below may bind to it and must remain valid to the end
    // of the method.
    const std::string none;
    const std::string& p1 = codes.size() > 0 ? codes[0] : none;
    const std::string& p2 = codes.size() > 1 ? codes[1] : none;
    const std::string& het = codes.size() > 2 ? codes[2] : none;
    out << "_MarkerCode\tP1=" << p1 << "\tP2=" << p2 << "\tF1=" << het << "\n\n*MarkerBegin*\n";
    out << "#Mk\t";
    for (const std::string& s : strains) out << s << "\t";
    out << ";\n";
    // Each record is put together in one text and written at once: the
    // genotype block is nearly all of the file.
    std::string record;
    for (std::size_t m = 0; m < markers.size(); ++m) {
        record.assign(markers[m]);
        record += '\t';
        for (const std::string& g : geno[m]) {
            // A missing code is an empty string, so without the first test an empty cell would
            // match it and be written as nothing. With codes B, D, H, the cells B, U, H and an
            // empty one come out as B . H and a second dot.
            const bool known = !g.empty() && (g == p1 || g == p2 || g == het);
            record += known ? g : std::string(".");
            record += '\t';
        }
        record += ";\n";
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
}

// The counts in the head come from the same vectors as the blocks below, so they agree with the
// rows written, dropped observations already being gone.
void DataTransform::WriteData(std::ostream& out) const
{
    out << "_Population\t\n";
    out << "_Genotypes\t" << strains.size() << "\n";
    out << "_Observations\t" << obs.size() << "\n";
    out << "_Environments\t\n";
    out << "_Replications\t\n";
    out << "_TraitNumber\t" << traits.size() << "\n";
    out << "_TotalMarker\t" << markers.size() << "\n";
    // OMkData leaves the marker block open; the end mark comes from the next statement.
    OMkData(out);
    out << "*MarkerEnd*\n\n*TraitBegin*\n";
    out << "Geno# ";
    for (const std::string& t : traits) out << t << " ";
    out << ";\n";
    // A value that is no number (the "x" or "NA" of a trait matrix) is
    // written as ".", the missing observation; numbers keep their text.
    for (std::size_t o = 0; o < obs.size(); ++o) {
        out << obs[o] << " ";
        // traitValues is stored by trait, so this loop picks element o of each row to build one
        // line per observation.
        for (const auto& values : traitValues) {
            const bool number = o < values.size() && data_text::is_number(values[o]);
            out << (number ? values[o] : std::string(".")) << " ";
        }
        out << ";\n";
    }
    out << "*TraitEnd*\n";
    if (isEqtg) {
        out << "\n*MarkerToGeneBegin*\n";
        out << "Marker\tGene\n";
        for (std::size_t m = 0; m < markers.size(); ++m)
            out << markers[m] << "\t" << (m < genes.size() ? genes[m] : std::string()) << "\n";
        out << "*MarkerToGeneEnd*\n";
    }
}

// Reads the filled fields, so it gives the right list only after the conversion.
std::vector<std::string> DataTransform::KeysToComplete() const
{
    std::vector<std::string> keys;
    keys.push_back("\"_Population\" (the population type: DH, RI, B1, B2, F2, IF2DH, IF2RI, RIX or a "
                   "crossing history)");
    keys.push_back("\"_Environments\" (yes or no)");
    keys.push_back("\"_Replications\" (yes or no)");
    // Kind 1 writes its codes blank. For the others, one empty code among the three is enough, as
    // with B, D and no heterozygote.
    const bool codesMissing =
        kind == 1 || codes.size() < 3 ||
        std::any_of(codes.begin(), codes.end(), [](const std::string& c) { return c.empty(); });
    if (codesMissing)
        keys.push_back("\"_MarkerCode\" (the code of every marker type the genotypes use)");
    if (traits.empty())
        keys.push_back("\"_Observations\", \"_TraitNumber\" and the trait block (no trait was "
                       "converted)");
    return keys;
}
