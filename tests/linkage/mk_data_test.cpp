/*
 * Checks the marker data reader through files written to the working directory. Each case writes
 * m.txt afresh, constructs an mk_data from it, and then compares either the thrown message or the
 * values the accessors return. Errors arrive in two C++ types, std::string and const char*, and
 * the tests pin the type as well as the wording. Some faults stop the constructor, while a
 * malformed crossing history or a mixed sex column is reported only when the method that
 * interprets it is called.
 */
#include "linkage/mk_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The C++ type a failure was thrown as: Text for std::string, Fixed for const char*. Callers catch
// by type, so changing one to the other would break them even with the wording intact.
enum class Kind { Text, Fixed };

struct Failure {
    std::string message;
    Kind kind;
};

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a reader opens it. Binary mode keeps "\r\n" and "\n" exactly as given on every platform.
void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the file; returns the failure (empty message when it read).
Failure read_failure(const std::string& path)
{
    // Handlers match by type without converting const char* to std::string, so both are needed. An
    // exception of another type escapes and fails the test.
    try {
        mk_data mk(path);
    } catch (const std::string& s) {
        return {s, Kind::Text};
    } catch (const char* s) {
        return {s, Kind::Fixed};
    }
    // Success shares Kind::Fixed with real failures, so only the empty message tells them apart.
    return {"", Kind::Fixed};
}

// A valid header for two individuals and two markers that stops before *MarkerBegin*; cases append
// the block they want to break.
const std::string kHead = "_Population F2\n_Genotypes 2\n_TotalMarker 2\n_MarkerCode P1=A P2=B F1=H\n";

TEST(mk_data, EveryFileFaultGivesItsMessageAndKind)
{
    // Several texts hold a single keyword line, yet expect that line's own error and not a
    // missing-keyword one: values are checked as they are read, before the search for absent
    // keywords is judged.
    const struct {
        const char* name;
        std::string text;
        // Counts in the messages are declared minus found. With two markers, a line holding just
        // "x1" lacks its sex and both genotypes, hence 3; "x1 0 A" lacks one.
        const char* message;
        Kind kind;
    } cases[] = {
        {"no begin", kHead, "Can not find the key word \"*MarkerBegin*\" in data file!", Kind::Fixed},
        {"no population", "_Genotypes 2\n_TotalMarker 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n",
         "Can not find the key word \"_Population\" in data file!", Kind::Fixed},
        {"no genotypes", "_Population F2\n_TotalMarker 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n",
         "Can not find the key word \"_Genotypes\" in data file!", Kind::Fixed},
        {"no total", "_Population F2\n_Genotypes 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n",
         "Can not find the key word \"_TotalMarker\" in data file!", Kind::Fixed},
        {"no code", "_Population F2\n_Genotypes 2\n_TotalMarker 2\n*MarkerBegin*\n",
         "Can not find the key word \"_MarkerCode\" in data file!", Kind::Fixed},
        {"empty population", "_Population\n", "No population name found after \"_Population\" in data file",
         Kind::Fixed},
        {"empty genotypes", "_Genotypes ;\n", "No number found after \"_Genotypes\" in data file", Kind::Fixed},
        {"zero genotypes", "_Genotypes x\n", "Invalid genotype number in data file!", Kind::Fixed},
        {"empty total", "_TotalMarker\n", "No number found after \"_TotalMarker\" in data file", Kind::Fixed},
        {"negative total", "_TotalMarker -3\n", "Invalid total marker number in data file!", Kind::Fixed},
        {"six codes", "_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D X=E\n",
         "Too many marker codes specified in data file!", Kind::Fixed},
        {"one code", "_MarkerCode P1=A\n", "Too few marker codes specified in data file!", Kind::Fixed},
        {"no end", kHead + "*MarkerBegin*\ni s m1 m2\n", "Can not find the key word \"*MarkerEnd*\" in data file!",
         Kind::Fixed},
        {"names absent", kHead + "*MarkerBegin*\ni s m1\n*MarkerEnd*", "1 marker name(s) absent in data file!",
         Kind::Text},
        {"names beyond", kHead + "*MarkerBegin*\ni s m1 m2 m3\n", "Too many marker names specified in data file!",
         Kind::Fixed},
        {"bad sex", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A B\nx2 3 A B\n*MarkerEnd*",
         "Invalid sex of 2th ind. in data file!", Kind::Text},
        {"lines beyond", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A B\nx2 0 A B\nx3 0 A B\n*MarkerEnd*",
         "Too many marker genotype data lines specified in data file!", Kind::Fixed},
        {"data absent", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A\n*MarkerEnd*",
         "1 marker data of the 1th ind. absent in data file!", Kind::Text},
        {"single item", kHead + "*MarkerBegin*\ni s m1 m2\nx1\n*MarkerEnd*",
         "3 marker data of the 1th ind. absent in data file!", Kind::Text},
        {"data beyond", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A B H\n*MarkerEnd*",
         "Too many marker data of ind. X1 specified in data file!", Kind::Text},
        {"bad code", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A Z\n*MarkerEnd*",
         "Invalid marker type at marker \"m2\" of ind. X1 in data file!", Kind::Text},
        {"two codes then H", "_Population DH\n_Genotypes 1\n_TotalMarker 1\n_MarkerCode P1=A P2=B\n"
                             "*MarkerBegin*\ni s m1\nx1 0 H\n*MarkerEnd*",
         "Invalid marker type at marker \"m1\" of ind. X1 in data file!", Kind::Text},
        {"lower-case item name", "_Population DH\n_Genotypes 1\n_TotalMarker 1\n_MarkerCode p1=A P2=B\n"
                                 "*MarkerBegin*\ni s m1\nx1 0 A\n*MarkerEnd*",
         "Invalid marker type at marker \"m1\" of ind. X1 in data file!", Kind::Text},
        {"one line of two", kHead + "*MarkerBegin*\ni s m1 m2\nx1 0 A B\n*MarkerEnd*",
         "Marker genotype data of 1 individual(s) absent in data file!", Kind::Text},
        {"only end", "_Population F2\n_Genotypes 5\n_TotalMarker 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n"
                     "*MarkerEnd*\n",
         "Marker genotype data of 5 individual(s) absent in data file!", Kind::Text},
    };
    for (const auto& c : cases) {
        write("m.txt", c.text);
        const Failure f = read_failure("m.txt");
        EXPECT_EQ(f.message, c.message) << c.name;
        // Comparing two booleans checks the thrown type separately, so a right message with the
        // wrong type still fails.
        EXPECT_EQ(f.kind == Kind::Text, c.kind == Kind::Text) << c.name;
    }
    const Failure missing = read_failure("nosuch.txt");
    EXPECT_EQ(missing.message, "Can not open the data file \"nosuch.txt\" !");
    EXPECT_TRUE(missing.kind == Kind::Text);
}

TEST(mk_data, ACountBeyondTheFileIsRefusedBeforeListsAreSized)
{
    // The count does not fit in 32 bits, and the file ends right after *MarkerBegin*, so the
    // refusal has to come from the header alone.
    write("m.txt", "_Population F2\n_Genotypes 2\n_TotalMarker 99999999999\n_MarkerCode P1=A P2=B\n"
                   "*MarkerBegin*\n");
    const Failure f = read_failure("m.txt");
    EXPECT_NE(f.message.find("more than the file can hold"), std::string::npos) << f.message;
    EXPECT_NE(f.message.find("m.txt"), std::string::npos) << f.message;
}

TEST(mk_data, ReadsKeywordsInAnyCaseAndSlotsByPosition)
{
    // Mixes "\r\n" with "\n", blank lines, trailing semicolons and a last line without a newline.
    // The keywords inside the free text must have no effect: ril and 3 win over F2 and 9.
    write("m.txt",
          "Free text; a keyword takes the rest of its line: _population F2 _genotypes 9\n_population ril\n"
          "_GENOTYPES 3 (lines)\r\n_totalmarker 2\n_markercode F1=H P1=A P2=B\n\n"
          "*markerbegin*\n\nind sex m1 M2\nind01 0 H A;\n\nInd02 0 A B;\nIND03 0 . B;\n*markerend*");
    mk_data mk("m.txt");
    EXPECT_EQ(mk.popu_name(), "ril");
    EXPECT_EQ(mk.PopuType(), 2);
    // Codes keep the order in which they stand on the line, so F1=H comes first here.
    EXPECT_EQ(mk.get_mk_codon(), (std::vector<char>{'H', 'A', 'B'}));
    EXPECT_EQ(mk.get_mk_name(), (std::vector<std::string>{"m1", "M2"}));
    // Individual names come back in upper case, while marker names above keep their spelling.
    EXPECT_EQ(mk.get_indi_indx(), (std::vector<std::string>{"IND01", "IND02", "IND03"}));
    // The outer index is the marker and the inner one the individual, transposed from the file: m1
    // reads H, A, . down the three lines. The missing mark "." is kept as a character.
    EXPECT_EQ(mk.get_mk_genotype(), (std::vector<std::vector<char>>{{'H', 'A', '.'}, {'A', 'B', 'B'}}));
    EXPECT_TRUE(mk.HaveCrossOver());
    EXPECT_EQ(mk.get_ttl_mk_num(), 2);
}

TEST(mk_data, PopulationWordsAndCrossingHistories)
{
    const struct {
        const char* name;
        long kind;
        // One number per generation, in order: F gives 1, B1 gives 2, B2 gives 3, so FFB2 becomes
        // 1, 1, 3.
        std::vector<long> codes;   // empty: not a crossing history
        bool refused;
    } cases[] = {
        {"DH", 1, {}, false},   {"ril", 2, {}, false},    {"RI", 2, {}, false},   {"f2", 3, {}, false},
        {"IF2RI", 3, {}, false}, {"RIX", 3, {}, false},   {"IF2DH", 3, {}, false}, {"BC1", 4, {}, false},
        {"b1", 4, {}, false},   {"bc2", 5, {}, false},    {"B1F", 6, {2, 1}, false},
        {"FFB2", 6, {1, 1, 3}, false}, {"B1B1F", 6, {2, 2, 1}, false}, {"FFB1", 6, {1, 1, 2}, false},
        {"BC1F", 6, {}, true},  {"F2F", 6, {}, true},     {"FB", 6, {}, true},    {"B3", 6, {}, true},
    };
    for (const auto& c : cases) {
        write("m.txt", std::string("_Population ") + c.name +
                           "\n_Genotypes 1\n_TotalMarker 1\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n"
                           "i s m1\nx 0 A\n*MarkerEnd*\n");
        // Construction succeeds even for the refused names, which are still classed as type 6;
        // only BCxFyPopuCode rejects them.
        mk_data mk("m.txt");
        EXPECT_EQ(mk.PopuType(), c.kind) << c.name;
        if (c.kind != 6) continue;
        // Starts empty for each case, so codes from an earlier history cannot mix into the
        // comparison.
        std::vector<long> codes;
        if (c.refused) {
            try {
                mk.BCxFyPopuCode(codes);
                ADD_FAILURE() << c.name;
            } catch (const char* s) {
                EXPECT_STREQ(s, "Invalid population type in data file!");
            }
        } else {
            mk.BCxFyPopuCode(codes);
            EXPECT_EQ(codes, c.codes) << c.name;
        }
    }
}

TEST(mk_data, SexSequences)
{
    const struct {
        const char* sexes;
        // All zeros give true and sequences of just 1 and 2 give false. Mixing zero with nonzero
        // is refused, naming the first individual that departs from the start: in "012" that is
        // the second, X2.
        int result;   // 1 true, 0 false, -1 refused
        const char* refused_individual;
    } cases[] = {
        {"121", 0, ""}, {"00", 1, ""}, {"20", -1, "X2"}, {"012", -1, "X2"}, {"2221", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string s = c.sexes;
        // The declared count comes from the string length, so the file always matches its own
        // header and only the sex values vary.
        std::string text = "_Population F2\n_Genotypes " + std::to_string(s.size()) +
                           "\n_TotalMarker 1\n_MarkerCode P1=A P2=B F1=H\n*MarkerBegin*\ni s m\n";
        // For "20" this writes "x1 2 A" and "x2 0 A". The left operand is already a std::string,
        // so s[i] is appended as a character and not added as a number.
        for (std::size_t i = 0; i < s.size(); ++i) text += "x" + std::to_string(i + 1) + " " + s[i] + " A\n";
        write("m.txt", text + "*MarkerEnd*");
        mk_data mk("m.txt");
        if (c.result >= 0) {
            EXPECT_EQ(mk.HaveCrossOver(), c.result == 1) << c.sexes;
            continue;
        }
        try {
            mk.HaveCrossOver();
            // Reached only if the call returned normally, which would otherwise let a missing
            // refusal pass unnoticed.
            ADD_FAILURE() << c.sexes;
        } catch (const std::string& m) {
            EXPECT_EQ(m, std::string("Invalid \"sex\" type of individual ") + c.refused_individual +
                             " in marker data file!");
        }
    }
}

}  // namespace
