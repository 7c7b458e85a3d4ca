/*
 * Checks a writer that gathers a file's text in a temporary and puts it in the target's place on
 * commit. The tests work in a fresh directory, where they place old content, run a writer in an
 * inner scope, and then read the target and count the directory entries. The scope matters: the
 * writer's destructor must have run before the count, or its own temporary would still be there.
 * Tests in which a signal ends the writing process fork a child for it, and the parent inspects
 * what the child left behind.
 */
#include "foundation/AtomicOutFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory, so the entry counts are exact; path and read take names
// relative to it.
class AtomicOutFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array, not a pointer to a literal.
        char tmpl[] = "/tmp/tessellan-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string read(const std::string& name) const
    {
        // A file that can not be opened reads as an empty string, so a missing target shows up as
        // a failed comparison with the expected text, not as an exception.
        std::ifstream in(path(name));
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }
    // Counts direct entries of any kind, without descending into subdirectories; a temporary left
    // behind raises the count by one.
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
    // The unnamed stream is destroyed at the end of the statement, so the old content is flushed
    // and closed before the writer opens.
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
        // Unwinding destroys the writer without a commit, which is the path a failing job takes;
        // the destructor has to remove the temporary.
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

TEST_F(AtomicOutFileTest, NamesOfTemporariesCannotBeForeseen)
{
    // Another process that takes, beforehand, every name made of the
    // target, the process id and a running number does not stop the job.
    const std::string pid = std::to_string(static_cast<long>(::getpid()));
    // Takes the numbers 0 to 2999 after the process id, so a plain counter starting at 0 would
    // find its first 3000 names in use.
    for (int k = 0; k < 3000; ++k) std::ofstream(path("r.tsl.tmp" + pid + "." + std::to_string(k)));
    {
        AtomicOutFile out(path("r.tsl"));
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // temporary's name begins with this prefix.
        EXPECT_EQ(out.temp_name().rfind(path("r.tsl.tmp" + pid + "."), 0), 0u) << out.temp_name();
        out.stream() << "x\n";
        out.commit();
    }
    EXPECT_EQ(read("r.tsl"), "x\n");
    // The 3000 files made beforehand plus the target.
    EXPECT_EQ(entries(), 3001);
}

TEST_F(AtomicOutFileTest, TargetWithTheLongestFileNameIsWritten)
{
    // 255 bytes is the usual limit of a file name on Linux, so a temporary named by adding a
    // suffix to the whole target name could not be created.
    const std::string name(255, 'r');
    {
        AtomicOutFile out(path(name));
        out.stream() << "x\n";
        out.commit();
    }
    EXPECT_EQ(read(name), "x\n");
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicOutFileTest, UnwritableTargetsFailAtOnceWithTheirName)
{
    fs::create_directory(path("adir"));
    // One name has a missing parent directory and the other is itself a directory. Both have to
    // fail in the constructor, before a job spends work on output it can not place.
    for (const std::string& name : {path("no/such/dir/r.tsl"), path("adir")}) {
        try {
            AtomicOutFile out(name);
            ADD_FAILURE() << name;
        } catch (const std::string& msg) {
            EXPECT_EQ(msg, "Can not open file \"" + name + "\"!");
        }
    }
    EXPECT_EQ(entries(), 1);

    // A tool with a refusal of its own gets it for every name that cannot be
    // opened, an empty one included; a protected file keeps its own refusal.
    const AtomicOutFile::OpenRefusal own = [](const std::string& n) { return "No " + n + "!"; };
    for (const std::string& name : {path("no/such/dir/r.tsl"), path("adir"), std::string()}) {
        try {
            AtomicOutFile out(name, own);
            ADD_FAILURE() << name;
        } catch (const std::string& msg) {
            EXPECT_EQ(msg, "No " + name + "!");
        }
    }
    // The protection goes by name: kept.conf is never created, and the count below stays at 1 for
    // adir alone.
    OutputNames::Protect(path("kept.conf"), "settings file");
    try {
        AtomicOutFile out(path("kept.conf"), own);
        ADD_FAILURE() << "a protected file was opened";
    } catch (const std::string& msg) {
        EXPECT_NE(msg.find("would replace the settings file"), std::string::npos) << msg;
    }
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicOutFileTest, TemporariesOfOneTargetAreExclusive)
{
    // Two writers of one target at once (two jobs answering the same result
    // name) never share a temporary: each writes its own, and the target is
    // always one writer's whole text.
    std::ofstream(path("r.tsl")) << "old result\n";
    {
        AtomicOutFile first(path("r.tsl"));
        AtomicOutFile second(path("r.tsl"));
        EXPECT_NE(first.temp_name(), second.temp_name());
        // The first text is long and the second short, so a shared temporary would show as mixed
        // text or a wrong size. The expected size is 10 characters for the first line, then 100000
        // letters and a line end.
        first.stream() << "first job\n" << std::string(100000, 'a') << "\n";
        second.stream() << "second job\n";
        first.commit();
        EXPECT_EQ(read("r.tsl").substr(0, 10), "first job\n");
        EXPECT_EQ(read("r.tsl").size(), 10u + 100001u);
        // The later commit replaces the earlier one whole; nothing of the longer first text may
        // remain behind the shorter second.
        second.commit();
    }
    EXPECT_EQ(read("r.tsl"), "second job\n");
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicOutFileTest, FilesOfOneJobAreCommittedTogetherOrNotAtAll)
{
    std::ofstream(path("r.tsl")) << "old result\n";
    std::ofstream(path("r.pre")) << "old copy\n";
    {
        AtomicOutFile result(path("r.tsl"));
        AtomicOutFile copy(path("r.pre"));
        result.stream() << "new result\n";
        copy.stream() << "new copy\n";
        // A write of the copy failed (a full disk, say).
        copy.stream().setstate(std::ios::badbit);
        try {
            // The failed file stands second in the list, so committing one by one would already
            // have replaced r.tsl. The old r.tsl below shows that every stream is checked before
            // any target changes.
            CommitAll({&result, &copy});
            ADD_FAILURE() << "no error";
        } catch (const std::string& msg) {
            EXPECT_EQ(msg, "Can not write file \"" + path("r.pre") + "\"!");
        }
    }
    EXPECT_EQ(read("r.tsl"), "old result\n");
    EXPECT_EQ(read("r.pre"), "old copy\n");
    EXPECT_EQ(entries(), 2);

    {
        AtomicOutFile result(path("r.tsl"));
        AtomicOutFile copy(path("r.pre"));
        result.stream() << "new result\n";
        copy.stream() << "new copy\n";
        CommitAll({&result, &copy});
    }
    EXPECT_EQ(read("r.tsl"), "new result\n");
    EXPECT_EQ(read("r.pre"), "new copy\n");
    EXPECT_EQ(entries(), 2);
}

TEST_F(AtomicOutFileTest, PipesAndDevicesAreNeverTargets)
{
    // Refused at once, without opening (a pipe without reader would block)
    // and without renaming a file over a device.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    for (const std::string& name : {path("pipe"), std::string("/dev/null")}) {
        try {
            AtomicOutFile out(name);
            ADD_FAILURE() << name;
        } catch (const std::string& msg) {
            EXPECT_EQ(msg, "Can not open file \"" + name + "\"!");
        }
    }
    EXPECT_EQ(entries(), 1);
}

// In a child process: installs the cleanup, starts writing the target, and
// then receives sig (first ignored when ignore_first).  Returns the wait
// status of the child.
int interrupted_writer(const std::string& target, int sig, bool ignore_first)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No core file of the signals that dump one by default.
        const struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        struct sigaction dfl;
        ::memset(&dfl, 0, sizeof dfl);
        // The disposition is set explicitly because a child inherits its parent's, and before the
        // cleanup is installed, since the cleanup has to find an ignored signal already ignored in
        // order to leave it so.
        dfl.sa_handler = ignore_first ? SIG_IGN : SIG_DFL;
        sigaction(sig, &dfl, nullptr);
        InstallSignalCleanup();
        AtomicOutFile out(target);
        // A second open writer makes the cleanup responsible for more than one temporary.
        AtomicOutFile other(target + ".pre");
        out.stream() << "half a res";
        ::raise(sig);
        // Reached only when the signal is ignored.
        out.stream() << "ult\n";
        other.stream() << "copy\n";
        CommitAll({&out, &other});
        ::_exit(0);
    }
    // This is the raw wait status; callers take it apart with WIFSIGNALED or WIFEXITED before
    // reading a signal or exit code.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(AtomicOutFileTest, SignalsRemoveTheTemporariesAndEndWithTheirStatus)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
        std::ofstream(path("r.tsl"), std::ios::trunc) << "old result\n";
        const int status = interrupted_writer(path("r.tsl"), sig, false);
        // The child must die of the signal itself. A cleanup that ended the process with an exit
        // code would fail here, because a parent such as a shell could no longer tell that the job
        // was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << " " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(read("r.tsl"), "old result\n");
        // Only the old target remains, so the temporaries of both r.tsl and r.tsl.pre are gone.
        EXPECT_EQ(entries(), 1) << sig;
    }
    // A signal ignored when the process started stays ignored.
    const int status = interrupted_writer(path("r.tsl"), SIGHUP, true);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The text written before and after the ignored signal joins up, so the writer went on
    // undisturbed.
    EXPECT_EQ(read("r.tsl"), "half a result\n");
    EXPECT_EQ(read("r.tsl.pre"), "copy\n");
    EXPECT_EQ(entries(), 2);
}

TEST_F(AtomicOutFileTest, AFileBeyondTheSizeLimitLeavesNoTemporary)
{
    std::ofstream(path("r.tsl")) << "old result\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit no_core = {0, 0}, small = {4096, 4096};
        setrlimit(RLIMIT_CORE, &no_core);
        // The limit is set in the child only, so the test process keeps its own. The child's text
        // of 1048576 bytes runs far past the 4096 allowed.
        setrlimit(RLIMIT_FSIZE, &small);
        // With an inherited SIG_IGN the write would merely fail with an error, and the child would
        // not end by the signal expected below.
        signal(SIGXFSZ, SIG_DFL);
        InstallSignalCleanup();
        AtomicOutFile out(path("r.tsl"));
        out.stream() << std::string(1 << 20, 'x');
        out.commit();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read("r.tsl"), "old result\n");
    EXPECT_EQ(entries(), 1);
}

}  // namespace
