// The population factory: prescans of the data file and the one-file form.
#include "population/data_creator.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/StrFunc.h"
#include "population/InputFile.h"
#include "population/data.h"
#include "population/data_BC.h"
#include "population/data_BxFy.h"
#include "population/data_DH.h"
#include "population/data_F2.h"
#include "population/data_IF2.h"
#include "population/data_RI.h"
#include "population/data_RIBC.h"
#include "population/data_RIX.h"
#include "population/data_Silkworm_F2.h"
#include "population/data_Silkworm_FB4.h"

namespace {

// Reads blank-delimited words until one equals key after upper-casing; then
// reads the word after it into word.  Returns false when the file ends first.
bool word_after(std::istream& in, const std::string& key, std::string& word)
{
    std::string w;
    while (StrFunc::next_word(in, w)) {
        StrFunc::to_upper(w);
        // Only the file's word is folded, so key must be passed in upper case. The first match
        // decides; if it is the last word of the file, the extraction fails and the caller gets
        // false, as when the key is absent.
        if (w == key)
            return static_cast<bool>(in >> word);
    }
    return false;
}

// A k of zero or below gives an empty string, which read_popu_type_Cart passes on for crosses
// without a generation.
std::string repeat(const std::string& s, long k)
{
    std::string out;
    for (long i = 0; i < k; ++i)
        out += s;
    return out;
}

// Crossing steps of a general history word: F selfing, D doubled haploids,
// B1..B4 backcross steps.
std::vector<long> parse_history(const std::string& type)
{
    // The steps keep the order of the letters: "B1B1F" gives {1, 1, 0}. An empty word gives no
    // steps, which malloc_data rejects.
    std::vector<long> steps;
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        if (c == 'F') {
            steps.push_back(0);
        } else if (c == 'D') {
            steps.push_back(-1);
        } else if (c == 'B' && i + 1 < type.size() && type[i + 1] >= '1' && type[i + 1] <= '4') {
            steps.push_back(type[i + 1] - '0');
            // Skips the digit just used; left in place, it would reach the throw as an unknown
            // step.
            ++i;
        } else {
            throw "Invalid population type in data file!";
        }
    }
    return steps;
}

}  // namespace

long data_creator::ReadOrganismType(const std::string& dataFile)
{
    std::ifstream in = InputFile::Open(dataFile, "data file");
    std::string word;
    if (word_after(in, "_ORGANISM", word)) {
        StrFunc::to_upper(word);
        if (word == "SILKWORM")
            return 0;
    }
    // A file without the keyword is treated like one naming another organism, not as an error.
    return 2;
}

std::string data_creator::read_popu_type_TSL(const std::string& dataFile)
{
    std::ifstream in = InputFile::Open(dataFile, "data file");
    std::string word;
    if (!word_after(in, "_POPULATION", word))
        throw "Can not find the key word \"_Population\" in data file!";
    if (word.empty())
        throw "Can not find the population type after the key word \"_Population\" in data file!";
    // The word keeps the case it has in the file; malloc_data folds it before choosing the kind.
    return word;
}

std::string data_creator::read_popu_type_Cart(const std::string& dataFile)
{
    std::ifstream in = InputFile::Open(dataFile, "data file");
    std::string word;
    if (!word_after(in, "-CROSS", word))
        throw "Can not find the key word \"-cross\" in data file!";
    StrFunc::to_upper(word);
    if (word == "RI0")
        return "DH";
    if (word == "RI1")
        return "RI";
    if (word == "SF2")
        return "F2";
    // "B1" and "B2" already are words malloc_data tests, so they need no translation.
    if (word.size() == 2 && word[0] == 'B')
        return word;
    // The count after "B1", "B2" and "SF" is one digit.
    const bool digit3 = word.size() > 2 && word[2] >= '0' && word[2] <= '9';
    if (word.size() == 3 && word[0] == 'B') {
        if (!digit3)
            throw "Invalid population type in data file!";
        // "B13" becomes "B1B1B1", which parse_history turns into {1, 1, 1}; "B11" becomes plain
        // "B1" and so takes the data_BC branch.
        const long k = word[2] - '0';
        if (word[1] == '1')
            return repeat("B1", k);
        if (word[1] == '2')
            return repeat("B2", k);
        throw "Invalid population type in data file!";
    }
    if (word.compare(0, 2, "SF") == 0) {
        if (word.size() > 2 && !digit3)
            throw "Invalid population type in data file!";
        // "SFk" is the F_k generation: k - 1 selfings after the F1.
        const long k = word.size() > 2 ? word[2] - '0' - 1 : 0;
        // "SF4" gives k = 3 and "FFF", three selfing steps. "SF", "SF0" and "SF1" give k of 0 or
        // below and an empty history.
        return repeat("F", k);
    }
    throw "Invalid population type in data file!";
}

std::string data_creator::read_popu_type_Maker(const std::string& dataFile)
{
    std::ifstream in = InputFile::Open(dataFile, "data file");
    std::string word;
    if (!word_after(in, "TYPE", word))
        throw "Can not find the key word \"data type\" in data file!";
    if (word.empty())
        throw "Can not find the population type after key word \"data type\" in data file!";
    // "f2 backcross" is the backcross of the F1 to the first parent.
    std::string next;
    // The second word is optional: if the file ends here, the first word alone is the type.
    if (in >> next) {
        // Folding a copy leaves the returned word as the file writes it.
        std::string w = word;
        StrFunc::to_upper(w);
        StrFunc::to_upper(next);
        if (w == "F2" && next == "BACKCROSS")
            return "B1";
    }
    return word;
}

std::string data_creator::read_popu_type(long format, const std::string& dataFile)
{
    if (format == 0)
        return read_popu_type_TSL(dataFile);
    if (format == 1)
        return read_popu_type_Cart(dataFile);
    if (format == 2)
        return read_popu_type_Maker(dataFile);
    throw "Invalid format of data file!";
}

// Each prescan opens the data file anew, so the order of the keywords in it does not matter. The
// kind is chosen from the words alone, before init loads anything.
data* data_creator::malloc_data(long format, const std::string& mapFile, const std::string& dataFile)
{
    const long organism = ReadOrganismType(dataFile);
    std::string type = read_popu_type(format, dataFile);
    const bool silkworm = organism == 0;
    if (silkworm && type != "F2" && type != "FB4")
        throw "Method for such data is not available!";
    StrFunc::to_upper(type);

    std::unique_ptr<data> popu;
    if (type == "DH") {
        popu.reset(new data_DH(format, 0, {-1}));
    } else if (type == "RI" || type == "RIL") {
        // In parse_history's codes these are ten selfing steps.
        popu.reset(new data_RI(format, 1, std::vector<long>(10, 0)));
    } else if (type == "B1" || type == "BC1" || type == "BC") {
        popu.reset(new data_BC(format, 2, {1}));
    } else if (type == "B2" || type == "BC2") {
        popu.reset(new data_BC(format, 3, {2}));
    } else if (type == "F2" || type == "IF2DH" || type == "PF2DH") {
        // Both kinds get population code 5 and the same step, so the silkworm is told apart only
        // by the class created here.
        if (silkworm)
            popu.reset(new data_Silkworm_F2(format, 5, {0}));
        else
            popu.reset(new data_F2(format, 5, {0}));
    } else if (type == "IF2RI" || type == "PF2RI") {
        popu.reset(new data_IF2(format, 6, {-2}));
    } else if (type == "RIX") {
        popu.reset(new data_RIX(format, 9, {-5}));
    } else if (type == "RIBC1" || type == "RIB1") {
        popu.reset(new data_RIBC(format, 7, {-3}));
    } else if (type == "RIBC2" || type == "RIB2") {
        popu.reset(new data_RIBC(format, 8, {-4}));
    } else if (type == "FB4" && silkworm) {
        // For other organisms "FB4" falls through to parse_history, which reads it as F then B4,
        // steps {0, 4}, and yields a data_BxFy.
        popu.reset(new data_Silkworm_FB4(format, 5, {0}));
    } else {
        // The named words must be tested first: parse_history would throw on the "2" of "F2" and
        // would turn "B1" into a one-step data_BxFy instead of a data_BC.
        const std::vector<long> steps = parse_history(type);
        if (steps.empty()) {
            // A history without any generation after the F1 (a QTL
            // Cartographer cross such as B10 or SF0) describes no population
            // this program can map.
            std::ostringstream os;
            os << "The population type in data file \"" << dataFile
               << "\" gives a crossing history without any generation!";
            // This throws a std::string, while the other throws here are string literals, so a
            // caller has to catch both types.
            throw os.str();
        }
        popu.reset(new data_BxFy(format, 4, steps));
    }
    // The unique_ptr still owns the object while the files load, so an exception from init deletes
    // it; ownership passes to the caller only after init returns.
    popu->init(mapFile, dataFile);
    return popu.release();
}
