// The host-pathogen simulation: its parameter file, the pairing of hosts
// with pathogens, the phenotypes against their formula, the five files and
// their loading through the four-file form of the population factory.
#include "simulation/simu_HPI.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HPIFixture.h"
#include "SimuFixture.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "foundation/StrFunc.h"
#include "frontend/MCIM_HPI_console.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace {

using hpi_test::HPIParam;
using simu_test::failure_of;
using simu_test::slurp;

class HPISimulation : public ::testing::Test {
protected:
    SettingsSnapshot settings;

    void run(simu_HPI& s, const HPIParam& p)
    {
        p.write("hpi.par");
        s.implement("hpi.par", true, true);
    }
    simu_test::Failure failure(const HPIParam& p)
    {
        p.write("hpi.par");
        simu_HPI s;
        return failure_of([&] { s.implement("hpi.par", true, true); });
    }
};

// The combinations of a run: (host, pathogen) of every observation.
std::vector<std::pair<long, long>> combinations(const simu_HPI& s)
{
    std::vector<std::pair<long, long>> out;
    for (std::size_t o = 0; o < s._host._geno_idx.size(); ++o)
        out.emplace_back(s._host._geno_idx[o], s._pathogen._geno_idx[o]);
    return out;
}

TEST_F(HPISimulation, PairingGivesDistinctCombinationsHostByHost)
{
    for (long count : {96L, 20L, 8L, 2L}) {
        SCOPED_TRACE(count);
        HPIParam p;
        p.hpc = "_HPC_number " + std::to_string(count) + "\n";
        simu_HPI s;
        run(s, p);
        const std::vector<std::pair<long, long>> c = combinations(s);
        ASSERT_EQ(static_cast<long>(c.size()), count);
        EXPECT_EQ(s._host._n_obs, count);
        EXPECT_EQ(s._pathogen._n_obs, count);
        const std::set<std::pair<long, long>> distinct(c.begin(), c.end());
        EXPECT_EQ(distinct.size(), c.size());
        EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
        }));
        std::vector<long> per_host(12, 0);
        for (const auto& hp : c) {
            ASSERT_LT(hp.first, 12);
            ASSERT_LT(hp.second, 8);
            ++per_host[static_cast<std::size_t>(hp.first)];
        }
        // Every host meets every pathogen once at 12 x 8; 20 combinations
        // give each host one or two partners (two rounds).
        if (count == 96) {
            EXPECT_EQ(*std::min_element(per_host.begin(), per_host.end()), 8);
        }
        if (count == 20) {
            EXPECT_LE(*std::max_element(per_host.begin(), per_host.end()), 2);
        }
    }
    // More combinations than hosts x pathogens, or fewer than two: refused
    // before any pairing.
    for (const char* hpc : {"_HPC_number 97\n", "_HPC_number 1\n"}) {
        HPIParam p;
        p.hpc = hpc;
        const simu_test::Failure f = failure(p);
        EXPECT_NE(f.text.find("Invalid value of \"_HPC_number\""), std::string::npos) << f.text;
        EXPECT_NE(f.text.find("12 hosts and 8 pathogens"), std::string::npos) << f.text;
    }
    // Below hosts x pathogens but above the observations an experiment may
    // lay out: refused before the pairing sizes anything.
    simu_HPI big;
    big._host._popu_size = 100000;
    big._pathogen._popu_size = 100000;
    big._HPC_n = cross_simu::kMaxObservations + 1;
    const simu_test::Failure f = failure_of([&] { big.gnrt_gen_indx(); });
    EXPECT_NE(f.text.find("at most 100000000!"), std::string::npos) << f.text;
    EXPECT_TRUE(big._host._geno_idx.empty());
}

// The draws of the pairing in their order, replayed on the same stream: in
// round j every host with fewer than j partners draws a pathogen, then every
// pathogen with fewer than j partners draws a host; a repeated combination
// is dropped; the combinations are listed host by host in the order drawn.
TEST_F(HPISimulation, PairingDrawsInTheOrderOfItsRounds)
{
    struct Case {
        long H, P, n;
    };
    for (const Case& c : {Case{3, 2, 3}, Case{5, 4, 13}, Case{4, 3, 12}}) {
        SCOPED_TRACE(c.n);
        g_seed = -4711;
        long seed = g_seed;
        std::vector<std::vector<long>> partners(static_cast<std::size_t>(c.H));
        std::vector<long> pathogen_partners(static_cast<std::size_t>(c.P), 0);
        long made = 0;
        const auto take = [&](long h, long p) {
            std::vector<long>& list = partners[static_cast<std::size_t>(h)];
            if (std::find(list.begin(), list.end(), p) != list.end()) return;
            list.push_back(p);
            ++pathogen_partners[static_cast<std::size_t>(p)];
            ++made;
        };
        for (long j = 1; made < c.n; ++j) {
            for (long h = 0; h < c.H && made < c.n; ++h)
                if (static_cast<long>(partners[static_cast<std::size_t>(h)].size()) < j)
                    take(h, static_cast<long>(c.P * StatFunc::UniformDev(0, 1, seed)));
            for (long p = 0; p < c.P && made < c.n; ++p)
                if (pathogen_partners[static_cast<std::size_t>(p)] < j)
                    take(static_cast<long>(c.H * StatFunc::UniformDev(0, 1, seed)), p);
        }
        std::vector<std::pair<long, long>> expected;
        for (long h = 0; h < c.H; ++h)
            for (long p : partners[static_cast<std::size_t>(h)]) expected.emplace_back(h, p);

        simu_HPI s;
        s._host._popu_size = c.H;
        s._pathogen._popu_size = c.P;
        s._HPC_n = c.n;
        s.gnrt_gen_indx();
        EXPECT_EQ(combinations(s), expected);
        EXPECT_EQ(g_seed, seed);  // the draws continue the program's stream
        EXPECT_EQ(s._host._env_idx, std::vector<long>(static_cast<std::size_t>(c.n), 0));
    }
}

TEST_F(HPISimulation, PhenotypesFollowTheirFormulaInBothDataFiles)
{
    HPIParam p;
    p.design = "_seed 31\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0\n_trait_mean 20\n";
    simu_HPI s;
    run(s, p);
    // y = 20 + 1.0 x_H + 0.8 x_P + 0.6 x_H x_P, with x = 1 for a genotype
    // homozygous for P1's allele and -1 for P2's (no residual).
    const auto code = [](const cross_simu& e, long g) {
        const std::size_t q = 0;
        const auto& chs = e._popu[static_cast<std::size_t>(g)][e._QTL_chs[q] - 1];
        const auto a = chs[0][static_cast<std::size_t>(e._QTL_locus[q])];
        return a == 0 ? 1.0 : -1.0;
    };
    ASSERT_EQ(s._host._pheno.size(), 96u);
    for (std::size_t o = 0; o < 96; ++o) {
        const double xh = code(s._host, s._host._geno_idx[o]);
        const double xp = code(s._pathogen, s._pathogen._geno_idx[o]);
        EXPECT_NEAR(s._host._pheno[o], 20 + xh + 0.8 * xp + 0.6 * xh * xp, 1e-9) << o;
    }
    EXPECT_EQ(s._host._pheno, s._pathogen._pheno);

    // The two data files carry the same phenotypes in the same order; their
    // markers carry the species' suffixes.
    const auto traits = [](const std::string& file) {
        std::istringstream in(slurp(file));
        std::string line;
        while (std::getline(in, line) && line.find("*TraitBegin*") == std::string::npos) {}
        std::vector<std::string> values;
        while (std::getline(in, line) && line.find("*TraitEnd*") == std::string::npos) {
            std::vector<std::string> t;
            StrFunc::split_string(line, t);
            values.push_back(t.back());
        }
        return values;
    };
    EXPECT_EQ(traits("host.txt").size(), 97u);  // the header and 96 records
    EXPECT_EQ(traits("host.txt"), traits("pathogen.txt"));
    EXPECT_NE(slurp("host.txt").find("MK1_H\t"), std::string::npos);
    EXPECT_NE(slurp("pathogen.txt").find("MK1_P\t"), std::string::npos);
    EXPECT_EQ(slurp("hpi.eff").rfind("// Result file of Tessellan\n// Monte Carlo simulation for "
                                     "host-pathogen interaction QTL mapping experiment\n"
                                     "// Contents: QTL effect parameters\n\n",
                                     0),
              0u);
    EXPECT_NE(slurp("hpi.eff").find("# Host-pathogen QTL interaction\nQTL_H     QTL_P     HPQI      "
                                    "R.C.      \nH1        P1        0.6000    "),
              std::string::npos)
        << slurp("hpi.eff");
}

TEST_F(HPISimulation, FilesRepeatAndLoadAsOneHostPathogenPopulation)
{
    HPIParam p;
    {
        simu_HPI s;
        run(s, p);
    }
    const std::string first = slurp("host.txt") + slurp("pathogen.txt") + slurp("host.map") +
                              slurp("pathogen.map") + slurp("hpi.eff");
    simu_HPI again;
    run(again, p);
    EXPECT_EQ(slurp("host.txt") + slurp("pathogen.txt") + slurp("host.map") +
                  slurp("pathogen.map") + slurp("hpi.eff"),
              first);
    // The host draws the residuals on the genetic variance of the whole
    // system: 1.0^2 (host QTL) + 0.8^2 (pathogen QTL) + 0.6^2 (interaction)
    // = 2, with V(Er)/Vp 0.3.
    EXPECT_NEAR(again._host._Vp, 2.0 / 0.7, 1e-9);
    // With one environment no interaction-by-environment effect is drawn,
    // so its variance is no part of it.
    {
        HPIParam v = p;
        v.hpqi = "_HPQI_number 1\n_HPQI I1\n_QTL_H h1\n_QTL_P p1\n_HPQI_effect 0.6\n"
                 "_HPQIE_variance 0.5\n_HPQI_end\n";
        simu_HPI s;
        run(s, v);
        EXPECT_NEAR(s._host._Vp, 2.0 / 0.7, 1e-9);
        EXPECT_EQ(s._HPQIE_var, std::vector<double>{0.0});
    }

    std::unique_ptr<data> popu(
        data_creator::malloc_data("host.map", "pathogen.map", "host.txt", "pathogen.txt"));
    EXPECT_EQ(popu->LG_num(), 4);
    EXPECT_EQ(popu->trait_num(), 1);
    EXPECT_EQ(popu->ttl_mk_num(), 22);

    // And they map end to end.
    g_PermuTimes = 100;
    g_GibbsSmplSize = 1000;
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    run_MCIM_HPI({"", "host.map", "pathogen.map", "host.txt", "pathogen.txt", "hpi.tsl"});
    std::cout.rdbuf(old);
    EXPECT_NE(slurp("hpi.tsl").find("_QTL_effect"), std::string::npos);
}

TEST_F(HPISimulation, DesignsTheLayoutCannotHoldAreRefused)
{
    struct Bad {
        const char* what;
        HPIParam p;
        const char* message;
    };
    std::vector<Bad> bad;
    const auto add = [&](const char* what, auto change, const char* message) {
        HPIParam p;
        change(p);
        bad.push_back({what, p, message});
    };
    add("two environments", [](HPIParam& p) {
        p.design = "_seed 31\n_environment_number 2\n_replication_number 1\n_V(En)/Vp 0.1\n"
                   "_V(Rp)/Vp 0\n_V(Er)/Vp 0.3\n_trait_mean 20\n";
    }, "has one environment, but the parameter file \"hpi.par\" gives 2");
    add("two replications", [](HPIParam& p) {
        p.design = "_seed 31\n_environment_number 1\n_replication_number 2\n_V(En)/Vp 0\n"
                   "_V(Rp)/Vp 0.1\n_V(Er)/Vp 0.3\n_trait_mean 20\n";
    }, "has one replication, but the parameter file \"hpi.par\" gives 2");
    add("an intercross of the host's lines", [](HPIParam& p) {
        p.host_cross = "_cross_information D I\n_progeny_number 12 1\n";
    }, "The host of the parameter file \"hpi.par\" has an intercross code \"I\"");
    add("a negative interaction variance", [](HPIParam& p) {
        p.hpqi = "_HPQI_number 1\n_HPQI I1\n_QTL_H H1\n_QTL_P P1\n_HPQIE_variance -1\n_HPQI_end\n";
    }, "Invalid HPQIE variance of HPQI I1!");
    add("no host block", [](HPIParam& p) { p.host_word = ""; },
        "Can not find the key word \"_host\" in parameter file!");
    add("an unknown host QTL", [](HPIParam& p) {
        p.hpqi = "_HPQI_number 1\n_HPQI I1\n_QTL_H P1\n_QTL_P P1\n_HPQI_end\n";
    }, "Invalid QTL_H for HPQI I1!");
    add("a name used twice", [](HPIParam& p) {
        p.hpqi = "_HPQI_number 2\n_HPQI I1\n_QTL_H H1\n_QTL_P P1\n_HPQI_end\n"
                 "_HPQI i1\n_QTL_H H1\n_QTL_P P1\n_HPQI_end\n";
    }, "Invalid name of HPQI 2!");
    add("too few entries", [](HPIParam& p) {
        p.hpqi = "_HPQI_number 2\n_HPQI I1\n_QTL_H H1\n_QTL_P P1\n_HPQI_end\n";
    }, "1 HPQI information absent!");
    // The interaction lists grow with the entries read: a count far beyond
    // them allocates nothing before it is reported.
    add("a count far beyond the entries", [](HPIParam& p) {
        p.hpqi = "_HPQI_number 4000000000000000000\n_HPQI I1\n_QTL_H H1\n_QTL_P P1\n_HPQI_end\n";
    }, "3999999999999999999 HPQI information absent!");
    add("no combination count", [](HPIParam& p) { p.hpc = ""; },
        "Can not find the key word \"_HPC_number\" in parameter file!");
    add("no pathogen data file", [](HPIParam& p) {
        p.files = "_host_map_file \"host.map\"\n_pathogen_map_file \"pathogen.map\"\n"
                  "_host_data_file \"host.txt\"\n_QTL_effect_file \"hpi.eff\"\n";
    }, "Can not find the key word \"_pathogen_data_file\"!");
    // An adopted map is an input: no output may replace it.
    std::ofstream("adopted.map") << "_Chromosomes 2\n_MarkerNumbers 6 6\n*MapBegin*\n"
                                    "Marker# A B\n1 0 0\n2 10 10\n3 10 10\n4 10 10\n5 10 10\n"
                                    "6 10 10\n*MapEnd*\n";
    add("an output over the host's adopted map", [](HPIParam& p) {
        p.host_map = "_existed_linkage_map \"adopted.map\"\n";
        p.files.replace(p.files.find("\"pathogen.txt\""), 14, "\"adopted.map\"");
    }, "The pathogen data file \"adopted.map\" would replace the input file \"adopted.map\"");
    add("one file named twice", [](HPIParam& p) {
        p.files = "_host_map_file \"same.txt\"\n_pathogen_map_file \"pathogen.map\"\n"
                  "_host_data_file \"same.txt\"\n_pathogen_data_file \"pathogen.txt\"\n"
                  "_QTL_effect_file \"hpi.eff\"\n";
    }, "are one file \"same.txt\"");
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const simu_test::Failure f = failure(b.p);
        EXPECT_NE(f.kind, '-');
        EXPECT_NE(f.text.find(b.message), std::string::npos) << f.text;
    }
    EXPECT_FALSE(std::ifstream("host.txt").good());  // nothing written by a refused run
}

// A directory, a named pipe or a device is no parameter file: refused at
// once, never read for ever or waited on.
TEST_F(HPISimulation, OnlyARegularFileIsRead)
{
    ASSERT_EQ(::mkfifo("pipe.par", 0600), 0);
    for (const char* name : {".", "pipe.par", "/dev/zero"}) {
        SCOPED_TRACE(name);
        simu_HPI s;
        const simu_test::Failure f = failure_of([&] { s.read_para_file(name, true); });
        EXPECT_EQ(f.kind, 's');
        EXPECT_EQ(f.text, std::string("Can not open the file \"") + name + "\"!");
    }
}

}  // namespace
