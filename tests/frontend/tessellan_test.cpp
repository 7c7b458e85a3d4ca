// End-to-end tests: the built program, copied into a fresh directory with a
// settings file of its own (so no test reads or leaves a settings file
// beside the build), answers its console from a file of piped answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/StrFunc.h"
#include "mapping/SimPopu.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string first_token(const std::string& line)
{
    std::vector<std::string> tokens;
    return StrFunc::split_string(line, tokens) > 0 ? tokens[0] : std::string();
}

bool is_plot_block(const std::string& token)
{
    return token == "_plot_interval" || token == "_plot_interval_interaction" ||
           token == "_plot_QTL" || token == "_plot_epistasis" || token == "_F_plot_for_R";
}

// Settings of most test jobs: the additive model and few permutations keep
// the job short (the job with the built-in settings has a test of its own).
const char* const kSettings =
    "_map_epistasis 0\n"
    "_Permutation_times 200\n";

class TessellanProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessellan-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::copy_file(TESSELLAN_BINARY, dir + "/tessellan");
        fs::create_directory(dir + "/data");
        fs::copy_file(std::string(TESSELLAN_EXAMPLES) + "/dh.map", dir + "/data/dh.map");
        fs::copy_file(std::string(TESSELLAN_EXAMPLES) + "/dh.txt", dir + "/data/dh.txt");
        settings(kSettings);
    }
    void TearDown() override { fs::remove_all(dir); }

    void settings(const std::string& text) const
    {
        std::ofstream(dir + "/tessellan.conf") << text;
    }

    // Runs the program from cwd (relative to the test directory) on the
    // answers.
    Outcome run(const std::string& answers, const std::string& cwd = ".",
            const std::string& program = "./tessellan") const
    {
        std::ofstream(dir + "/answers", std::ios::binary) << answers;
        const std::string cmd = "cd '" + dir + "/" + cwd + "' && " + program + " < '" + dir +
                                "/answers' > '" + dir + "/stdout' 2> '" + dir + "/stderr'";
        const int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = slurp(dir + "/stdout");
        r.err = slurp(dir + "/stderr");
        fs::remove(dir + "/stdout");
        fs::remove(dir + "/stderr");
        fs::remove(dir + "/answers");
        return r;
    }

    // Starts the program with the arguments (none: the mapping console) in
    // the data directory's parent with its console answers from a file of
    // its own; returns the process id.  The child starts with the default
    // handling of the signals, whatever the test runner ignores.  With
    // closed_pipe the standard output is a pipe that nobody reads (as when
    // the program's output is piped into "head").
    pid_t start(const std::string& answers, const std::string& tag,
                const std::vector<std::string>& args = {}, bool closed_pipe = false) const
    {
        const std::string in = dir + "/answers." + tag;
        std::ofstream(in, std::ios::binary) << answers;
        const std::string program = dir + "/tessellan";
        const std::string out = dir + "/stdout." + tag, err = dir + "/stderr." + tag;
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_DFL);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            const int fd_in = ::open(in.c_str(), O_RDONLY);
            int fd_out = -1;
            int ends[2];
            if (!closed_pipe)
                fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            else if (::pipe(ends) == 0 && ::close(ends[0]) == 0)
                fd_out = ends[1];
            const int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd_in < 0 || fd_out < 0 || fd_err < 0) ::_exit(126);
            ::dup2(fd_in, 0);
            ::dup2(fd_out, 1);
            ::dup2(fd_err, 2);
            std::vector<char*> argv{const_cast<char*>("./tessellan")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // The names in a directory of the test, sorted.
    std::vector<std::string> names_in(const std::string& sub) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir + "/" + sub)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int wait_for(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A result text without its last line (the elapsed time, which may differ
// between runs of one job), and that line.
std::pair<std::string, std::string> split_time_line(const std::string& text)
{
    const std::string::size_type at = text.rfind("\nTime used: ");
    if (at == std::string::npos) return {text, std::string()};
    return {text.substr(0, at), text.substr(at + 1)};
}

TEST_F(TessellanProgram, MapsTheExampleToAResultAndItsPlotFreeCopy)
{
    const Outcome r = run("0\ndata/dh.map\ndata/dh.txt\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Please input the name of that result file (dh.tsl):"), std::string::npos);
    EXPECT_NE(r.out.find("Computation complete, have fun!"), std::string::npos);
    EXPECT_NE(r.out.find("\nTime used: "), std::string::npos);
    const std::string end = "\nWhole computation complete!\a\a\a\a\n";
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);

    const std::vector<std::string> result = lines_of(slurp(dir + "/data/dh.tsl"));
    const std::vector<std::string> copy = lines_of(slurp(dir + "/data/dh.pre"));
    ASSERT_FALSE(result.empty());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(result.front(), "// Result file of Tessellan");
    EXPECT_EQ(result.back().rfind("Time used: ", 0), 0u) << result.back();
    EXPECT_EQ(copy.back(), result.back());

    // Blocks of the result: both traits, their plots and effect tables.
    auto count = [](const std::vector<std::string>& lines, const std::string& token) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return first_token(l) == token; });
    };
    EXPECT_NE(std::find(result.begin(), result.end(), "_trait 1 yield"), result.end());
    EXPECT_NE(std::find(result.begin(), result.end(), "_trait 2 height"), result.end());
    EXPECT_EQ(count(result, "_plot_interval"), 2);
    EXPECT_EQ(count(result, "_plot_QTL"), 2);
    EXPECT_EQ(count(result, "_QTL_effect"), 2);

    // The copy: no plot block, every other block, its lines in the order of
    // the result.
    for (const std::string& line : copy) EXPECT_FALSE(is_plot_block(first_token(line))) << line;
    EXPECT_EQ(count(copy, "_QTL_effect"), 2);
    std::size_t at = 0;
    for (const std::string& line : copy) {
        if (first_token(line).empty()) continue;
        while (at < result.size() && result[at] != line) ++at;
        ASSERT_LT(at, result.size()) << "not in the result in this order: " << line;
        ++at;
    }

    // The planted QTL: yield on chromosomes 1 and 3, height on chromosome 2.
    auto QTL_chromosomes = [&](const std::string& trait) {
        std::vector<std::string> chr;
        auto it = std::find(result.begin(), result.end(), trait);
        it = std::find_if(it, result.end(),
                          [&](const std::string& l) { return first_token(l) == "_QTL_effect"; });
        if (result.end() - it < 2) return chr;
        for (it += 2; it != result.end() && !first_token(*it).empty(); ++it)
            chr.push_back(StrFunc::first_string(first_token(*it), '-'));
        return chr;
    };
    const std::vector<std::string> yield = QTL_chromosomes("_trait 1 yield");
    const std::vector<std::string> height = QTL_chromosomes("_trait 2 height");
    EXPECT_NE(std::find(yield.begin(), yield.end(), "1"), yield.end());
    EXPECT_NE(std::find(yield.begin(), yield.end(), "3"), yield.end());
    EXPECT_NE(std::find(height.begin(), height.end(), "2"), height.end());

    // No temporary file is left beside the result.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/data")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dh.map", "dh.pre", "dh.tsl", "dh.txt"}));
}

// The worker threads change no byte of a result: an additive backcross job,
// an F2 job with the built-in model (epistasis, interval-pair selection and
// the two-dimensional scan), a job in three environments and a backcross of
// three traits (two on the same records, one missing some; with two threads
// its scans run the traits side by side, with more its fits do), each with
// permutations, give the same result file (the elapsed-time line aside) with
// TESSELLAN_THREADS 1, 2, 7 and 15.
TEST_F(TessellanProgram, EveryThreadCountWritesTheSameResult)
{
    struct Job {
        const char* name;
        simpopu::Kind kind;
        long envs;
        const char* settings;
        bool traits;
    } jobs[] = {
        {"bc", simpopu::Kind::BC1, 1, "_map_epistasis 0\n_Permutation_times 200\n", false},
        {"f2", simpopu::Kind::F2, 1, "_Permutation_times 100\n", false},
        {"env", simpopu::Kind::DH, 3, "_map_epistasis 0\n_Permutation_times 200\n", false},
        {"traits", simpopu::Kind::BC1, 1, "_map_epistasis 0\n_Permutation_times 200\n", true},
    };
    for (const Job& job : jobs) {
        simpopu::Cross s;
        s.kind = job.kind;
        s.itvl = simpopu::even_map(2, 9, 80);
        s.n = job.envs > 1 ? 80 : 160;
        s.qtl = {{0, 33, 0.8, 0.4}, {1, 51, 0.6, 0.0}};
        s.envs = job.envs;
        if (job.traits) {
            s.affine_copies = {{-0.5, 2.0}, {1.5, -1.0}};
            s.blank_trait = 1;
            s.blank_every = 7;
        }
        simpopu::Files f;
        simpopu::write(s, f);
        fs::copy_file(f.map, dir + "/data/" + job.name + ".map");
        fs::copy_file(f.data, dir + "/data/" + job.name + ".txt");
        settings(job.settings);
        std::vector<std::string> results;
        const char* counts[] = {"1", "2", "7", "15"};
        for (const char* threads : counts) {
            const std::string answers = std::string("0\ndata/") + job.name + ".map\ndata/" +
                                        job.name + ".txt\n" + job.name + "_" + threads + "\n";
            const Outcome r =
                run(answers, ".", std::string("TESSELLAN_THREADS=") + threads + " ./tessellan");
            ASSERT_EQ(r.status, 0) << job.name << " " << threads << ": " << r.err;
            std::string text;
            for (const std::string& line :
                 lines_of(slurp(dir + "/data/" + job.name + "_" + threads + ".tsl")))
                if (line.rfind("Time used:", 0) != 0) text += line + "\n";
            ASSERT_GT(text.size(), 1000u) << job.name;
            results.push_back(text);
        }
        for (std::size_t k = 1; k < results.size(); ++k)
            EXPECT_TRUE(results[k] == results[0])
                << job.name << ": " << counts[k] << " threads differ from 1";
    }
    // A thread count that is not a number is refused with its name.
    const Outcome bad = run("0\ndata/dh.map\ndata/dh.txt\n\n", ".", "TESSELLAN_THREADS=many ./tessellan");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("TESSELLAN_THREADS"), std::string::npos) << bad.err;
}

TEST_F(TessellanProgram, BuiltInSettingsMapEpistasisWithTheTwoDimensionalScan)
{
    // Without a settings file the program writes its defaults and maps with
    // them: for the doubled haploids of the example the epistasis model with
    // the interval-pair selection, 1000 permutations.
    fs::remove(dir + "/tessellan.conf");
    const Outcome r = run("0\ndata/dh.map\ndata/dh.txt\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(slurp(dir + "/tessellan.conf").find("_map_epistasis 1"), std::string::npos);
    std::size_t at = 0;
    for (const char* msg :
         {"Marker interval selection complete!", "1D genome scan complete!",
          "Marker interval interaction analysis ......",
          "Marker interval interaction analysis complete!",
          "Partial 2D genome scan for epistasis ......", "Partial 2D genome scan complete!",
          "Now perform genetic effect estimation ......", "Computation complete, have fun!"}) {
        const std::size_t next = r.out.find(std::string(msg) + "\n\n", at);
        ASSERT_NE(next, std::string::npos) << msg;
        at = next;
    }

    const std::vector<std::string> result = lines_of(slurp(dir + "/data/dh.tsl"));
    const std::vector<std::string> copy = lines_of(slurp(dir + "/data/dh.pre"));
    auto count = [](const std::vector<std::string>& lines, const std::string& token) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return first_token(l) == token; });
    };
    EXPECT_EQ(count(result, "_plot_interval"), 2);
    EXPECT_EQ(count(result, "_plot_interval_interaction"), 2);
    EXPECT_EQ(count(result, "_plot_QTL"), 2);
    EXPECT_EQ(count(result, "_QTL_effect"), 2);
    // The pair grid of a trait: one line per candidate interval (13 in the
    // example), each with one value per candidate interval.
    const auto grid = std::find(result.begin(), result.end(), "_plot_interval_interaction");
    ASSERT_GT(result.end() - grid, 15);
    for (long i = 0; i < 13; ++i) {
        std::vector<std::string> tok;
        StrFunc::split_string(grid[2 + i], tok);
        EXPECT_EQ(tok.size(), 13u) << i;
    }
    EXPECT_EQ(grid[15], "");
    for (const std::string& line : copy) EXPECT_FALSE(is_plot_block(first_token(line))) << line;
    EXPECT_EQ(count(copy, "_QTL_effect"), 2);
    EXPECT_EQ(count(copy, "_epistasis_effect"), count(result, "_epistasis_effect"));
}

TEST_F(TessellanProgram, UnwritableResultFailsBeforeTheAnalysis)
{
    const Outcome r = run("0\ndata/dh.map\ndata/dh.txt\nnosuch/run\n");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "Can not open file \"data/nosuch/run.tsl\"!\n");
    EXPECT_EQ(r.out.find("Marker interval selection"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Whole computation complete!"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/data/run.pre"));
}

TEST_F(TessellanProgram, JobsWritingOneResultAtOnceLeaveOneJobsWholePair)
{
    // Two jobs of two data sets answer the same result name and run at
    // once: after every interleaving both end well, and the result and its
    // copy on disk are the whole pair of one of them, with no temporary left.
    settings("_map_epistasis 0\n_Permutation_times 100\n_Gibbs_sample_size 1000\n");
    fs::rename(dir + "/data/dh.txt", dir + "/data/a.txt");
    std::string b = slurp(dir + "/data/a.txt");
    b.replace(b.find("line yield height;"), 18, "line weight height;");
    std::ofstream(dir + "/data/b.txt") << b;
    const std::string answers_a = "0\ndata/dh.map\ndata/a.txt\nout\n";
    const std::string answers_b = "0\ndata/dh.map\ndata/b.txt\nout\n";

    struct Pair {
        std::string result, copy;
        bool operator==(const Pair& o) const { return result == o.result && copy == o.copy; }
    };
    auto pair_on_disk = [&](std::string* time_line) {
        const auto result = split_time_line(slurp(dir + "/data/out.tsl"));
        const auto copy = split_time_line(slurp(dir + "/data/out.pre"));
        EXPECT_EQ(result.second, copy.second);
        EXPECT_EQ(result.second.rfind("Time used: ", 0), 0u) << result.second;
        if (time_line) *time_line = result.second;
        return Pair{result.first, copy.first};
    };
    ASSERT_EQ(WEXITSTATUS(wait_for(start(answers_a, "a"))), 0) << slurp(dir + "/stderr.a");
    const Pair a = pair_on_disk(nullptr);
    ASSERT_EQ(WEXITSTATUS(wait_for(start(answers_b, "b"))), 0) << slurp(dir + "/stderr.b");
    const Pair b_pair = pair_on_disk(nullptr);
    ASSERT_FALSE(a == b_pair);

    const std::vector<std::string> expected_names = {"a.txt", "b.txt", "dh.map", "out.pre", "out.tsl"};
    for (int trial = 0; trial < 16; ++trial) {
        const pid_t first = start(answers_a, "a");
        const pid_t second = start(answers_b, "b");
        const int status_a = wait_for(first), status_b = wait_for(second);
        ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << slurp(dir + "/stderr.a");
        ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << slurp(dir + "/stderr.b");
        const Pair now = pair_on_disk(nullptr);
        EXPECT_TRUE(now == a || now == b_pair) << "trial " << trial;
        EXPECT_EQ(names_in("data"), expected_names) << "trial " << trial;
    }
}

TEST_F(TessellanProgram, InterruptedJobLeavesTheOldResultAndNoTemporary)
{
    // The built-in settings make a job long enough to be interrupted during
    // its analysis, while its temporaries exist.
    settings("");
    std::ofstream(dir + "/data/dh.tsl") << "old result\n";
    std::ofstream(dir + "/data/dh.pre") << "old copy\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t pid = start("0\ndata/dh.map\ndata/dh.txt\n\n", "job");
        bool seen = false;
        for (int wait = 0; wait < 20000 && !seen; ++wait) {
            for (const std::string& name : names_in("data"))
                if (name.find(".tmp") != std::string::npos) seen = true;
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(seen) << sig;
        ::kill(pid, sig);
        const int status = wait_for(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(names_in("data"), (std::vector<std::string>{"dh.map", "dh.pre", "dh.tsl", "dh.txt"}));
        EXPECT_EQ(slurp(dir + "/data/dh.tsl"), "old result\n");
        EXPECT_EQ(slurp(dir + "/data/dh.pre"), "old copy\n");
    }
}

TEST_F(TessellanProgram, PowerStudyOnAClosedPipeLeavesTheOldSummaryAndNoTemporary)
{
    // A power study piped into a reader that has gone (output into "head")
    // ends by the closed pipe at its first progress line, while its summary
    // is being written: the old summary stays and no temporary is left.
    fs::copy_file(std::string(TESSELLAN_EXAMPLES) + "/sim_f2.par", dir + "/data/sim_f2.par");
    std::ofstream(dir + "/data/power.txt") << "old summary\n";
    const pid_t pid = start("", "power", {"power", "data/sim_f2.par", "data/power.txt", "20"}, true);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << slurp(dir + "/stderr.power");
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(slurp(dir + "/data/power.txt"), "old summary\n");
    for (const std::string& name : names_in(".")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    for (const std::string& name : names_in("data")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(TessellanProgram, ResultNamesAreCheckedWithTheirCopyAndTheSettingsFile)
{
    std::ofstream(dir + "/data/dh.tsl") << "old result\n";
    // A copy that cannot be written stops the job before the analysis,
    // and the old result stays.
    fs::create_directory(dir + "/data/dh.pre");
    const Outcome copy = run("0\ndata/dh.map\ndata/dh.txt\n\n");
    EXPECT_EQ(copy.status, 1);
    EXPECT_EQ(copy.err, "Can not open file \"data/dh.pre\"!\n");
    EXPECT_EQ(copy.out.find("Marker interval selection"), std::string::npos) << copy.out;
    EXPECT_EQ(slurp(dir + "/data/dh.tsl"), "old result\n");
    fs::remove(dir + "/data/dh.pre");

    // The settings file is never replaced by a result.
    const Outcome conf = run("0\ndata/dh.map\ndata/dh.txt\n../tessellan.conf\n");
    EXPECT_EQ(conf.status, 1);
    EXPECT_EQ(conf.err,
              "The result file \"data/../tessellan.conf\" would replace the settings file "
              "\"./tessellan.conf\"; choose another name!\n");
    EXPECT_EQ(slurp(dir + "/tessellan.conf"), kSettings);

    // A named pipe as the data file is refused, not opened.
    ASSERT_EQ(::mkfifo((dir + "/data/pipe.txt").c_str(), 0600), 0);
    const Outcome pipe = run("0\ndata/dh.map\ndata/pipe.txt\n\n");
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.err,
              "The data file \"data/pipe.txt\" is not a regular file (a named pipe, device or "
              "socket); give the name of a file!\n");
}

TEST_F(TessellanProgram, StartedThroughPathItReadsTheSettingsBesideItself)
{
    settings("_max_decimal 16\n");
    fs::create_directory(dir + "/work");
    const Outcome r = run("", "work", "PATH='" + dir + "':\"$PATH\" tessellan");
    EXPECT_EQ(r.status, 1);
    const std::string conf = fs::canonical(dir).string() + "/tessellan.conf";
    EXPECT_EQ(r.err.rfind("Invalid option after \"_max_decimal\" in the config file! (\"" + conf + "\"", 0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/work/tessellan.conf"));
}

// The example data with the heterozygote declared and a few calls of
// marker codes set to code (first field of a record: the line, then the
// codes of the 16 markers).
std::string with_calls(std::string text, const char* population, char code)
{
    text.replace(text.find("_MarkerCode P1=A P2=B"), 21, "_MarkerCode P1=A P2=B F1=H");
    text.replace(text.find("_Population DH"), 14, std::string("_Population ") + population);
    const struct {
        const char* line;
        int marker;
    } calls[] = {{"L003", 2}, {"L010", 5}, {"L010", 6}, {"L042", 13}, {"L077", 2}};
    for (const auto& c : calls) {
        std::size_t at = text.find(std::string("\n") + c.line + " ") + 1;
        for (int field = 0; field <= c.marker; ++field) at = text.find(' ', at) + 1;
        text[at] = code;
    }
    return text;
}

TEST_F(TessellanProgram, HeterozygousCallsOfInbredLinesMapAsMissing)
{
    // Doubled haploids and RI lines with a few heterozygous calls map like
    // the same files with those calls missing, byte for byte; the console
    // says so in one line.
    const std::string example = slurp(dir + "/data/dh.txt");
    for (const char* population : {"DH", "RI"}) {
        SCOPED_TRACE(population);
        std::ofstream(dir + "/data/h.txt") << with_calls(example, population, 'H');
        std::ofstream(dir + "/data/m.txt") << with_calls(example, population, '.');
        const Outcome h = run("0\ndata/dh.map\ndata/h.txt\n\n");
        const Outcome m = run("0\ndata/dh.map\ndata/m.txt\n\n");
        ASSERT_EQ(h.status, 0) << h.err;
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_EQ(split_time_line(slurp(dir + "/data/h.tsl")).first, split_time_line(slurp(dir + "/data/m.tsl")).first);
        EXPECT_EQ(split_time_line(slurp(dir + "/data/h.pre")).first, split_time_line(slurp(dir + "/data/m.pre")).first);
        const std::string line = std::string("The data file \"data/h.txt\": 5 marker call(s) of type F1, which this ") +
                                 population + " population cannot carry, at 4 marker(s) (c1m3, c1m6, c2m1, c3m3) "
                                 "are read as missing.\n\n";
        const std::size_t at = h.out.find(line);
        ASSERT_NE(at, std::string::npos) << h.out;
        std::string h_out = h.out;
        h_out.erase(at, line.size());
        auto without_times = [](std::string text) {
            for (std::size_t t = text.find("Time used: "); t != std::string::npos; t = text.find("Time used: ", t + 1))
                text.erase(t, text.find('\n', t) - t);
            return text;
        };
        EXPECT_EQ(without_times(h_out), without_times(replace_all(m.out, "m.tsl", "h.tsl")));
    }
}

TEST_F(TessellanProgram, SimulatedRecombinantInbredLinesMapEndToEnd)
{
    // Nine selfings leave about one heterozygous call in 512; the simulated
    // RI lines map all the same.
    std::ofstream(dir + "/ri.par")
        << "_map_file \"data/ri.map\"\n_data_file \"data/ri.txt\"\n_QTL_effect_file \"data/ri.eff\"\n"
           "_seed 11\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n"
           "_V(Er)/Vp 0.4\n_trait_mean 10\n"
           "_cross_information F F F F F F F F F\n_progeny_number 150 1 1 1 1 1 1 1 1\n"
           "_existed_linkage_map no\n_chromosome_number 3\n_marker_number 11 11 11\n"
           "_interval_distance 10 10 10\n_distance_variance 0 0 0\n"
           "_QTL_number 1\n_QTL Q1\n_in_chromosome 2\n_marker_interval 4\n_distance 5\n"
           "_A_effect 1\n_D_effect 0\n_QTL_end\n_epistasis_number 0\n";
    const Outcome sim = run("ri.par\n", ".", "./tessellan simulate");
    ASSERT_EQ(sim.status, 0) << sim.err;
    const std::string data = slurp(dir + "/data/ri.txt");
    ASSERT_NE(data.find("_Population\tRI"), std::string::npos);
    const std::string block = data.substr(data.find("*MarkerBegin*"), data.find("*MarkerEnd*") - data.find("*MarkerBegin*"));
    ASSERT_NE(block.find("\tH"), std::string::npos) << "no heterozygous call simulated";

    const Outcome r = run("0\ndata/ri.map\ndata/ri.txt\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("population cannot carry"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Whole computation complete!"), std::string::npos);
    const std::string result = slurp(dir + "/data/ri.tsl");
    EXPECT_NE(result.find("_QTL_effect"), std::string::npos);
}

TEST_F(TessellanProgram, BadAnswersEndTheProgramWithAMessage)
{
    const struct {
        const char* answers;
        const char* error;
    } cases[] = {
        {"", "End of input: no answer given for the format of source files!\n"},
        {"0\ndata/dh.map\n", "End of input: no data file given!\n"},
        {"0\ndata/dh.map\ndata/dh.txt", "End of input: no answer given for the result file name!\n"},
        {"zero\ndata/dh.map\ndata/dh.txt\n\n",
         "Invalid format \"zero\" of source files: choose 0 for Tessellan data format, 1 for QTL "
         "Cartographer OUT format or 2 for MapMaker/QTL format!\n"},
        {"0\ndata/dh.map\ndata/none.txt\n\n", "Can not open the data file \"data/none.txt\" !\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.answers);
        EXPECT_NE(r.status, 0) << c.answers;
        EXPECT_EQ(r.err, c.error) << c.answers;
    }
    EXPECT_FALSE(fs::exists(dir + "/data/dh.tsl"));
    EXPECT_FALSE(fs::exists(dir + "/data/none.tsl"));
}

TEST_F(TessellanProgram, SettingsFileLivesBesideTheProgram)
{
    // Started from another directory, the program writes its default
    // settings beside itself, not in the working directory.
    fs::remove(dir + "/tessellan.conf");
    fs::create_directory(dir + "/work");
    const Outcome r = run("", "work", "../tessellan");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(fs::exists(dir + "/tessellan.conf"));
    EXPECT_FALSE(fs::exists(dir + "/work/tessellan.conf"));
    EXPECT_NE(slurp(dir + "/tessellan.conf").find("_map_epistasis 1"), std::string::npos);

    // A value out of range stops the program before the console starts.
    settings("_max_decimal 16\n");
    const Outcome bad = run("0\ndata/dh.map\ndata/dh.txt\n\n");
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err, "Invalid option after \"_max_decimal\" in the config file! (\"./tessellan.conf\", "
                       "line 1: the value \"16\"; allowed: 0 to 15)\n");
    EXPECT_EQ(bad.out, "");
}

TEST_F(TessellanProgram, ToolSelectionRefusesUnknownToolsAndWrongArgumentCounts)
{
    const struct {
        const char* program;
        const char* first_line;
    } cases[] = {
        {"./tessellan nosuch", "Unknown tool \"nosuch\"!"},
        {"./tessellan hpi extra", "Wrong number of arguments for \"hpi\"!"},
        {"./tessellan heterosis-f 0 a.map b.txt", "Wrong number of arguments for \"heterosis-f\"!"},
        {"./tessellan heterosis-f 0 a.map b.txt c.txt 10 x",
         "Wrong number of arguments for \"heterosis-f\"!"},
        {"./tessellan heterosis-t 0 a.map b.txt", "Wrong number of arguments for \"heterosis-t\"!"},
        {"./tessellan heterosis-t 0 a.map b.txt c.txt 10",
         "Wrong number of arguments for \"heterosis-t\"!"},
    };
    for (const auto& c : cases) {
        const Outcome r = run("", ".", c.program);
        EXPECT_EQ(r.status, 2) << c.program;
        EXPECT_EQ(r.out, "") << c.program;
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_GE(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0], c.first_line);
        EXPECT_EQ(lines[1].rfind("Usage: tessellan ", 0), 0u) << lines[1];
        // Every tool of the table is listed with its arguments.
        EXPECT_NE(r.err.find("\n  hpi\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n  heterosis-f FORMAT MAP_FILE DATA_FILE RESULT_FILE [PERMUTATIONS]\n"),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n  heterosis-t FORMAT MAP_FILE DATA_FILE RESULT_FILE\n"),
                  std::string::npos) << r.err;
    }
}

TEST_F(TessellanProgram, EveryToolLoadsTheSettingsAndReportsItsErrors)
{
    // The host-pathogen console runs behind the tool name: the settings are
    // read first (a bad value stops it before its dialogue), and its errors
    // end the program with a message and a non-zero status.
    settings("_max_decimal 16\n");
    const Outcome bad = run("", ".", "./tessellan hpi");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("Invalid option after \"_max_decimal\" in the config file! (", 0), 0u)
        << bad.err;
    EXPECT_EQ(bad.out, "");

    settings(kSettings);
    const Outcome r = run("", ".", "./tessellan hpi");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_NE(r.out, "");
}

// The marker F test of heterosis as a tool: the result is exactly the one of
// the test's golden files (same data, same settings), the permutation count
// defaults to the settings, and bad requests are refused before any result
// appears.
TEST_F(TessellanProgram, HeterosisFToolWritesTheResultOfTheMarkerFTest)
{
    const std::string data = TESSELLAN_TEST_DATA;
    for (const char* name : {"het_f2.map", "het_f2.txt"})
        fs::copy_file(data + "/" + name, dir + "/data/" + name);
    settings("_Gibbs_sample_size 1000\n_Permutation_times 100\n");

    const Outcome fdr = run("", ".", "./tessellan heterosis-f 0 data/het_f2.map data/het_f2.txt fdr.txt 0");
    ASSERT_EQ(fdr.status, 0) << fdr.err;
    EXPECT_EQ(fdr.err, "");
    EXPECT_NE(fdr.out.find("Perform two-marker scan for heterosis......"), std::string::npos);
    EXPECT_TRUE(slurp(dir + "/fdr.txt") == slurp(data + "/het_f2_fdr.txt"));

    // Without the count: the settings' 100 permutations.
    const Outcome permu = run("", ".", "./tessellan heterosis-f 0 data/het_f2.map data/het_f2.txt permu.txt");
    ASSERT_EQ(permu.status, 0) << permu.err;
    EXPECT_TRUE(slurp(dir + "/permu.txt") == slurp(data + "/het_f2_permu.txt"));

    const std::string text = slurp(dir + "/data/het_f2.txt");
    const struct { const char* args; const char* message; } refused[] = {
        {"0 data/het_f2.map data/het_f2.txt data/het_f2.txt 0",
         "The result file \"data/het_f2.txt\" would replace the input file"},
        {"0 data/het_f2.map data/het_f2.txt out.txt ten", "Invalid permutation count \"ten\""},
        {"0 data/het_f2.map data/het_f2.txt out.txt 100000000",
         "Invalid permutation count \"100000000\": at most 5000 permutations"},
        {"0 data/het_f2.map data/het_f2.txt out.txt 10",
         "10 permutation(s) are too few for the marker level 0.05"},
        {"3 data/het_f2.map data/het_f2.txt out.txt 0", "Invalid format \"3\""},
        {"0 data/dh.map data/dh.txt out.txt 0", "(population code 0) can not"},
        {"0 data/het_f2.map data/het_f2.txt nosuch/out.txt 0",
         "Can not open the file \"nosuch/out.txt\" for output!\n"},
    };
    for (const auto& c : refused) {
        const Outcome r = run("", ".", std::string("./tessellan heterosis-f ") + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir + "/out.txt")) << c.args;
    }
    EXPECT_TRUE(slurp(dir + "/data/het_f2.txt") == text);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "fdr.txt", "permu.txt", "tessellan",
                                               "tessellan.conf"}));
}

// The marker t tests of heterosis as a tool: the result is the test's golden
// file of the small F2, and bad requests are refused before any result
// appears.
TEST_F(TessellanProgram, HeterosisTToolWritesTheResultOfTheMarkerTTests)
{
    const std::string data = TESSELLAN_TEST_DATA;
    for (const char* name : {"golden_f2.map", "golden_f2.txt"})
        fs::copy_file(data + "/" + name, dir + "/data/" + name);
    const Outcome r =
        run("", ".", "./tessellan heterosis-t 0 data/golden_f2.map data/golden_f2.txt het_t.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Perform three-marker scan for heterosis......"), std::string::npos);
    EXPECT_TRUE(slurp(dir + "/het_t.txt") == slurp(data + "/golden_f2_het_t.txt"));

    const std::string text = slurp(dir + "/data/golden_f2.txt");
    std::string big = text;
    big.replace(big.find("F001 48.881;"), 12, "F001 1e200;");
    std::ofstream(dir + "/data/big.txt") << big;
    const struct { const char* args; const char* message; } refused[] = {
        {"0 data/golden_f2.map data/golden_f2.txt data/golden_f2.map",
         "The result file \"data/golden_f2.map\" would replace the input file"},
        {"0 data/golden_f2.map data/big.txt out.txt",
         "The heterosis t test of the data file \"data/big.txt\" takes trait values of at most "
         "1e+150 in size, but the value of observation 1 of the trait \"height\" is 1e+200!"},
        {"x data/golden_f2.map data/golden_f2.txt out.txt", "Invalid format \"x\""},
        {"0 data/dh.map data/dh.txt out.txt",
         "The heterosis t test of the data file \"data/dh.txt\" needs a population"},
        {"0 data/golden_f2.map data/golden_f2.txt nosuch/out.txt",
         "Can not open the file \"nosuch/out.txt\" for output!\n"},
        {"0 data/golden_f2.map data/nosuch.txt out.txt", "data/nosuch.txt"},
    };
    for (const auto& c : refused) {
        const Outcome bad = run("", ".", std::string("./tessellan heterosis-t ") + c.args);
        EXPECT_EQ(bad.status, 1) << c.args;
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << c.args << ": " << bad.err;
        EXPECT_FALSE(fs::exists(dir + "/out.txt")) << c.args;
    }
    EXPECT_TRUE(slurp(dir + "/data/golden_f2.txt") == text);
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"data", "het_t.txt", "tessellan",
                                                      "tessellan.conf"}));
}

}  // namespace
