/*
 * Tests how the settings file is written, read and refused, judged by the global settings it
 * changes and by the error texts. The fixture gives each test its own directory and a snapshot of
 * the globals, which is put back afterwards because the whole process shares them. Most tests pass
 * a text to load, which writes it to the file, runs read_config and turns a thrown error into a
 * string to compare. Tables of accepted and rejected texts restore the snapshot before a row where
 * an earlier one could have left values behind.
 */
#include "foundation/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/OutputNames.h"

namespace fs = std::filesystem;

namespace {

// Every setting, so a test can change them freely and put them back.
struct Settings {
    // The initialisers copy the globals when an object is constructed, so each Settings is a
    // snapshot of that moment and later changes do not reach it. A setting added here needs its
    // line in restore() as well, or a test's change would leak into the next test.
    bool out4R = g_out4R;
    long seed = g_seed, result_type = g_result_type, map_function = g_map_function;
    long precision = g_precision;
    bool show_all_peaks = g_ShowAllPeaks, show_f = g_ShowF_val;
    double sl_effect = g_SL_effect;
    long gibbs = g_GibbsSmplSize, drop_off = g_drop_off;
    double sl_qtl = g_SL_QTL;
    bool sup_gen = g_SupGenPre;
    long permu = g_PermuTimes;
    double wk_spd = g_wk_spd, test_wnd = g_test_wnd, sl_mk = g_SL_mk, flt_wnd = g_flt_wnd;
    bool scan2d = g_2D_scan, high_epi = g_MapHighOrderEpi, domi = g_MapDomiance, epi = g_MapEpi;
    double sl_cov = g_SL_Covariate;
    long lg_crt = g_LG_CrtMkNum;
    double lg_dist = g_LG_GroupDistance, lg_sl_group = g_LG_SL_Group;
    long lg_crit = g_LG_GroupCrit, lg_map = g_LG_MapFunc;
    double lg_flt = g_LG_SL_FltMk;

    // Leaves the snapshot as it is, so it can be called again and again, as the table tests do
    // between rows.
    void restore() const {
        g_out4R = out4R; g_seed = seed; g_result_type = result_type; g_map_function = map_function;
        g_precision = precision; g_ShowAllPeaks = show_all_peaks; g_ShowF_val = show_f;
        g_SL_effect = sl_effect; g_GibbsSmplSize = gibbs; g_drop_off = drop_off; g_SL_QTL = sl_qtl;
        g_SupGenPre = sup_gen; g_PermuTimes = permu; g_wk_spd = wk_spd; g_test_wnd = test_wnd;
        g_SL_mk = sl_mk; g_flt_wnd = flt_wnd; g_2D_scan = scan2d; g_MapHighOrderEpi = high_epi;
        g_MapDomiance = domi; g_MapEpi = epi; g_SL_Covariate = sl_cov; g_LG_CrtMkNum = lg_crt;
        g_LG_GroupDistance = lg_dist; g_LG_SL_Group = lg_sl_group; g_LG_GroupCrit = lg_crit;
        g_LG_MapFunc = lg_map; g_LG_SL_FltMk = lg_flt;
    }
};

// The built-in defaults, as listed with the settings.
void expect_defaults() {
    // The values are spelled out instead of taken from a snapshot, so a change of a built-in
    // default shows up here. Doubles are compared exactly: the text 0.05 in a file must be read as
    // the same double as the literal 0.05.
    EXPECT_FALSE(g_out4R);
    EXPECT_EQ(g_seed, -5251949);
    EXPECT_EQ(g_result_type, 0);
    // This is not the setting behind the "_map_function" key. That key sets g_LG_MapFunc, whose
    // default is 1.
    EXPECT_EQ(g_map_function, 0);
    EXPECT_EQ(g_precision, 4);
    EXPECT_FALSE(g_ShowAllPeaks);
    EXPECT_TRUE(g_ShowF_val);
    EXPECT_EQ(g_SL_effect, 0.05);
    EXPECT_EQ(g_GibbsSmplSize, 20000);
    EXPECT_EQ(g_drop_off, 10);
    EXPECT_EQ(g_SL_QTL, 0.05);
    EXPECT_TRUE(g_SupGenPre);
    EXPECT_EQ(g_PermuTimes, 1000);
    EXPECT_EQ(g_wk_spd, 1.0);
    EXPECT_EQ(g_test_wnd, 10.0);
    EXPECT_EQ(g_SL_mk, 0.05);
    EXPECT_EQ(g_flt_wnd, 10.0);
    EXPECT_TRUE(g_2D_scan);
    EXPECT_TRUE(g_MapHighOrderEpi);
    EXPECT_TRUE(g_MapDomiance);
    EXPECT_TRUE(g_MapEpi);
    EXPECT_EQ(g_SL_Covariate, 0.2);
    EXPECT_EQ(g_LG_CrtMkNum, 3);
    EXPECT_EQ(g_LG_GroupDistance, 50.0);
    EXPECT_EQ(g_LG_SL_Group, 0.05);
    EXPECT_EQ(g_LG_GroupCrit, 0);
    EXPECT_EQ(g_LG_MapFunc, 1);
    EXPECT_EQ(g_LG_SL_FltMk, 0.05);
}

// Sets every keyed setting to a valid value other than its default.
void set_all_keyed_to_other_values() {
    // These values must also lie in the ranges read_config accepts, because WrittenValuesReadBack
    // reads them back from a file. Zero passes for g_PermuTimes and g_GibbsSmplSize although their
    // ranges otherwise begin at 100 and 1000. g_seed, g_result_type, g_map_function and g_drop_off
    // have no key in the file and are left alone.
    g_LG_SL_FltMk = 0.01; g_LG_MapFunc = 0; g_LG_GroupCrit = 1; g_LG_SL_Group = 0.02;
    g_LG_GroupDistance = 30; g_LG_CrtMkNum = 5; g_MapEpi = false; g_MapHighOrderEpi = false;
    g_2D_scan = false; g_SL_mk = 0.1; g_test_wnd = 5; g_wk_spd = 2; g_flt_wnd = 20;
    g_SL_QTL = 0.01; g_PermuTimes = 0; g_GibbsSmplSize = 0; g_SupGenPre = false;
    g_SL_effect = 0.01; g_ShowF_val = false; g_ShowAllPeaks = true; g_precision = 6;
    g_out4R = true;
}

std::string read_file(const fs::path& p) {
    // Binary mode keeps line ends as they are, which the byte-for-byte comparison needs. A file
    // that cannot be opened gives an empty text, not an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of an exception, prefixed "char*: " or "string: " by its kind.
std::string error_of(const std::function<void()>& f) {
    // Thrown C strings and std::string objects do not derive from std::exception, so each kind
    // needs its own handler. An exception of another type passes through and fails the test.
    try {
        f();
    } catch (const char* m) {
        return std::string("char*: ") + m;
    } catch (const std::string& m) {
        return "string: " + m;
    }
    // Returned when f ends normally, so a test can check for success and for failure with the same
    // string comparison.
    return "no error";
}

// The exact bytes of a fresh settings file, odd spellings included. A change to the writer's
// wording, key order or number format has to be made here too. Numbers are in their short form, so
// 50.0 is written as 50 and 1.0 as 1. The "Configuration for ..." banner lines carry no #, so the
// reader has to pass over such plain words when it reads this text back.
const char* const kDefaultFile =
    "###############################\n"
    "# Config file of Tessellan\n"
    "###############################\n"
    "\n"
    "#############################################\n"
    "Configuration for Linkage Group Construction\n"
    "#############################################\n"
    "# Significant level (SL) for filtering markers\n"
    "_SL_filter_marker 0.05\n"
    "\n"
    "# Map function used for linkage group construction, 0 for haldane and 1 for kosambi\n"
    "_map_function 1\n"
    "\n"
    "# Grouping criteria, 0 for p value and 1 for distance\n"
    "_grouping_criteria 0\n"
    "\n"
    "# The significant level (SL) for grouping\n"
    "_SL_grouping 0.05\n"
    "\n"
    "# The critical distance for grouping, unit cM\n"
    "_critical_distance 50\n"
    "\n"
    "# If the marker number of a linkage group less than the following critical number, the linkage will be removed\n"
    "_critical_marker_number 3\n"
    "\n"
    "#############################\n"
    "Configuration for QTL Mapping\n"
    "#############################\n"
    "# Whether map epistasis, 1 for yes and 0 for no\n"
    "_map_epistasis 1\n"
    "\n"
    "# Whether map AD, DA and DD effects in F2 or IF2 population, 1 for yes and 0 for no\n"
    "_map_high_order_epistasis 1\n"
    "\n"
    "# Whether do 2-dimensional scan to detect epistatic QTLs without main effects, 1 for yes and 0 for no\n"
    "_2D_scan 1\n"
    "\n"
    "# Experimetal-wise significant level (SL) in candidate marker (or marker interaction) detection\n"
    "_SL_marker 0.05\n"
    "\n"
    "# Define a window adjacent to the testing interval (one for each direction)\n"
    "# Within the window, no marker will be selected as cofactor (unit cM)\n"
    "_test_window 10\n"
    "\n"
    "# The space between two adjacent test point in genome scan (unit cM)\n"
    "_walk_speed 1\n"
    "\n"
    "# Define a window to distinguish two adjacent test statistic peaks whether they are two QTLs or not\n"
    "_filter_window 10\n"
    "\n"
    "# Experimetal-wise significant level (SL) in putative QTL (or epistasis) detection\n"
    "_SL_QTL 0.05\n"
    "\n"
    "# The times of permutation shuffling, 0 indicate not doing permutation\n"
    "_Permutation_times 1000\n"
    "\n"
    "# The Gibbs sampling size of MCMC procedure\n"
    "_Gibbs_sample_size 20000\n"
    "\n"
    "# Predict superior genotypes based on QTL effects, 1 for yes and 0 for no\n"
    "_superior_genotype_prediction 1\n"
    "\n"
    "# The threshold probabilty to present significant QTL effects\n"
    "_SL_effect 0.05\n"
    "\n"
    "# Show the F values when doing the genome search, 1 for yes and 0 for no\n"
    "_show_F_value 1\n"
    "\n"
    "# Show the all peaks when doing the genome search, 1 for yes and 0 for no\n"
    "_show_all_peaks 0\n"
    "\n"
    "# Specifies the maximum number of decimal places to display value in the output\n"
    "_max_decimal 4\n"
    "\n"
    "# Output F plots for R, 1 for yes and 0 for no\n"
    "_output_for_R 0\n";

// The framework constructs a new fixture object for each test, so the snapshot in saved_ is taken
// before SetUp and the test body can change a setting.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test programs that run side by side out of each
        // other's directories.
        dir_ = fs::temp_directory_path() /
               ("tessellan_config_" + std::to_string(::getpid()) + "_" + info->name());
        // A run that was killed may have left a directory of the same name, and an old settings
        // file in it would spoil the test of the missing file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The file name is joined straight onto this text, so the slash at the end is needed.
        dir_text_ = dir_.string() + "/";
    }
    void TearDown() override {
        // The globals are put back first, so trouble with removing the directory cannot keep
        // changed settings alive.
        saved_.restore();
        std::error_code ec;
        // The error_code form reports a failed removal through ec instead of throwing out of the
        // clean-up.
        fs::remove_all(dir_, ec);
    }

    fs::path conf() const { return dir_ / "tessellan.conf"; }
    void write_conf(const std::string& text) const {
        // Binary mode lets the tests place CR, zero and high bytes exactly. The stream is closed
        // on return, so the text is on file before read_config opens it.
        std::ofstream out(conf(), std::ios::binary);
        out << text;
    }
    // Reads a settings file holding text; returns the error text, if any.
    std::string load(const std::string& text) {
        write_conf(text);
        // With the flag 1 the file is looked for in the directory passed, with 0 in the working
        // directory.
        return error_of([&] { config::read_config(1, dir_text_); });
    }

    Settings saved_;
    fs::path dir_;
    std::string dir_text_;
};

TEST_F(ConfigTest, MissingFileIsWrittenWithDefaultsByteForByte) {
    // With a file already there, read_config would read it instead of writing the defaults.
    ASSERT_FALSE(fs::exists(conf()));
    EXPECT_EQ(error_of([&] { config::read_config(1, dir_text_); }), "no error");
    EXPECT_EQ(read_file(conf()), kDefaultFile);
    expect_defaults();
}

TEST_F(ConfigTest, DefaultsFileReadsBackEverySetting) {
    // This has to run while the globals still hold the defaults, since the file is written from
    // them. write_config takes the path of the file itself, while read_config takes the directory.
    config::write_config(1, conf().string());
    // Every keyed setting away from its default: reading must restore each one.
    set_all_keyed_to_other_values();
    EXPECT_EQ(error_of([&] { config::read_config(1, dir_text_); }), "no error");
    expect_defaults();
}

TEST_F(ConfigTest, WrittenValuesReadBack) {
    set_all_keyed_to_other_values();
    config::write_config(1, conf().string());
    const std::string text = read_file(conf());
    // Switches are written as 1 or 0, and 30.0 appears as 30.
    EXPECT_NE(text.find("_output_for_R 1\n"), std::string::npos);
    EXPECT_NE(text.find("_SL_filter_marker 0.01\n"), std::string::npos);
    EXPECT_NE(text.find("_critical_distance 30\n"), std::string::npos);
    // Going back to the defaults first means that the other values can come only from the file.
    // Without this step a key that was never read would still compare equal.
    saved_.restore();
    config::read_config(1, dir_text_);
    // Taken before the globals are set again: now holds what was read, expected holds what was
    // written. Setting them a second time saves keeping a separate list of the expected values.
    Settings now;
    set_all_keyed_to_other_values();
    Settings expected;
    EXPECT_EQ(now.lg_flt, expected.lg_flt);
    EXPECT_EQ(now.lg_map, expected.lg_map);
    EXPECT_EQ(now.lg_crit, expected.lg_crit);
    EXPECT_EQ(now.lg_sl_group, expected.lg_sl_group);
    EXPECT_EQ(now.lg_dist, expected.lg_dist);
    EXPECT_EQ(now.lg_crt, expected.lg_crt);
    EXPECT_EQ(now.epi, expected.epi);
    EXPECT_EQ(now.high_epi, expected.high_epi);
    EXPECT_EQ(now.scan2d, expected.scan2d);
    EXPECT_EQ(now.sl_mk, expected.sl_mk);
    EXPECT_EQ(now.test_wnd, expected.test_wnd);
    EXPECT_EQ(now.wk_spd, expected.wk_spd);
    EXPECT_EQ(now.flt_wnd, expected.flt_wnd);
    EXPECT_EQ(now.sl_qtl, expected.sl_qtl);
    EXPECT_EQ(now.permu, expected.permu);
    EXPECT_EQ(now.gibbs, expected.gibbs);
    EXPECT_EQ(now.sup_gen, expected.sup_gen);
    EXPECT_EQ(now.sl_effect, expected.sl_effect);
    EXPECT_EQ(now.show_f, expected.show_f);
    EXPECT_EQ(now.show_all_peaks, expected.show_all_peaks);
    EXPECT_EQ(now.precision, expected.precision);
    EXPECT_EQ(now.out4R, expected.out4R);
}

TEST_F(ConfigTest, WorkingDirectoryWhenFlagIsZero) {
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before TearDown removes dir_. The directory passed does not exist, so using it in spite of
    // the flag 0 would give an error.
    fs::current_path(dir_);
    const std::string err = error_of([] { config::read_config(0, "/no/such/dir/"); });
    fs::current_path(before);
    EXPECT_EQ(err, "no error");
    EXPECT_EQ(read_file(conf()), kDefaultFile);
}

TEST_F(ConfigTest, EmptyFileOrFileOfCommentsKeepsDefaults) {
    // None of these texts has a word outside a comment, and that counts as a valid file without
    // settings. Words with no key among them are an error instead, as the next test shows.
    for (const char* text : {"", "\n\n", "# only a comment\n\n  # and another\n"}) {
        EXPECT_EQ(load(text), "no error") << text;
        expect_defaults();
    }
}

TEST_F(ConfigTest, FileWithoutAnyReadableKeyIsAnError) {
    // Junk, a UTF-16 file and stray words: no key can be read, so the file
    // is reported instead of being silently replaced by the defaults.
    std::string utf16 = "\xff\xfe";
    // Each character is followed by a zero byte, as in little-endian UTF-16, so the bytes of
    // "_SL_QTL" never stand side by side and no key matches.
    for (char c : std::string("_SL_QTL 0.1\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The length 10 is passed because the last text contains zero bytes, at which a plain C string
    // would end. Its literal is split behind \x7f, or the E would be read as part of the hex
    // escape.
    const std::string texts[] = {"Banner words only\n0.1 0.3\n", utf16,
                                 std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)};
    for (const std::string& text : texts) {
        saved_.restore();
        const std::string err = load(text);
        EXPECT_EQ(err, "string: No setting can be read from the configuration file \"" +
                           conf().string() +
                           "\": none of its words is a key (is it a text file of keys and values?)!")
            << text;
        expect_defaults();
    }
}

TEST_F(ConfigTest, CarriageReturnsAloneEndLinesLikeLineFeeds) {
    // A comment ends at a CR as at an LF, so the keys after it are read.
    EXPECT_EQ(load("# comment\r_SL_QTL 0.1\r# another\r_SL_marker 0.1\r"), "no error");
    // If a comment ran on to a line feed, the first # would swallow this whole text, and both
    // settings would keep 0.05.
    EXPECT_EQ(g_SL_QTL, 0.1);
    EXPECT_EQ(g_SL_mk, 0.1);
    saved_.restore();
    const std::string err = load("# first\r# second\r_SL_QTL 0.3\r");
    EXPECT_NE(err.find("line 3:"), std::string::npos) << err;
}

TEST_F(ConfigTest, MisspeltKeysAreReportedWithTheirLineAndSkipped) {
    ::testing::internal::CaptureStderr();
    // A leading underscore marks a word as meant to be a key, so the unknown "_walkspeed" and
    // "_sl" draw warnings. "walk_speed" has none and is passed over in silence, as are the stray
    // numbers 2 and 3, so g_wk_spd stays at 1.
    const std::string err = load("# settings\n_walkspeed 2\n_SL_QTL 0.1 _sl\n\nwalk_speed 3\n");
    // Ends the capture before the checks, so that their own messages can reach the terminal again.
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "no error");
    EXPECT_EQ(g_SL_QTL, 0.1);
    EXPECT_EQ(g_wk_spd, 1.0);
    const std::string path = conf().string();
    EXPECT_EQ(warnings, "Warning: \"_walkspeed\" on line 2 of the config file \"" + path +
                            "\" is no setting and is ignored!\n"
                            "Warning: \"_sl\" on line 3 of the config file \"" + path +
                            "\" is no setting and is ignored!\n");
}

TEST_F(ConfigTest, SettingsFileIsProtectedFromEveryOutput) {
    EXPECT_EQ(load("_SL_QTL 0.1\n"), "no error");
    try {
        // The list of inputs names only a.map, yet the refusal must name the settings file that
        // was just read.
        OutputNames::RefuseInput(conf().string(), "result file", {"a.map"});
        ADD_FAILURE() << "not refused";
    } catch (const std::string& msg) {
        EXPECT_EQ(msg, "The result file \"" + conf().string() + "\" would replace the settings file \"" +
                           conf().string() + "\"; choose another name!");
    }
    // The constructor itself must throw. The check of the content below then shows that the file
    // was neither emptied nor replaced.
    EXPECT_THROW(AtomicOutFile out(conf().string()), std::string);
    EXPECT_EQ(read_file(conf()), "_SL_QTL 0.1\n");
}

// A settings text that must load without error, and a condition on the globals. The condition is a
// function because it has to be evaluated after the load, not when the table is built.
struct Accepted {
    const char* text;
    std::function<bool()> holds;
};

TEST_F(ConfigTest, AcceptedValues) {
    // A repeated key takes its last value, key names ignore case, and a value may stand on a later
    // line than its key. A # starts a comment even when glued to the next word, unlike in
    // StrFunc::goto_str, where it must stand alone. Many numbers sit on the edge of their range,
    // such as 1e-8 for "_SL_QTL", 100 and 5000 for "_Permutation_times" and 15 for "_max_decimal".
    const Accepted cases[] = {
        {"_sl_qtl 0.1\n", [] { return g_SL_QTL == 0.1; }},
        {"_SL_QTL 0.1\n_walk_speed 2\n_SL_QTL 0.01\n", [] { return g_SL_QTL == 0.01 && g_wk_spd == 2; }},
        {"#_SL_QTL 0.1\n", [] { return g_SL_QTL == 0.05; }},
        {"_SL_QTL 0.1 #_SL_QTL 0.2 _SL_marker 0.2\n", [] { return g_SL_QTL == 0.1 && g_SL_mk == 0.05; }},
        {"_SL_QTL\n\n  0.2\n", [] { return g_SL_QTL == 0.2; }},
        {"_SL_QTL 1e-8\n", [] { return g_SL_QTL == 1e-8; }},
        {"_SL_QTL 0.1\r\n_SL_marker 0.1\r\n", [] { return g_SL_QTL == 0.1 && g_SL_mk == 0.1; }},
        // A file saved with a byte-order mark keeps its first key.
        {"\xEF\xBB\xBF_SL_QTL 0.1\n_SL_marker 0.1\n", [] { return g_SL_QTL == 0.1 && g_SL_mk == 0.1; }},
        {"_Permutation_times 0\n", [] { return g_PermuTimes == 0; }},
        {"_PERMUTATION_TIMES 100\n", [] { return g_PermuTimes == 100; }},
        {"_Permutation_times 5000\n", [] { return g_PermuTimes == 5000; }},
        {"_Gibbs_sample_size 0\n", [] { return g_GibbsSmplSize == 0; }},
        {"_Gibbs_sample_size 50000\n", [] { return g_GibbsSmplSize == 50000; }},
        {"_Gibbs_sample_size 1000\n", [] { return g_GibbsSmplSize == 1000; }},
        {"_max_decimal 15\n", [] { return g_precision == 15; }},
        {"_max_decimal 0\n", [] { return g_precision == 0; }},
        {"_filter_window 2\n", [] { return g_flt_wnd == 2; }},
        {"_test_window 0\n", [] { return g_test_wnd == 0; }},
        {"_critical_distance 150\n_critical_marker_number 10\n",
         [] { return g_LG_GroupDistance == 150 && g_LG_CrtMkNum == 10; }},
        {"_map_function 0\n", [] { return g_LG_MapFunc == 0; }},
        {"_map_function 7\n", [] { return g_LG_MapFunc == 7; }},
        {"_show_F_value 0 _output_for_R 1\n", [] { return !g_ShowF_val && g_out4R; }},
        {"_grouping_criteria 1\n", [] { return g_LG_GroupCrit == 1; }},
    };
    for (const Accepted& c : cases) {
        // Without this the rows would depend on each other: the second row leaves g_SL_QTL at
        // 0.01, and the third expects the default 0.05.
        saved_.restore();
        EXPECT_EQ(load(c.text), "no error") << c.text;
        EXPECT_TRUE(c.holds()) << c.text;
    }
}

// A settings text that must be refused, and a part of the error it causes. One test expects
// message right behind the "string: " prefix, the other anywhere in the error.
struct Rejected {
    const char* text;
    const char* message;
};

TEST_F(ConfigTest, OutOfRangeValuesThrowTheirKeysTextAndChangeNothing) {
    // Many values lie just past a limit, such as 99 and 5001 around 100 to 5000, or 1.99 below 2.
    // The message texts are fixed strings with small differences: "_permutation_times" is in lower
    // case there whatever the file says, and the texts for "_show_F_value" and "_show_all_peaks"
    // end without an exclamation mark.
    const Rejected cases[] = {
        {"_SL_QTL 0.3\n", "Invalid option after \"_SL_QTL\" in the config file!"},
        {"_SL_QTL 0\n", "Invalid option after \"_SL_QTL\" in the config file!"},
        {"_Permutation_times 99\n", "Invalid option after \"_permutation_times\" in the config file!"},
        {"_Permutation_times 5001\n", "Invalid option after \"_permutation_times\" in the config file!"},
        {"_Permutation_times -1\n", "Invalid option after \"_permutation_times\" in the config file!"},
        {"_Gibbs_sample_size 999\n", "Invalid option after \"_Gibbs_sample_size\" in the config file!"},
        {"_Gibbs_sample_size 50001\n", "Invalid option after \"_Gibbs_sample_size\" in the config file!"},
        {"_max_decimal 16\n", "Invalid option after \"_max_decimal\" in the config file!"},
        {"_max_decimal -1\n", "Invalid option after \"_max_decimal\" in the config file!"},
        {"_show_F_value 2\n", "Invalid option after \"_show_F_value\" in the config file"},
        {"_show_all_peaks -1\n", "Invalid option after \"_show_all_peaks\" in the config file"},
        {"_output_for_R 2\n", "Invalid option after \"_output_for_R\" in the config file!"},
        {"_map_epistasis 3\n", "Invalid option after \"_map_epistasis\" in the config file!"},
        {"_map_high_order_epistasis 2\n", "Invalid option after \"_map_high_order_epistasis\" in the config file!"},
        {"_2D_scan 2\n", "Invalid option after \"_2D_scan\" in the config file!"},
        {"_superior_genotype_prediction 2\n",
         "Invalid option after \"_superior_genotype_prediction\" in the config file!"},
        {"_SL_filter_marker 0.11\n", "Invalid option after \"_SL_filter_marker\" in the config file!"},
        {"_grouping_criteria 2\n", "Invalid option after \"_grouping_criteria\" in the config file!"},
        {"_SL_grouping 0\n", "Invalid option after \"_SL_grouping\" in the config file!"},
        {"_critical_distance 9.99\n", "Invalid option after \"_critical_distance\" in the config file!"},
        {"_critical_marker_number 0\n", "Invalid option after \"_critical_marker_number\" in the config file!"},
        {"_SL_marker 0.21\n", "Invalid option after \"_SL_marker\" in the config file!"},
        {"_test_window -0.5\n", "Invalid option after \"_test_window\" in the config file!"},
        {"_walk_speed 10.5\n", "Invalid option after \"_walk_speed\" in the config file!"},
        {"_filter_window 1.99\n", "Invalid option after \"_filter_window\" in the config file!"},
        {"_SL_effect 0.2\n", "Invalid option after \"_SL_effect\" in the config file!"},
    };
    // Each refusal begins with its key's own text and goes on with the file,
    // the line, the value and the values allowed.
    const std::string where = " (\"" + conf().string() + "\", line 1: the value \"";
    for (const Rejected& c : cases) {
        saved_.restore();
        const std::string err = load(c.text);
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // error begins with this text.
        EXPECT_EQ(err.rfind(std::string("string: ") + c.message + where, 0), 0u) << err;
        expect_defaults();
    }
    const struct {
        const char* text;
        const char* tail;
    } allowed[] = {
        {"_Permutation_times 99\n", "99\"; allowed: 0, or 100 to 5000)"},
        {"_Gibbs_sample_size 999\n", "999\"; allowed: 0, or 1000 to 50000)"},
        {"_max_decimal 16\n", "16\"; allowed: 0 to 15)"},
        {"_SL_QTL 0.3\n", "0.3\"; allowed: a number from 1e-08 to 0.2)"},
        {"_show_F_value 2\n", "2\"; allowed: 0 or 1)"},
    };
    for (const auto& c : allowed) {
        const std::string err = load(c.text);
        const std::string tail = where + c.tail;
        // The sizes are unsigned, so for an error shorter than tail the subtraction below would
        // wrap round and substr would throw. The assertion stops the test before that.
        ASSERT_GE(err.size(), tail.size()) << err;
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
    }
}

TEST_F(ConfigTest, RejectedValueStopsReadingButKeepsEarlierKeys) {
    // Settings are applied as they are read and are not rolled back: "_SL_marker" keeps its new
    // 0.1, while "_SL_effect" behind the refused key is never reached and stays at 0.05.
    EXPECT_EQ(load("_SL_marker 0.1\n_SL_QTL 0.3\n_SL_effect 0.01\n"),
              "string: Invalid option after \"_SL_QTL\" in the config file! (\"" + conf().string() +
                  "\", line 2: the value \"0.3\"; allowed: a number from 1e-08 to 0.2)");
    EXPECT_EQ(g_SL_mk, 0.1);
    EXPECT_EQ(g_SL_QTL, 0.05);
    EXPECT_EQ(g_SL_effect, 0.05);
}

TEST_F(ConfigTest, UnreadableValueIsAnErrorNamingKeyValueAndFile) {
    const std::string path = conf().string();
    // A value must be a number of its key's type from its first character to its last. So 0.1x
    // fails for the letter behind it, 100.5 for not being whole, and 1e999 and the 23 nines for
    // overflowing their types. These errors repeat the key as the file spells it, unlike the fixed
    // texts for values out of range.
    const Rejected cases[] = {
        {"_SL_marker abc\n_SL_QTL 0.1\n", "\"abc\" after \"_SL_marker\""},
        {"_SL_QTL 1e999\n", "\"1e999\" after \"_SL_QTL\""},
        {"_SL_QTL 0.1x\n", "\"0.1x\" after \"_SL_QTL\""},
        {"_Permutation_times 100.5\n", "\"100.5\" after \"_Permutation_times\""},
        {"_max_decimal 99999999999999999999999\n", "\"99999999999999999999999\" after \"_max_decimal\""},
        {"_show_F_value yes\n", "\"yes\" after \"_show_F_value\""},
        {"_map_function K\n", "\"K\" after \"_map_function\""},
    };
    for (const Rejected& c : cases) {
        saved_.restore();
        const std::string err = load(c.text);
        EXPECT_EQ(err.rfind("string: Invalid value ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("\"" + path + "\""), std::string::npos) << err;
        expect_defaults();
    }
    // The refusal names the line and the values allowed as well.
    saved_.restore();
    // 1e3 would be a valid 1000 for a key that takes decimals, but a key for whole numbers accepts
    // no exponent.
    EXPECT_EQ(load("# permutations\n_Permutation_times 1e3\n"),
              "string: Invalid value \"1e3\" after \"_Permutation_times\" in the config file \"" + path +
                  "\", line 2 (allowed: 0, or 100 to 5000)!");
    // A key at the very end of the file without a value.
    saved_.restore();
    // The first pair on the line has already been applied when the missing value is noticed, so
    // g_SL_QTL keeps 0.1.
    EXPECT_EQ(load("_SL_QTL 0.1 _SL_marker"),
              "string: Missing value after \"_SL_marker\" at the end of the config file \"" + path + "\"!");
    EXPECT_EQ(g_SL_QTL, 0.1);
    EXPECT_EQ(g_SL_mk, 0.05);
}

TEST_F(ConfigTest, UnwritableDirectoryNamesThePathAndChangesNothing) {
    // The file is missing, so read_config tries to create it, but it does not create the directory
    // above it.
    const std::string missing_dir = dir_text_ + "no_such_dir/";
    const std::string path = missing_dir + "tessellan.conf";
    EXPECT_EQ(error_of([&] { config::read_config(1, missing_dir); }),
              "string: Can not create the configuration file \"" + path + "\"!");
    EXPECT_FALSE(fs::exists(path));
    expect_defaults();
}

TEST_F(ConfigTest, ExistingButUnreadableFileIsReportedNotOverwritten) {
    // A directory in place of the file can be neither read nor replaced.
    fs::create_directory(conf());
    const std::string err = error_of([&] { config::read_config(1, dir_text_); });
    // The opening words and the path are checked, and the wording between them is left open.
    EXPECT_EQ(err.rfind("string: Can not ", 0), 0u) << err;
    EXPECT_NE(err.find("\"" + conf().string() + "\""), std::string::npos) << err;
    // The directory must still be there, which shows that the defaults were not written in its
    // place.
    EXPECT_TRUE(fs::is_directory(conf()));
    expect_defaults();
}

}  // namespace
