#include "foundation/AtomicOutFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class AtomicOutFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessellan-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name));
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }
    long entries() const
    {
        long n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        return n;
    }
    std::string dir;
};

TEST_F(AtomicOutFileTest, TargetAppearsOnlyOnCommit)
{
    std::ofstream(path("r.tsl")) << "old result\n";
    {
        AtomicOutFile out(path("r.tsl"));
        out.stream() << "new result\n";
        EXPECT_EQ(read("r.tsl"), "old result\n");
        out.commit();
    }
    EXPECT_EQ(read("r.tsl"), "new result\n");
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicOutFileTest, FailedJobLeavesTheOldFileAndNoTemporary)
{
    std::ofstream(path("r.tsl")) << "old result\n";
    try {
        AtomicOutFile out(path("r.tsl"));
        out.stream() << "half a res";
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(read("r.tsl"), "old result\n");
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicOutFileTest, UsersFilesAreNotTakenForTheTemporary)
{
    std::ofstream(path("r.tsl.tmp")) << "mine\n";
    {
        AtomicOutFile out(path("r.tsl"));
        EXPECT_NE(out.temp_name(), path("r.tsl.tmp"));
        out.stream() << "x\n";
        out.commit();
    }
    EXPECT_EQ(read("r.tsl.tmp"), "mine\n");
    EXPECT_EQ(read("r.tsl"), "x\n");
}

TEST_F(AtomicOutFileTest, UnwritableTargetsFailAtOnceWithTheirName)
{
    fs::create_directory(path("adir"));
    for (const std::string& name : {path("no/such/dir/r.tsl"), path("adir")}) {
        try {
            AtomicOutFile out(name);
            ADD_FAILURE() << name;
        } catch (const std::string& msg) {
            EXPECT_EQ(msg, "Can not open file \"" + name + "\"!");
        }
    }
    EXPECT_EQ(entries(), 1);
}

}  // namespace
