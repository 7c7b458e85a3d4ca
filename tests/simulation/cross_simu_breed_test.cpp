// Breeding: the draws in their exact order (against a literal rendering of
// the breeding rules), segregation and recombination against closed forms,
// the organisms without crossing-over in one sex, family order, the
// intercross of recombinant inbred lines and the observation layout.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/GenetFunc.h"
#include "foundation/StatFunc.h"
#include "simulation/SimuFixture.h"

using simu_test::Param;

namespace {

// Reads p and breeds, without phenotypes.
void breed(cross_simu& s, const Param& p)
{
    p.write("param.txt");
    s.read_para_file("param.txt", true);
    s.init_cross();
    s.gnrt_popu();
}

// The breeding rules as they read, step by step: every crossover exchanges
// the tails of the two homologues, every family is inserted at the front.
struct Literal {
    // Supplies the founders, the recombination fractions and the cross codes. It is only read, and
    // must outlive this object.
    const cross_simu& s;
    using G = cross_simu::Genome;

    // Works on copies, so the parent stays unchanged. A homologue of 3 loci costs 2 draws for its
    // intervals and 1 for the choice between the two homologues, 3 in all.
    cross_simu::Homologue gamete(const std::array<cross_simu::Homologue, 2>& chs, long c, bool no_rec)
    {
        auto h0 = chs[0], h1 = chs[1];
        // Without recombination the interval draws are skipped altogether, not drawn and ignored,
        // so only the final draw is used. The random stream would differ otherwise.
        if (!no_rec)
            for (std::size_t i = 0; i + 1 < h0.size(); ++i)
                if (StatFunc::ran1(g_seed) < s._rec_frac[c][i])
                    for (std::size_t k = i + 1; k < h0.size(); ++k) std::swap(h0[k], h1[k]);
        return StatFunc::ran1(g_seed) < 0.5 ? h0 : h1;
    }
    // Draws run by individual, then by chromosome, then first homologue before second. Another
    // nesting would give equally valid genotypes but not the same ones.
    std::vector<G> birth(const G& a, const G& b, long code, long n)
    {
        std::vector<G> out(static_cast<std::size_t>(n), G(a.size()));
        for (auto& g : out)
            for (std::size_t c = 0; c < a.size(); ++c) {
                // Code -1 doubles one gamete of the first parent. The second parent and both flags
                // for skipping recombination are not used.
                if (code == -1) {
                    g[c][0] = gamete(a[c], c, false);
                    g[c][1] = g[c][0];
                } else {
                    g[c][0] = gamete(a[c], c, s._no_rec_1st);
                    g[c][1] = gamete(b[c], c, s._no_rec_2nd);
                }
            }
        return out;
    }
    std::vector<G> popu(long seed)
    {
        g_seed = seed;
        const auto& code = s._cross_code;
        const auto& n = s._progeny_n;
        // The parents of the latest family. Codes 3 and 4 in a later generation take k1 or k2 as
        // the returning parent: after B1 k1 is P1, while after F k2 is F1.
        G k1, k2;
        std::vector<G> pop, prev;
        const auto give = [&](const G& a, const G& b, long cd, long m) {
            auto fam = birth(a, b, cd, m);
            k1 = a;
            k2 = b;
            return fam;
        };
        // In the first generation no earlier parents exist, so codes 3 and 4 mean the same as 1
        // and 2.
        if (code[0] == 1 || code[0] == 3) pop = give(s._P1_genome, s._F1_genome, 1, n[0]);
        else if (code[0] == 2 || code[0] == 4) pop = give(s._F1_genome, s._P2_genome, 2, n[0]);
        else pop = give(s._F1_genome, s._F1_genome, code[0], n[0]);
        for (std::size_t g = 1; g < code.size(); ++g) {
            prev = pop;
            pop.clear();
            if (code[g] == 5) {
                const long K = static_cast<long>(prev.size());
                // Partners are chosen from a separate, fixed stream. The pairs therefore do not
                // depend on the seed of the experiment, and choosing them does not move g_seed;
                // the births still do.
                long seed2 = -25051949;
                for (long i = 0; i + 1 < K; ++i) {
                    std::set<long> chosen;
                    // Line i has only K - i - 1 later lines, and without this limit the loop below
                    // could never end. With K = 5 and n = 2 the targets are 2, 2, 2, 1, which
                    // gives 7 hybrids.
                    const long target = std::min(std::min(n[g], K - 1), K - i - 1);
                    while (static_cast<long>(chosen.size()) < target) {
                        const long p = static_cast<long>(K * StatFunc::ran1(seed2));
                        // An earlier line, the line itself or a partner already taken is thrown
                        // away and drawn again, which uses up numbers of seed2.
                        if (p > i && chosen.insert(p).second)
                            pop.push_back(birth(prev[i], prev[p], 0, 1)[0]);
                    }
                }
                // An intercross ends the breeding, so codes after it are not read. Its hybrids
                // stay in the order in which they were made.
                break;
            }
            for (const G& j : prev) {
                std::vector<G> fam;
                switch (code[g]) {
                case 1: fam = give(s._P1_genome, j, 1, n[g]); break;
                case 2: fam = give(j, s._P2_genome, 2, n[g]); break;
                // The copy keeps the argument apart from k1, which give assigns.
                case 3: fam = give(G(k1), j, 3, n[g]); break;
                case 4: fam = give(j, G(k2), 4, n[g]); break;
                // Takes selfing (0) and doubling (-1), where the individual is its own mate.
                default: fam = give(j, j, code[g], n[g]); break;
                }
                // Inserting at the front reverses the families: parents 0, 1, 2 leave the families
                // of 2, 1, 0, each in its own birth order.
                pop.insert(pop.begin(), fam.begin(), fam.end());
            }
        }
        return pop;
    }
};

// Genotype shares (P1P1, heterozygote, P2P2) over the markers of p's
// population and the number of marker genotypes counted.
std::array<double, 3> shares(const cross_simu& s, double& count)
{
    std::array<double, 3> n{0, 0, 0};
    for (const auto& g : s._popu)
        for (long c = 0; c < s._chs_n; ++c)
            for (std::size_t i = 0; i < g[c][0].size(); ++i) {
                if (s._is_QTL_locus[c][i]) continue;
                // Alleles are 0 for P1 and 1 for P2, so their sum 0, 1 or 2 is the index of the
                // genotype class.
                ++n[g[c][0][i] + g[c][1][i]];
            }
    count = n[0] + n[1] + n[2];
    for (double& v : n) v /= count;
    return n;
}

// At 150 cM the two markers of a chromosome recombine with a fraction of about 0.475. The 20
// markers are thus nearly independent, which the binomial standard error of the ratio test relies
// on.
const char* const kUnlinked =
    "_existed_linkage_map no\n_chromosome_number 10\n_marker_number 2 2 2 2 2 2 2 2 2 2\n"
    "_interval_distance 150 150 150 150 150 150 150 150 150 150\n"
    "_distance_variance 0 0 0 0 0 0 0 0 0 0\n";

// Chromosome 1 has ten equal intervals. A QTL placed on chromosome 2 leaves them undivided, so
// neighbouring loci there are exactly 10 cM apart.
const char* const kTenCM =
    "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 11 3\n"
    "_interval_distance 10 10\n_distance_variance 0 0\n";

std::string qtl_on_chromosome(long c)
{
    return "_QTL_number 1\n" + simu_test::qtl_entry("Q1", c, 1, 1, 1, 0.5);
}

}  // namespace

TEST(CrossSimuBreed, DrawsFollowTheRulesInTheirOrder)
{
    // Each entry is put after "_cross_information ", and its line break starts the line of progeny
    // numbers. "D I" with 10 partners for 5 lines covers the limit on partners.
    const char* const schemes[] = {
        "F F\n_progeny_number 3 2",
        "B1 B3 B3\n_progeny_number 10 2 2",
        "B2 B4\n_progeny_number 4 3",
        "D F\n_progeny_number 4 2",
        "F F F F F F F F F I\n_progeny_number 6 1 1 1 1 1 1 1 1 3",
        "D I\n_progeny_number 5 10",
    };
    for (const char* scheme : schemes) {
        for (const char* organism : {"", "_organism drosophila\n"}) {
            Param p;
            p.files = organism + p.files;
            p.cross = std::string("_cross_information ") + scheme + "\n";
            // Both QTL share one position, so an interval of fraction 0 lies between them and its
            // draw must be counted too.
            p.qtl = "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 2, 3, 1, 0) +
                    simu_test::qtl_entry("Q2", 1, 2, 3, 1, 0);
            cross_simu s;
            breed(s, p);
            // Saved now because Literal resets g_seed and moves it on.
            const long after = g_seed;
            const std::vector<cross_simu::Genome> expected = Literal{s}.popu(-7);
            EXPECT_EQ(s._popu, expected) << scheme << organism;
            // Equal end states show that both used the same number of draws, even where a surplus
            // draw would leave the genotypes unchanged.
            EXPECT_EQ(after, g_seed) << scheme << organism;
        }
    }
}

TEST(CrossSimuBreed, SegregationRatiosPerScheme)
{
    struct Row {
        const char* cross;
        std::array<double, 3> expected;
    };
    // Heterozygosity halves with each selfing: 1/2 after the first, 1/512 after nine.
    const double h9 = 1.0 / 512;
    const Row rows[] = {
        {"F\n_progeny_number 2000", {0.25, 0.5, 0.25}},
        {"B1\n_progeny_number 2000", {0.5, 0.5, 0}},
        {"B2\n_progeny_number 2000", {0, 0.5, 0.5}},
        {"D\n_progeny_number 2000", {0.5, 0, 0.5}},
        {"F F\n_progeny_number 2000 1", {0.375, 0.25, 0.375}},
        {"F F F F F F F F F\n_progeny_number 2000 1 1 1 1 1 1 1 1", {(1 - h9) / 2, h9, (1 - h9) / 2}},
    };
    for (const Row& row : rows) {
        Param p;
        p.cross = std::string("_cross_information ") + row.cross + "\n";
        p.map = kUnlinked;
        p.qtl = qtl_on_chromosome(1);
        cross_simu s;
        breed(s, p);
        double count = 0;
        const auto got = shares(s, count);
        for (int k = 0; k < 3; ++k) {
            const double pk = row.expected[k];
            // The lower bound avoids a standard error of 0 for an impossible class. With 40000
            // genotypes the tolerance is then about 2e-8, far below one genotype in 40000, so such
            // a class must be empty.
            const double se = std::sqrt(std::max(pk * (1 - pk), 1e-12) / count);
            EXPECT_NEAR(got[k], pk, 3.5 * se + 1e-12) << row.cross << " class " << k;
        }
    }
}

TEST(CrossSimuBreed, AdjacentMarkersRecombineAtTheMapFraction)
{
    const double r = GenetFunc::haldance(10);
    EXPECT_NEAR(r, 0.0906, 5e-5);
    struct Row {
        const char* cross;
        double expected;
    };
    // Doubled haploids show the fraction of a single meiosis, r = 0.0906. Repeated selfing gathers
    // crossovers until fixation, which gives 2r / (1 + 2r), about 0.153.
    const Row rows[] = {
        {"D\n_progeny_number 2000", r},
        {"F F F F F F F F F\n_progeny_number 2000 1 1 1 1 1 1 1 1", 2 * r / (1 + 2 * r)},
    };
    for (const Row& row : rows) {
        Param p;
        p.cross = std::string("_cross_information ") + row.cross + "\n";
        p.map = kTenCM;
        p.qtl = qtl_on_chromosome(2);
        cross_simu s;
        breed(s, p);
        // Homozygous neighbours of chromosome 1 from different parents.
        double pairs = 0, recombinant = 0;
        for (const auto& g : s._popu) {
            const auto& h = g[0];
            for (std::size_t i = 0; i + 1 < h[0].size(); ++i) {
                // With a heterozygous neighbour the pair is left out. Doubled haploids lose no
                // pair this way and keep all 20000.
                if (h[0][i] != h[1][i] || h[0][i + 1] != h[1][i + 1]) continue;
                ++pairs;
                recombinant += h[0][i] != h[0][i + 1];
            }
        }
        const double share = recombinant / pairs;
        EXPECT_NEAR(share, row.expected, 3.5 * std::sqrt(row.expected * (1 - row.expected) / pairs))
            << row.cross;
    }
}

TEST(CrossSimuBreed, OneSexNeverRecombines)
{
    struct Row {
        const char* organism;
        int intact;   // the homologue that never recombines
    };
    for (const Row& row : {Row{"drosophila", 0}, Row{"silkworm", 1}}) {
        Param p;
        p.files = std::string("_organism ") + row.organism + "\n" + p.files;
        p.cross = "_cross_information F\n_progeny_number 500\n";
        p.map = kTenCM;
        cross_simu s;
        breed(s, p);
        long mixed[2] = {0, 0};
        for (const auto& g : s._popu)
            for (int h = 0; h < 2; ++h) {
                const auto& a = g[0][h];
                // The parents are F1, so a homologue carrying both alleles must come from a
                // crossover. Leaving the loop at the first change counts each homologue once.
                for (std::size_t i = 1; i < a.size(); ++i)
                    if (a[i] != a[0]) {
                        ++mixed[h];
                        break;
                    }
            }
        EXPECT_EQ(mixed[row.intact], 0) << row.organism;
        // About 61 percent of the homologues get at least one visible exchange over ten intervals,
        // some 306 of 500, so 100 is a bound far from chance.
        EXPECT_GT(mixed[1 - row.intact], 100) << row.organism;
    }
    // Two QTL at one position: a fraction of 0 never gives a crossover.
    Param p;
    p.qtl = "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 2, 3, 1, 0) +
            simu_test::qtl_entry("Q2", 1, 2, 3, 1, 0);
    p.cross = "_cross_information F\n_progeny_number 2000\n";
    cross_simu s;
    breed(s, p);
    for (const auto& g : s._popu)
        for (int h = 0; h < 2; ++h) ASSERT_EQ(g[0][h][s._QTL_locus[0]], g[0][h][s._QTL_locus[1]]);
}

TEST(CrossSimuBreed, FamiliesStandInReverseOrderOfTheirParents)
{
    Param p;
    p.cross = "_cross_information D F\n_progeny_number 3 2\n";
    cross_simu s;
    breed(s, p);
    ASSERT_EQ(s._popu.size(), 6u);
    // Selfed doubled haploids stay their parent line.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(s._popu[k], s._prev_popu[2 - k / 2]) << k;
}

TEST(CrossSimuBreed, IntercrossOfLinesPairsEachLineWithLaterOnes)
{
    struct Row {
        long partners;
        std::size_t hybrids;
    };
    // Five lines give 7 hybrids with 2 partners each. Asking for 10 partners gives every pair
    // once, 4 + 3 + 2 + 1 = 10.
    for (const Row& row : {Row{2, 7}, Row{10, 10}}) {
        Param p;
        p.cross = "_cross_information F F F F F F F F F I\n_progeny_number 5 1 1 1 1 1 1 1 1 " +
                  std::to_string(row.partners) + "\n";
        cross_simu s;
        breed(s, p);
        ASSERT_EQ(s._prev_popu.size(), 5u);
        ASSERT_EQ(s._popu.size(), row.hybrids);
        ASSERT_EQ(s._rix_name.size(), row.hybrids);
        std::set<std::string> names(s._rix_name.begin(), s._rix_name.end());
        EXPECT_EQ(names.size(), row.hybrids);
        // Names such as "1x2" count lines from 1, so entry 0 stays unused.
        std::vector<int> first(6, 0);
        for (const std::string& n : s._rix_name) {
            const long i = std::stol(n.substr(0, n.find('x')));
            const long j = std::stol(n.substr(n.find('x') + 1));
            EXPECT_LT(i, j) << n;
            ++first[i];
        }
        if (row.partners == 2) {
            EXPECT_EQ(first, (std::vector<int>{0, 2, 2, 2, 1, 0}));
        }
    }
}

TEST(CrossSimuBreed, ObservationsRunByReplicationEnvironmentGenotype)
{
    Param p;
    p.design = "_environment_is_sex yes\n_seed 7\n_environment_number 2\n_replication_number 2\n"
               "_V(En)/Vp 0.1\n_V(Rp)/Vp 0.1\n_V(Er)/Vp 0.5\n_trait_mean 10\n";
    p.cross = "_cross_information F\n_progeny_number 4\n";
    cross_simu s;
    breed(s, p);
    s.gnrt_gen_indx();
    // With the sexes as environments each genotype is seen in one environment only: 4 genotypes
    // times 2 replications give 8 observations, and the environment alternates with the genotype.
    EXPECT_EQ(s._n_obs, 8);
    EXPECT_EQ(s._geno_idx, (std::vector<long>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(s._env_idx, (std::vector<long>{0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(s._rep_idx, (std::vector<long>{0, 0, 0, 0, 1, 1, 1, 1}));

    Param q;
    q.design = "_seed 7\n_environment_number 2\n_replication_number 1\n_V(En)/Vp 0.1\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n";
    q.cross = "_cross_information F\n_progeny_number 3\n";
    cross_simu t;
    breed(t, q);
    t.gnrt_gen_indx();
    // Ordinary environments each hold all genotypes, so 2 times 3 observations follow, with the
    // genotype running fastest.
    EXPECT_EQ(t._geno_idx, (std::vector<long>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(t._env_idx, (std::vector<long>{0, 0, 0, 1, 1, 1}));
}
