/*
 * Checks the StrFunc text helpers: cutting text into tokens, finding a keyword in a stream,
 * folding case, searching lists and taking pieces of a string. The keyword search is tested twice,
 * on short hand-written streams and then on random texts against a plain reference search. That
 * reference is itself built from split_string and to_upper, so the random comparison leans on the
 * split and case tests. Stream tests look at where the stream stands and at its state bits as well
 * as at the returned bool.
 */
#include "foundation/StrFunc.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

struct SplitCase {
    std::string text;
    std::string seps;
    Tokens expected;
};

TEST(StrFuncSplit, CutsAtSeparatorsAndBytesOutsideTheAlphabet) {
    const std::string std_seps = " ,\t;\n";
    // In the first row the separators around a and b collapse, so no empty token appears, and the
    // CR cuts although it is not in the separator list. Literals such as "\xC3\xA9" "cd" are
    // written in two parts because a hex escape would otherwise swallow the c and d as further
    // digits.
    const SplitCase cases[] = {
        {" ,a,,b ;\r", std_seps, {"a", "b"}},
        {"x\r", std_seps, {"x"}},
        {"x\r", "", {"x"}},
        {"x\r", "\r", {"x"}},
        {"ab\xC3\xA9" "cd", std_seps, {"ab", "cd"}},
        {"a b,c", ",", {"a b", "c"}},
        {"a b\tc\nd", "", {"a b\tc\nd"}},
        {std::string("a\0b", 3), "", {"a", "b"}},
        {"a\x7F" "b\x01" "c", std_seps, {"a", "b", "c"}},
        {"M1\tM2\t\t12.5;\n", std_seps, {"M1", "M2", "12.5"}},
        {"*key*", "*", {"key"}},
    };
    for (const SplitCase& c : cases) {
        // A stale token shows that the split replaces the list: appending would leave "old" in
        // front.
        Tokens out{"old"};
        EXPECT_EQ(StrFunc::split_string(c.text, out, c.seps), static_cast<long>(c.expected.size()))
            << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(StrFuncSplit, TokenAlphabetIsPrintableAsciiBlankTabAndLineFeed) {
    // With no separators a byte joins "a" and "b" exactly when it is in the
    // token alphabet.
    for (int byte = 0; byte < 256; ++byte) {
        // CR (0x0D) is outside the set, so "a\rb" gives 2 tokens while "a\tb" gives 1.
        const bool in_alphabet = (byte >= 0x21 && byte <= 0x7E) || byte == 0x20 || byte == 0x09 ||
                                 byte == 0x0A;
        std::string text = "a";
        // Appending a char keeps byte 0 as well, where a C string would end.
        text += static_cast<char>(byte);
        text += "b";
        Tokens out;
        EXPECT_EQ(StrFunc::split_string(text, out, ""), in_alphabet ? 1 : 2) << "byte " << byte;
    }
}

// Both calls return 0, so the count does not tell whether the list was cleared. A caller that
// reuses a list must test the count before reading the tokens.
TEST(StrFuncSplit, EmptyTextKeepsTheListButSeparatorsOnlyClearIt) {
    Tokens out{"a"};
    EXPECT_EQ(StrFunc::split_string("", out, " ,\t;\n"), 0);
    EXPECT_EQ(out, Tokens{"a"});
    EXPECT_EQ(StrFunc::split_string(" ,;\r\n", out, " ,\t;\n"), 0);
    EXPECT_TRUE(out.empty());
}

TEST(StrFuncGotoStr, SkipsCommentWordsAndStandsBehindTheKeyword) {
    std::istringstream in("# *KEY here\n*Key 5\n");
    EXPECT_TRUE(StrFunc::goto_str(in, "*key"));
    std::string next;
    in >> next;
    EXPECT_EQ(next, "5");
}

TEST(StrFuncGotoStr, CommentHashMidLineSkipsOnlyTheRestOfThatLine) {
    std::istringstream in("a # KEY 1\nb KEY 2\n");
    EXPECT_TRUE(StrFunc::goto_str(in, "key"));
    std::string next;
    in >> next;
    EXPECT_EQ(next, "2");
}

TEST(StrFuncGotoStr, WordThatOnlyBeginsWithHashIsNoCommentAndNoMatch) {
    // "#*KEY" is a single word, and the text ends without another, so the stream fails as it would
    // after `>>`.
    std::istringstream in("#*KEY 1");
    EXPECT_FALSE(StrFunc::goto_str(in, "*KEY"));
    EXPECT_TRUE(in.fail());

    std::istringstream note("#note KEY 3");
    EXPECT_TRUE(StrFunc::goto_str(note, "key"));
}

TEST(StrFuncGotoStr, JoinedTokensGoWithTheKeywordAndOnlyTheFirstTokenCounts) {
    // The match consumes the whole word "KEY,7", so the 7 is lost and the next read gives 8.
    std::istringstream in("KEY,7 8");
    EXPECT_TRUE(StrFunc::goto_str(in, "KEY"));
    std::string next;
    in >> next;
    EXPECT_EQ(next, "8");

    // "x,KEY" is passed over because its first token is x, and ";" has no token to compare. "KEY;"
    // then matches, leaving 9 as the next word.
    std::istringstream later("x,KEY ; KEY; 9");
    EXPECT_TRUE(StrFunc::goto_str(later, "key"));
    later >> next;
    EXPECT_EQ(next, "9");

    std::istringstream crlf("*Map\r\nchr1\r\n");
    EXPECT_TRUE(StrFunc::goto_str(crlf, "*MAP"));
    crlf >> next;
    EXPECT_EQ(next, "chr1");
}

TEST(StrFuncGotoStr, NeverRewindsUntilRewindIf) {
    std::istringstream in("KEY 1\nother\n");
    EXPECT_TRUE(StrFunc::goto_str(in, "KEY"));
    // The search goes on behind the first KEY, finds no other and runs into the end. The state
    // bits then block the third call too, until rewind_if clears them and moves back to the start.
    EXPECT_FALSE(StrFunc::goto_str(in, "KEY"));
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(StrFunc::goto_str(in, "KEY"));
    StrFunc::rewind_if(in);
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(StrFunc::goto_str(in, "key"));
    int value = 0;
    in >> value;
    EXPECT_EQ(value, 1);
}

// next_word reads what `>>` reads, leaving the same states, and goto_str
// stands where the word-by-word search (each word split into tokens, the
// first upper-cased) stands: random texts of keys in mixed case, joined
// tokens, comment marks, every whitespace byte, control and high bytes, with
// and without a last line feed.
bool goto_str_by_tokens(std::istream& in, const std::string& key) {
    std::string ukey = key;
    StrFunc::to_upper(ukey);
    std::string word;
    Tokens tokens;
    while (in >> word) {
        // A word such as "\x01" has no token, and front() needs one, so this test must come first.
        if (StrFunc::split_string(word, tokens, StrFunc::StdSeps) == 0) continue;
        std::string& first = tokens.front();
        StrFunc::to_upper(first);
        if (first == "#") {
            // The largest count means no limit: the skip ends behind the line feed or at the end
            // of the stream.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (first == ukey) return true;
    }
    return false;
}

TEST(StrFuncGotoStr, EqualsTheWordByWordSearchOnRandomTexts) {
    // Pieces are joined without gaps, so neighbours can fuse: "#" then "key" makes the word
    // "#key", which is no comment, while a blank between them makes it one.
    const char* pieces[] = {"key", "KEY", "Key", "*key*", "#", "#key", "key#", ",", ";", "k",
                            "ke", "keyy", " ", "\t", "\n", "\r", "\v", "\f", "\r\n", "\x01",
                            "\xE9", "5", ".", "x,key", ",key", "key;1"};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> len(0, 14);
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text;
        for (int k = len(rng); k > 0; --k) text += pieces[pick(rng)];
        // `>>` sets eofbit on a last word that touches the end of the text, but not when
        // whitespace follows, so both endings are needed to compare the states.
        if (trial % 2 == 0) text += "\n";
        {
            std::istringstream a(text), b(text);
            std::string wa, wb;
            for (;;) {
                const bool ra = StrFunc::next_word(a, wa);
                const bool rb = static_cast<bool>(b >> wb);
                ASSERT_EQ(ra, rb) << trial;
                ASSERT_EQ(a.rdstate(), b.rdstate()) << trial;
                if (!ra) break;
                ASSERT_EQ(wa, wb) << trial;
            }
        }
        // With "#" as the key the reference never matches, because its comment test comes before
        // its key test.
        for (const char* key : {"key", "*KEY*", "#", "k"}) {
            std::istringstream a(text), b(text);
            // Later rounds start in the middle of the text, behind the word read after the
            // previous match.
            for (int round = 0; round < 3; ++round) {
                const bool ra = StrFunc::goto_str(a, key);
                const bool rb = goto_str_by_tokens(b, key);
                ASSERT_EQ(ra, rb) << trial << " " << key;
                ASSERT_EQ(a.rdstate(), b.rdstate()) << trial << " " << key;
                if (!ra) break;
                std::string na, nb;
                a >> na;
                b >> nb;
                ASSERT_EQ(na, nb) << trial << " " << key;
            }
        }
    }
    // Without skipping whitespace both read nothing.
    std::istringstream a(" x"), b(" x");
    // The leading blank is no longer skipped, so the read stops before its first character and
    // fails.
    a >> std::noskipws;
    b >> std::noskipws;
    std::string wa, wb;
    EXPECT_EQ(StrFunc::next_word(a, wa), static_cast<bool>(b >> wb));
    EXPECT_EQ(a.rdstate(), b.rdstate());
}

TEST(StrFuncCase, FoldsOnlyAsciiLetters) {
    // The marks lie next to the letter ranges: @ before A, ` before a, { after z. \xE9 and \xC9
    // differ by 0x20 as ASCII case pairs do, so folding by that bit alone would change them.
    std::string s = "aZ09_\xE9\xC9{}`@";
    StrFunc::to_upper(s);
    EXPECT_EQ(s, "AZ09_\xE9\xC9{}`@");
    StrFunc::to_lower(s);
    EXPECT_EQ(s, "az09_\xE9\xC9{}`@");

    EXPECT_TRUE(StrFunc::StrEqual("Key", "Key", false));
    EXPECT_FALSE(StrFunc::StrEqual("Key", "KEY", false));
    EXPECT_TRUE(StrFunc::StrEqual("Key", "kEY", true));
    EXPECT_FALSE(StrFunc::StrEqual("Key", "Keys", true));
    EXPECT_FALSE(StrFunc::StrEqual("\xE9", "\xC9", true));
}

TEST(StrFuncFind, CharacterAndListIgnoreCaseAndPointIntoTheCallersObject) {
    std::string s = "xAy";
    // The result must be a position in the caller's own string, even if the comparison folds case
    // in a copy.
    EXPECT_EQ(StrFunc::find(s, 'a'), s.begin() + 1);
    EXPECT_EQ(StrFunc::find(s, 'Y'), s.begin() + 2);
    EXPECT_EQ(StrFunc::find(s, 'q'), s.end());
    EXPECT_EQ(s, "xAy");

    std::vector<std::string> list{"P1", "p2", "F1"};
    EXPECT_EQ(StrFunc::find(list, "P2"), list.begin() + 1);
    EXPECT_EQ(StrFunc::find(list, "f1"), list.begin() + 2);
    EXPECT_EQ(StrFunc::find(list, "F1P1"), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"P1", "p2", "F1"}));
    const std::vector<std::string>& clist = list;
    EXPECT_EQ(StrFunc::find(clist, "p1"), clist.begin());
}

TEST(StrFuncPieces, FirstAndLastString) {
    struct Case {
        const char* text;
        char c;
        const char* first;
        const char* last;
    };
    // Without the separator both pieces are empty, not the whole text. Otherwise first ends at the
    // first separator and last begins behind the last one, so "a-b-c" gives a and c.
    const Case cases[] = {
        {"abc", '-', "", ""},
        {"a-b-c", '-', "a", "c"},
        {"abc-", '-', "abc", ""},
        {"-abc", '-', "", "abc"},
        {"map.txt", '.', "map", "txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrFunc::first_string(c.text, c.c), c.first) << c.text;
        EXPECT_EQ(StrFunc::last_string(c.text, c.c), c.last) << c.text;
    }
}

TEST(StrFuncPieces, TextWithinQuotes) {
    std::string out = "old";
    // The text runs from the first quote to the last, so inner quotes stay.
    EXPECT_TRUE(StrFunc::str_within_quto("x\"a\"b\"c\"y", out));
    EXPECT_EQ(out, "a\"b\"c");

    out = "old";
    EXPECT_FALSE(StrFunc::str_within_quto("x\"y", out));
    EXPECT_EQ(out, "old");
    EXPECT_FALSE(StrFunc::str_within_quto("xy", out));
    EXPECT_EQ(out, "old");

    // Two adjacent quotes succeed with an empty text, so the bool, not an empty result, tells
    // whether quotes were found.
    EXPECT_TRUE(StrFunc::str_within_quto("a\"\"b", out));
    EXPECT_EQ(out, "");
}

TEST(StrFuncPieces, StrVecEqualFromStartIndex) {
    const std::vector<std::string> a{"x", "B", "c"}, b{"y", "B", "c"}, lower{"x", "b", "c"};
    EXPECT_TRUE(StrFunc::StrVecEqual(a, b, 1));
    EXPECT_TRUE(StrFunc::StrVecEqual(a, b, 2));
    EXPECT_FALSE(StrFunc::StrVecEqual(a, b, 0));
    EXPECT_FALSE(StrFunc::StrVecEqual(a, lower, 1));
    EXPECT_FALSE(StrFunc::StrVecEqual(a, {"x", "B"}, 7));  // sizes differ: no index test

    const std::vector<std::string> empty;
    // With three elements, 3 is the first index past the end and -1 lies before the start.
    for (long pos : {3L, -1L}) {
        try {
            StrFunc::StrVecEqual(a, b, pos);
            ADD_FAILURE() << "no throw for " << pos;
        } catch (const char* m) {
            EXPECT_STREQ(m, "Invalid Pos! StrFunc::StrVecEqual");
        }
    }
    EXPECT_THROW(StrFunc::StrVecEqual(empty, empty, 0), const char*);
}

TEST(StrFuncPieces, SubStringByTokenIndex) {
    EXPECT_EQ(StrFunc::get_sub_str(" a, b;c\r", 0), "a");
    EXPECT_EQ(StrFunc::get_sub_str(" a, b;c\r", 2), "c");
    EXPECT_THROW(StrFunc::get_sub_str(" a, b;c\r", 3), const char*);
    EXPECT_THROW(StrFunc::get_sub_str("", 0), const char*);
    EXPECT_THROW(StrFunc::get_sub_str("a", -1), const char*);
}

}  // namespace
