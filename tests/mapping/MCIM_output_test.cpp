// The result file of the additive model: its blocks in order, the field
// layout of the effect table, the plot blocks, the R block and the golden
// file of a small doubled-haploid job.
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StrFunc.h"
#include "mapping/MCIM_D.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct.h"
#include "mapping/mk_slct_D.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace {

class Output : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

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
    std::vector<std::string> t;
    return StrFunc::split_string(line, t) > 0 ? t[0] : std::string();
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

std::string pad(const std::string& s, std::size_t w)
{
    return s.size() >= w ? s + " " : s + std::string(w - s.size(), ' ');
}

// The whole pipeline on a population file pair, and its result file.
struct JobRun {
    std::unique_ptr<MCIM> m;
    std::string text;
    JobRun(data* p, long permutations, bool plots = true, bool dominance = false)
    {
        if (dominance)
            m.reset(new MCIM_D(p, new mk_slct_D(p)));
        else
            m.reset(new MCIM(p, new mk_slct(p)));
        m->implement(permutations);
        std::ostringstream os;
        m->output(os, g_precision, 15, plots, plots);
        text = os.str();
    }
};

// The golden file of a small DH job, checked by hand once: the trait
// "grain" has its QTL in the second interval of chromosome 1 (the data were
// drawn with a QTL at 30 cM, effect +1.2), the trait "noise" has none.
TEST_F(Output, GoldenFileOfADoubledHaploidJob)
{
    g_precision = 4;
    g_ShowAllPeaks = true;
    g_out4R = true;
    g_SupGenPre = true;
    const std::string dir = TESSELLAN_TEST_DATA;
    JobRun run(data_creator::malloc_data(0, dir + "/golden_dh.map", dir + "/golden_dh.txt"), 200);
    const std::string golden = slurp(dir + "/golden_dh.tsl");
    if (golden != run.text) {
        std::ofstream(::testing::TempDir() + "golden_dh.actual.tsl") << run.text;
        ADD_FAILURE() << "the result differs from tests/data/golden_dh.tsl; it was written to "
                      << ::testing::TempDir() << "golden_dh.actual.tsl";
    }
    // The layout the readers rely on, whatever the numbers.
    const std::vector<std::string> lines = lines_of(run.text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "// Result file of Tessellan");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
}

// The same for a small F2 job of the dominance model: the trait "height"
// has its QTL on chromosome 2 between markers 2 and 3 (drawn at 25 cM with
// a = +1.0, d = +0.8).
TEST_F(Output, GoldenFileOfAnF2Job)
{
    g_precision = 4;
    g_ShowAllPeaks = false;
    g_out4R = false;
    g_SupGenPre = true;
    const std::string dir = TESSELLAN_TEST_DATA;
    JobRun run(data_creator::malloc_data(0, dir + "/golden_f2.map", dir + "/golden_f2.txt"), 200,
               true, true);
    const std::string golden = slurp(dir + "/golden_f2.tsl");
    if (golden != run.text) {
        std::ofstream(::testing::TempDir() + "golden_f2.actual.tsl") << run.text;
        ADD_FAILURE() << "the result differs from tests/data/golden_f2.tsl; it was written to "
                      << ::testing::TempDir() << "golden_f2.actual.tsl";
    }
}

// A simulated job whose result blocks are looked at one by one.
struct SimJob {
    simpopu::Files f;
    data* popu;
    explicit SimJob(long n = 120, double a = 1.2)
    {
        simpopu::Cross s;
        s.kind = simpopu::Kind::DH;
        s.itvl = simpopu::even_map(2, 6, 100);
        s.n = n;
        s.qtl = {{0, 50, a, 0}};
        s.scaled_copies = {0.0};   // the second trait is constant 0: replaced below
        s.seed = 17;
        simpopu::write(s, f);
        // Trait 2 without QTL: plain noise.
        std::ifstream in(f.data);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string d = text.str();
        std::ostringstream fixed;
        std::istringstream lines(d);
        std::string line;
        bool traits = false;
        long row = 0;
        while (std::getline(lines, line)) {
            if (line == "*TraitEnd*") traits = false;
            if (traits && row++ > 0) {
                const std::string::size_type last = line.rfind(' ');
                const double noise = 3.0 + 0.01 * static_cast<double>((row * 37) % 101);
                line = line.substr(0, last) + " " + std::to_string(noise) + ";";
            }
            if (line == "*TraitBegin*") traits = true;
            fixed << line << "\n";
        }
        std::ofstream(f.data) << fixed.str();
        popu = simpopu::load_files(simpopu::Kind::DH, f);
    }
};

TEST_F(Output, BlocksOfTraitsWithAndWithoutQTL)
{
    g_precision = 4;
    g_ShowAllPeaks = false;
    g_out4R = false;
    g_SupGenPre = true;
    SimJob job;
    JobRun run(job.popu, 0);
    MCIM& m = *run.m;
    ASSERT_FALSE(m._QTL_itvl[0].empty()) << "trait 1 has a QTL";
    ASSERT_TRUE(m._QTL_itvl[1].empty()) << "trait 2 has none";
    const std::vector<std::string> lines = lines_of(run.text);

    // Trait 2: its line, the plot blocks, the two empty lines around its
    // empty heritability text and the empty line after its (empty)
    // genotype text; nothing else.
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("_trait 2 ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "_trait 2 y2");
    std::vector<std::string> rest(lines.begin() + static_cast<long>(at) + 1, lines.end());
    std::vector<std::string> heads;
    for (const std::string& l : rest)
        if (!first_token(l).empty() && first_token(l)[0] == '_') heads.push_back(first_token(l));
    EXPECT_EQ(heads, (std::vector<std::string>{"_plot_interval", "_critical_value", "_interval",
                                               "_plot_QTL", "_critical_value", "_interval",
                                               "_distance"}));
    ASSERT_GE(rest.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rest.end() - 4, rest.end()),
              (std::vector<std::string>{"", "", "", ""}))
        << "the empty lines of the scan plot, the heritability text and the genotype text";

    // Trait 1: variance components, effect table and heritabilities and
    // genotypes in this order.
    std::vector<std::string> order;
    for (std::size_t k = 0; k < at; ++k) {
        const std::string tok = first_token(lines[k]);
        if (tok == "_variance_components" || tok == "_QTL_effect" || tok == "_QTL_heritability" ||
            tok == "_genotype_value" || tok == "_superior_genotype" || tok == "_plot_QTL" ||
            tok == "_plot_interval")
            order.push_back(tok);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"_plot_interval", "_plot_QTL",
                                               "_variance_components", "_QTL_effect",
                                               "_QTL_heritability", "_genotype_value",
                                               "_superior_genotype"}));
    // Every line of the effect table ends with ";".
    std::size_t eff = 0;
    while (first_token(lines[eff]) != "_QTL_effect") ++eff;
    EXPECT_EQ(lines[eff + 1], m._QTL_eff_lines[0][0] + ";");
    for (std::size_t j = 1; j < m._QTL_eff_lines[0].size(); ++j)
        EXPECT_EQ(lines[eff + 1 + j], m._QTL_eff_lines[0][j] + ";");
    EXPECT_EQ(lines[eff + m._QTL_eff_lines[0].size() + 1], "");

    // Every plot block ends with an empty line and has none inside.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string tok = first_token(lines[k]);
        if (tok != "_plot_QTL" && tok != "_plot_interval") continue;
        std::size_t e = k;
        while (e < lines.size() && !lines[e].empty()) ++e;
        EXPECT_EQ(e - k, tok == "_plot_QTL" ? 5u : 4u) << "block at line " << k;
    }

    // Without plots and without genotype prediction.
    std::ostringstream plain;
    g_SupGenPre = false;
    m.output(plain, 4, 15, false, false);
    for (const std::string& l : lines_of(plain.str())) {
        EXPECT_NE(first_token(l), "_plot_QTL");
        EXPECT_NE(first_token(l), "_plot_interval");
        EXPECT_NE(first_token(l), "_genotype_value");
    }
}

// A trait with QTL of which none has P < g_SL_QTL: the variance components,
// "_QTL_effect" and the header line alone.
TEST_F(Output, TraitWithoutSignificantQTLHasTheHeaderAlone)
{
    g_precision = 4;
    g_SupGenPre = false;
    g_ShowAllPeaks = false;
    g_out4R = false;
    SimJob job;
    std::unique_ptr<MCIM> m(new MCIM(job.popu, new mk_slct(job.popu)));
    m->init(0);
    m->_QTL_itvl = {{3}, {}};
    m->_QTL_dst = {{10.0}, {}};
    m->_QTL_CI = {{{45.0}, {55.0}}, {{}, {}}};
    g_SL_QTL = 1e-300;
    m->full_mdl(4);
    std::ostringstream os;
    m->output(os, 4, 15, false, false);
    const std::vector<std::string> lines = lines_of(os.str());
    std::vector<std::string> expect = {"// Result file of Tessellan", "", "", "_trait 1 y1", ""};
    for (const std::string& l : lines_of(m->_var_comp_text[0])) expect.push_back(l);
    expect.push_back("");
    expect.push_back("_QTL_effect");
    expect.push_back(m->_QTL_eff_lines[0][0] + ";");
    expect.push_back("");
    for (const std::string& l : lines_of(m->_QTL_h2_text[0])) expect.push_back(l);
    expect.push_back("");
    expect.push_back("_trait 2 y2");
    expect.push_back("");
    expect.push_back("");
    expect.push_back("");
    EXPECT_EQ(lines, expect);
    ASSERT_EQ(m->_QTL_eff_lines[0].size(), 1u);
    EXPECT_EQ(first_token(m->_QTL_eff_lines[0][0]), "QTL");
}

TEST_F(Output, NumberFields)
{
    SimJob job(40);
    std::unique_ptr<MCIM> m(new MCIM(job.popu, new mk_slct(job.popu)));
    m->init(0);
    g_SL_QTL = 0.05;
    struct Case {
        double est, se, p;
        long prec;
        std::string text;
        bool below;
    };
    const Case cases[] = {
        {-0.5, 0.1, 3.2e-9, 4, pad("-0.5000", 12) + pad("0.1000", 12) + pad("0.000000", 12), true},
        {2.0, 1.0, 0.05, 4, pad("2.0000", 12) + pad("1.0000", 12) + pad("0.050000", 12), false},
        {1.25, 0.5, 0.0123456, 2, pad("1.25", 10) + pad("0.50", 10) + pad("0.012346", 10), true},
        // A value that fills its field stays a token of its own.
        {-12345.5, 1234567.25, 0.5, 4,
         pad("-12345.5000", 12) + "1234567.2500 " + pad("0.500000", 12), false},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(c.prec);
        EXPECT_EQ(m->OutputFixEff(c.est, c.se, c.p, os, c.prec, c.prec + 8), c.below);
        EXPECT_EQ(os.str(), c.text);
        EXPECT_EQ(os.precision(), c.prec);
        std::vector<std::string> t;
        EXPECT_EQ(StrFunc::split_string(os.str(), t), 3);
    }
    // Names and locations: interval 10 is the 4th interval of chromosome 2.
    std::ostringstream os;
    m->OutputQTLName(os, 10, 10);
    EXPECT_EQ(os.str(), pad("2-4", 10));
    os.str("");
    m->output_QTL_loc(10, 7.3, 61.0, 79.96, os, 13, 12, true);
    EXPECT_EQ(os.str(),
              pad("2-4", 10) + pad("c2m4-c2m5", 13) + pad("67.3", 12) + pad("61.0-80.0", 15));
    os.str("");
    m->OutputStringPlusint("G+GE", 12, os, 5);
    EXPECT_EQ(os.str(), "G+GE12 ");
}

// A marker name of 3 characters gives the name column its least width 12,
// one of 8 characters 2 * 8 + 5 = 21.
TEST_F(Output, NameColumnWidth)
{
    g_precision = 4;
    char tmpl[] = "/tmp/tessellan_namesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (const std::string name : {"abc", "abcdefgh"}) {
        std::ofstream(dir + "/n.map") << "_Chromosomes 1\n_MarkerNumbers 3\n_DistanceUnit cM\n"
                                         "*MapBegin*\nMarker# c1\n1 0\n2 20\n3 20\n*MapEnd*\n";
        std::ofstream d(dir + "/n.txt");
        d << "_Population DH\n_Genotypes 12\n_Observations 12\n_TotalMarker 3\n_TraitNumber 1\n"
             "_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n*MarkerBegin*\nline "
          << name.substr(0, name.size() - 1) << "1 " << name.substr(0, name.size() - 1) << "2 x;\n";
        const char* g[12] = {"A A A", "A A B", "B B B", "B A A", "A B B", "B B A",
                             "A A A", "B B B", "A B A", "B A B", "A A B", "B B A"};
        for (int i = 0; i < 12; ++i) d << "L" << i << " " << g[i] << ";\n";
        d << "*MarkerEnd*\n*TraitBegin*\nline y;\n";
        for (int i = 0; i < 12; ++i)
            d << "L" << i << " " << (g[i][0] == 'A' ? 3.0 : 1.0) + 0.1 * (i % 3) << ";\n";
        d << "*TraitEnd*\n";
        d.close();
        std::unique_ptr<data> p(data_creator::malloc_data(0, dir + "/n.map", dir + "/n.txt"));
        std::unique_ptr<MCIM> m(new MCIM(p.get(), new mk_slct(p.get())));
        p.release();
        m->init(0);
        m->_QTL_itvl = {{1}};
        m->_QTL_dst = {{0.0}};
        m->_QTL_CI = {{{0.0}, {5.0}}};
        m->full_mdl(4);
        const std::size_t width = name.size() == 3 ? 12 : 21;
        EXPECT_EQ(m->_QTL_eff_lines[0][0].substr(10, width + 8),
                  pad("interval", width) + "position");
    }
    std::remove((dir + "/n.map").c_str());
    std::remove((dir + "/n.txt").c_str());
    rmdir(dir.c_str());
}

// The R block: the cumulative marker axis, the chromosome midpoints and the
// scan positions of the first trait, with 2 decimals.
TEST_F(Output, BlockForR)
{
    g_precision = 4;
    g_out4R = true;
    g_SupGenPre = false;
    g_ShowAllPeaks = false;
    SimJob job;
    JobRun run(job.popu, 0, false);
    MCIM& m = *run.m;
    const std::vector<std::string> lines = lines_of(run.text);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "_F_plot_for_R") ++at;
    ASSERT_EQ(lines.size(), at + 8) << "the R block ends the file";
    std::ostringstream crt;
    crt.setf(std::ios::fixed);
    crt.precision(2);
    crt << m._crt_F_1D[0] << "\t" << m._crt_F_1D[1] << "\t";
    EXPECT_EQ(lines[at + 1], crt.str());
    // Two chromosomes of 100 cM: midpoints 50 and 150; markers every 20 cM.
    EXPECT_EQ(lines[at + 2], "50.00 150.00 ");
    EXPECT_EQ(lines[at + 3], "0.00 20.00 40.00 60.00 80.00 100.00 100.00 120.00 140.00 160.00 "
                             "180.00 200.00 ");
    std::ostringstream pos;
    pos.setf(std::ios::fixed);
    pos.precision(2);
    for (std::size_t k = 0; k < m._itvl_1D[0].size(); ++k) {
        const long s = m._itvl_1D[0][k];
        pos << m._dst_1D[0][k] + 20.0 * (s - 1) - (s > 6 ? 20.0 : 0.0) << " ";
    }
    EXPECT_EQ(lines[at + 4], pos.str());
    EXPECT_EQ(lines[at + 5], "y1 y2 ");
    std::vector<std::string> F;
    EXPECT_EQ(StrFunc::split_string(lines[at + 6], F), static_cast<long>(m._F_1D[0].size()));
    EXPECT_EQ(F[0], ResultText::Fixed(m._F_1D[0][0], 2));
}

// A stream that takes n characters and then fails.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(long n) : left(n) {}

protected:
    int overflow(int c) override
    {
        if (left-- <= 0) return traits_type::eof();
        return c;
    }

private:
    long left;
};

TEST_F(Output, StreamFailuresAreReported)
{
    g_SupGenPre = false;
    g_out4R = false;
    g_ShowAllPeaks = false;
    SimJob job(60);
    JobRun run(job.popu, 0);
    for (long n : {0L, 100L, 1000L}) {
        FailingBuf buf(n);
        std::ostream os(&buf);
        EXPECT_THROW(run.m->output(os, 4, 15, true, true), const char*) << n;
    }
}

// Writing before the mapping has run is refused, not read past the lists.
TEST_F(Output, ResultOfAModelThatHasNotRunIsRefused)
{
    SimJob job(40);
    std::unique_ptr<MCIM> m(new MCIM(job.popu, new mk_slct(job.popu)));
    m->init(0);
    std::ostringstream os;
    EXPECT_THROW(m->output(os, 4, 15, false, false), std::string);
}

}  // namespace
