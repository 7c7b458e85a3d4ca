/*
 * These tests pin down how the name of the plot-free copy is derived from a result file's name,
 * and what ends up in that copy. The name tests work on strings alone; the others write a result
 * into a scratch directory, run the filter and read back both files. Results are checked as well
 * as copies, because the input must come through unchanged. Refusals are expected as thrown
 * std::string messages that name the file concerned.
 */
#include "frontend/OutputPreFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class OutputPreFileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array; dir
        // then takes the finished name.
        char tmpl[] = "/tmp/tessellan-pre-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the filter opens the file. Binary mode keeps "\r\n" as given.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string here.
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }
    std::string dir;
};

TEST(PreFileName, ReplacesTheExtensionOfTheFileNameOnly)
{
    // A backslash separates directories just as '/' does: the last '.' of "a\\b.c\\run" lies
    // before the last backslash, so ".pre" is appended instead of replacing anything.
    const struct {
        const char* result;
        const char* copy;
    } cases[] = {
        {"run.tsl", "run.pre"},
        {"data/pop.tsl", "data/pop.pre"},
        {"run.v2/out.tsl", "run.v2/out.pre"},
        {"v1.0/run", "v1.0/run.pre"},        // the '.' of a directory does not count
        {"a\\b.c\\run", "a\\b.c\\run.pre"},
        {"a/b.c.tsl", "a/b.c.pre"},          // only the last extension is replaced
        {"dir/.tsl", "dir/.tsl.pre"},        // a leading '.' starts no extension
        {"run.", "run.pre"},
        {"out.txt", "out.pre"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreFileName(c.result), c.copy) << c.result;
}

TEST(PreFileName, RefusesAResultThatTheCopyWouldReplace)
{
    // The extension is refused in any mix of cases, not just as the exact ".pre".
    for (const char* name : {"run.pre", "dir/x.PRE", "a.b/c.Pre"}) {
        try {
            PreFileName(name);
            ADD_FAILURE() << name;
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(name), std::string::npos) << msg;
        }
    }
}

TEST_F(OutputPreFileFiles, CopyDropsThePlotBlocks)
{
    // A block ends with its first empty line, which is dropped with it. In
    // "a\n_plot_epistasis\n1\n\n\nTime used: 1:2:5\n" the first empty line closes the block and
    // the second survives. An empty line before a block stays.
    const struct {
        const char* what;
        const char* result;
        const char* copy;
    } cases[] = {
        {"a block running to the end of the file",
         "// Result file of Tessellan\n\n_trait 1 y\n\n_plot_QTL\n1 2 3\n4 5 6\n",
         "// Result file of Tessellan\n\n_trait 1 y\n\n"},
        {"two blocks in a row", "x\n_plot_interval\n1 2\n\n_plot_QTL\n3\n\ny\n", "x\ny\n"},
        {"time line after a closing plot block",
         "a\n_plot_epistasis\n1\n\n\nTime used: 1:2:5\n", "a\n\nTime used: 1:2:5\n"},
        {"time line after the R block that ends the output",
         "a\n\n_F_plot_for_R\n1 2\n3 4\n\nTime used: 0:0:3\n", "a\n\nTime used: 0:0:3\n"},
        {"every block name",
         "_plot_interval\n1\n\n_plot_interval_interaction\n2\n\n_plot_QTL\n3\n\n"
         "_plot_epistasis\n4\n\n_F_plot_for_R\n5\n\nend\n",
         "end\n"},
        {"first tokens that only look like block names",
         "_plot_QTLx 1\n_PLOT_QTL 2\nplot_QTL 3\nx _plot_QTL\n",
         "_plot_QTLx 1\n_PLOT_QTL 2\nplot_QTL 3\nx _plot_QTL\n"},
        {"a block name behind blanks or before a separator",
         "a\n  _plot_QTL 1\n2\n\n_plot_QTL;\n3\n\nb\n", "a\nb\n"},
        {"lines of separators are empty lines", "a\n  ,;\t \nb\n\r\nc\n", "a\n\nb\n\nc\n"},
        {"a block closed by a line of separators", "_plot_QTL\n1\n ; \nb\n", "b\n"},
        {"text kept as written, last line without newline",
         "_QTL_effect\n1-2   m1-m2  ;\nTime used: 0:0:1", "_QTL_effect\n1-2   m1-m2  ;\nTime used: 0:0:1\n"},
        {"an empty result", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The names are reused, so from the second case on the filter must fully replace an
        // earlier, sometimes longer, r.pre.
        write("r.tsl", c.result);
        OutputPreFile(path("r.tsl"));
        EXPECT_EQ(read("r.pre"), c.copy);
        EXPECT_EQ(read("r.tsl"), c.result);
    }
    // No temporary file is left beside them.
    long files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    // The two are r.tsl and r.pre.
    EXPECT_EQ(files, 2);
}

TEST_F(OutputPreFileFiles, MissingResultLeavesAnOldCopyAlone)
{
    // old.tsl is never written, so the failure must come before old.pre is touched.
    write("old.pre", "old copy\n");
    try {
        OutputPreFile(path("old.tsl"));
        ADD_FAILURE();
    } catch (const std::string& msg) {
        EXPECT_EQ(msg, "Can not open file \"" + path("old.tsl") + "\"!");
    }
    EXPECT_EQ(read("old.pre"), "old copy\n");
}

TEST_F(OutputPreFileFiles, CopyThatCannotBeCreatedIsReportedByName)
{
    write("r.tsl", "a\n");
    // A directory holding the copy's name keeps a file from being created there, whatever the
    // user's permissions.
    fs::create_directory(path("r.pre"));
    try {
        OutputPreFile(path("r.tsl"));
        ADD_FAILURE();
    } catch (const std::string& msg) {
        EXPECT_EQ(msg, "Can not open file \"" + path("r.pre") + "\"!");
    }
    EXPECT_EQ(read("r.tsl"), "a\n");
}

TEST_F(OutputPreFileFiles, ResultNamedPreIsNeverReplaced)
{
    // The text contains a plot block, so filtering it in place would leave only "result\n" and
    // show up in the comparison.
    write("r.pre", "_plot_QTL\n1\n\nresult\n");
    EXPECT_THROW(OutputPreFile(path("r.pre")), std::string);
    EXPECT_EQ(read("r.pre"), "_plot_QTL\n1\n\nresult\n");
}

}  // namespace
