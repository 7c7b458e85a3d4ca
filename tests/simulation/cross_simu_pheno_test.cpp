// The genetic model: variance coefficients, genetic variance and phenotypic
// variance against closed forms, exact residual moments, realised
// heritabilities against the written contributions, the seeds of the
// interaction effects, outliers and the refusals of generation.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "simulation/SimuFixture.h"

using simu_test::Param;

namespace {

double mean_of(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double var_of(const std::vector<double>& v)
{
    // Divides by n - 1, so at least two values are needed. The exact moments below are meant with
    // this same divisor.
    const double m = mean_of(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return s / static_cast<double>(v.size() - 1);
}

// The genetic value of every observation, from the alleles of its genotype
// and the effects, computed here from the coding x = 1, 0, -1 and z = -1/2
// (homozygote), 1/2 (heterozygote); one environment.
std::vector<double> genetic_values(const cross_simu& s)
{
    std::vector<double> g;
    for (long o = 0; o < s._n_obs; ++o) {
        // Replications share a genotype, so the genome is found through _geno_idx and not by the
        // number of the observation.
        const auto& genome = s._popu[s._geno_idx[o]];
        std::vector<double> x(s._QTL_n), z(s._QTL_n);
        for (long q = 0; q < s._QTL_n; ++q) {
            // _QTL_chs counts chromosomes from 1, the genome from 0.
            const auto& chs = genome[s._QTL_chs[q] - 1];
            // Allele 1 comes from P2, so n2 counts the P2 alleles: 0 gives x = 1 and z = -1/2, 1
            // gives x = 0 and z = 1/2, 2 gives x = -1 and z = -1/2.
            const int n2 = chs[0][s._QTL_locus[q]] + chs[1][s._QTL_locus[q]];
            x[q] = 1.0 - n2;
            z[q] = n2 == 1 ? 0.5 : -0.5;
        }
        double v = 0;
        for (long q = 0; q < s._QTL_n; ++q) v += x[q] * s._QTL_a[q] + z[q] * s._QTL_d[q];
        for (long k = 0; k < s._epi_n; ++k) {
            long i = 0, j = 0;
            for (long q = 0; q < s._QTL_n; ++q) {
                // Pairs name their QTL, so the index is looked up by name. A name that is not
                // found would leave index 0.
                if (s._QTL_name[q] == s._epi_QTL_i[k]) i = q;
                if (s._QTL_name[q] == s._epi_QTL_j[k]) j = q;
            }
            // The order of the factors matters: the AD effect goes with x of the first QTL and z
            // of the second, the DA effect the other way round.
            v += x[i] * x[j] * s._epi_aa[k] + x[i] * z[j] * s._epi_ad[k] +
                 z[i] * x[j] * s._epi_da[k] + z[i] * z[j] * s._epi_dd[k];
        }
        g.push_back(v);
    }
    return g;
}

double written_share(const cross_simu& s)
{
    // Sums the main and pair contributions only. Shares of interactions with environments are left
    // out, so it fits designs without them.
    double h2 = 0;
    for (long q = 0; q < s._QTL_n; ++q) h2 += s._QTL_a_rc[q] + s._QTL_d_rc[q];
    for (long k = 0; k < s._epi_n; ++k)
        h2 += s._epi_aa_rc[k] + s._epi_ad_rc[k] + s._epi_da_rc[k] + s._epi_dd_rc[k];
    return h2;
}

// With each QTL on its own chromosome they assort independently, so the genetic variance is the
// plain sum over QTL and pairs.
const char* const kUnlinked3 =
    "_existed_linkage_map no\n_chromosome_number 3\n_marker_number 3 3 3\n"
    "_interval_distance 20 20 20\n_distance_variance 0 0 0\n";

}  // namespace

TEST(CrossSimuPheno, CoefficientsOfTheBredGeneration)
{
    struct Row {
        std::vector<long> codes;
        double ca, cd, cad;
    };
    // var x = (f0 + f2) - (f0 - f2)^2, var z = f1 (1 - f1), cov = -(f0 - f2) f1.
    const Row rows[] = {
        {{0}, 0.5, 0.25, 0},              // F2
        {{-1}, 1.0, 0.0, 0},              // doubled haploids
        {{1}, 0.25, 0.25, -0.25},         // first backcross to P1: z = 1/2 - x
        {{2}, 0.25, 0.25, 0.25},          // to P2: z = 1/2 + x
        {{1, 1}, 0.1875, 0.1875, -0.1875},  // two backcrosses: f = 3/4, 1/4, 0
        {{0, 0}, 0.75, 0.1875, 0},        // F3: f1 = 1/4
        {{-1, 5}, 0.5, 0.25, 0},          // intercross of doubled haploids
    };
    for (const Row& row : rows) {
        cross_simu s;
        // The coefficients follow from the cross codes alone, so no parameter file is read and
        // nothing is bred.
        s._cross_code = row.codes;
        s.CalcuCoeff();
        EXPECT_DOUBLE_EQ(s._coef_a, row.ca);
        EXPECT_DOUBLE_EQ(s._coef_d, row.cd);
        EXPECT_DOUBLE_EQ(s._coef_ad, row.cad);
    }
    cross_simu ri;
    ri._cross_code = {0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    ri.CalcuCoeff();
    EXPECT_NEAR(1 - ri._coef_a, 0.5, 0.01);   // f1 = 2 f0 f2, nearly 1/2
    cross_simu bad;
    // 7 is no cross code, and the calculation must stop on it instead of keeping old coefficients.
    bad._cross_code = {7};
    EXPECT_EQ(simu_test::failure_of([&] { bad.CalcuCoeff(); }).text,
              "Invalid cross information! cross_simu::CalcuCoeff");
}

TEST(CrossSimuPheno, VarianceSharesOfAnF2)
{
    // One QTL with A = 1: Vg = 1/2; shares 0.1, 0.1, 0.3 make Vp = 1 and the
    // QTL's contribution 1/2.
    Param p;
    p.design = "_seed 3\n_environment_number 2\n_replication_number 2\n_V(En)/Vp 0.1\n"
               "_V(Rp)/Vp 0.1\n_V(Er)/Vp 0.3\n_trait_mean 5\n";
    p.qtl = "_QTL_number 1\n" + simu_test::qtl_entry("Q1", 1, 2, 3, 1, 0);
    cross_simu s;
    simu_test::run(s, p);
    EXPECT_DOUBLE_EQ(s._Vp, 1.0);
    EXPECT_DOUBLE_EQ(s._QTL_a_rc[0], 0.5);
    EXPECT_EQ(s._env_eff.size(), 2u);
    // The effects are scaled to their variance, not merely drawn with it, so the tolerance covers
    // rounding only. Two centred effects with variance 0.1 are about +0.224 and -0.224.
    EXPECT_NEAR(var_of(s._env_eff), 0.1, 1e-12);
    EXPECT_NEAR(var_of(s._rep_eff), 0.1, 1e-12);
    EXPECT_NEAR(s._env_eff[0] + s._env_eff[1], 0, 1e-15);
}

TEST(CrossSimuPheno, ResidualsHaveTheirExactMoments)
{
    Param p;
    p.design = "_seed 11\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0.6\n_trait_mean 10\n";
    p.cross = "_cross_information F\n_progeny_number 300\n";
    cross_simu s;
    simu_test::run(s, p);
    const std::vector<double> g = genetic_values(s);
    std::vector<double> e;
    // Taking off the mean of 10 and the genetic value leaves the residual alone, because this
    // design has no environment or replication effects.
    for (long o = 0; o < s._n_obs; ++o) e.push_back(s._pheno[o] - 10 - g[o]);
    EXPECT_NEAR(mean_of(e), 0, 1e-12);
    EXPECT_NEAR(var_of(e), 0.6 * s._Vp, 1e-10);
    // Vg = 1/2 A^2 + 1/4 D^2 with A = 1, D = 1/2.
    EXPECT_DOUBLE_EQ(s._Vp, (0.5 + 0.25 * 0.25) / 0.4);
}

TEST(CrossSimuPheno, RealisedHeritabilityMatchesTheWrittenShares)
{
    struct Row {
        const char* what;
        const char* cross;
        std::string qtl, epi;
    };
    // The backcross rows check the covariance of x and z. For Q1 with A = 1 and D = 0.4 the
    // variance is 0.25 + 0.04 - 0.2 = 0.09; without the covariance it would be 0.29.
    const Row rows[] = {
        {"DH with an AA pair", "_cross_information D\n_progeny_number 2000\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 1, 0) +
             simu_test::qtl_entry("Q2", 2, 2, 5, -0.7, 0),
         "_epistasis_number 1\n_epistasis P\n_QTL_i Q1\n_QTL_j Q2\n_AA_effect 0.6\n_epistasis_end\n"},
        {"F2 with A and D", "_cross_information F\n_progeny_number 2000\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 1, 1) +
             simu_test::qtl_entry("Q2", 3, 2, 5, 0, 1.2),
         "_epistasis_number 0\n"},
        {"first backcross with A", "_cross_information B1\n_progeny_number 2000\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 1, 0) +
             simu_test::qtl_entry("Q2", 2, 2, 5, -0.6, 0),
         "_epistasis_number 0\n"},
        {"first backcross with A and D", "_cross_information B1\n_progeny_number 2000\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 1, 0.4) +
             simu_test::qtl_entry("Q2", 2, 2, 5, -0.5, 1),
         "_epistasis_number 0\n"},
        {"two backcrosses with A and D", "_cross_information B1 B1\n_progeny_number 1000 2\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 1, 0.4) +
             simu_test::qtl_entry("Q2", 2, 2, 5, 0.8, 0),
         "_epistasis_number 0\n"},
        {"F2 with a DD pair", "_cross_information F\n_progeny_number 2000\n",
         "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 5, 0.5, 0) +
             simu_test::qtl_entry("Q2", 2, 2, 5, 0, 0),
         "_epistasis_number 1\n_epistasis P\n_QTL_i Q1\n_QTL_j Q2\n_DD_effect 2\n_epistasis_end\n"},
    };
    for (const Row& row : rows) {
        Param p;
        p.map = kUnlinked3;
        p.cross = row.cross;
        p.qtl = row.qtl;
        p.epi = row.epi;
        cross_simu s;
        simu_test::run(s, p);
        const double realised = var_of(genetic_values(s)) / var_of(s._pheno);
        // The written shares come from expected genotype frequencies, the realised ratio from 2000
        // bred individuals, so this bound allows for sampling. The sum in the next check is exact
        // up to rounding.
        EXPECT_NEAR(realised, written_share(s), 0.03) << row.what;
        EXPECT_NEAR(written_share(s), 0.5, 1e-12) << row.what;
    }
}

TEST(CrossSimuPheno, InteractionEffectsComeFromTheirSeed)
{
    Param p;
    p.design = "_seed 5\n_environment_number 3\n_replication_number 1\n_V(En)/Vp 0.1\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0.4\n_trait_mean 10\n";
    p.qtl = "_QTL_number 1\n" + simu_test::qtl_entry("Q1", 1, 2, 3, 1, 0.5, "_AE_variance 0.4\n");
    Param other = p;
    // Replaces the 7 characters of "_seed 5", which must therefore stand at the start of the
    // design.
    other.design.replace(0, 7, "_seed 6");
    cross_simu a, b, c, d;
    simu_test::run(a, p, false);
    simu_test::run(b, other, false);
    // Only the interaction effects agree between a and b. Their phenotypes still differ, since the
    // rest of the experiment follows the seed of the file.
    EXPECT_EQ(a._QTL_ae, b._QTL_ae);   // the fixed seed
    EXPECT_NEAR(var_of(a._QTL_ae[0]), 0.4, 1e-12);
    // No DE variance is given, so the dominance interactions are zero in all three environments.
    EXPECT_EQ(a._QTL_de[0], (std::vector<double>{0, 0, 0}));
    EXPECT_NE(a._pheno, b._pheno);
    simu_test::run(c, p, true);
    simu_test::run(d, other, true);
    EXPECT_NE(c._QTL_ae, d._QTL_ae);   // a copy of g_seed
    EXPECT_NE(c._QTL_ae, a._QTL_ae);
    // The contribution of the variance: c_a * 0.4 / Vp.
    EXPECT_DOUBLE_EQ(a._QTL_ae_rc[0], 0.5 * 0.4 / a._Vp);
}

TEST(CrossSimuPheno, OutliersAndRefusals)
{
    Param p;
    p.cross = "_cross_information F\n_progeny_number 20\n";
    // Positions count observations from 1 and need not be in order: 20 and 1 are the indexes 19
    // and 0 below, each with the value at the same place in the second list.
    p.design = "_outlier_position 20 1\n_outlier_value 100 -50\n" + p.design;
    cross_simu base, s;
    Param plain = p;
    // Same seed and design without the outlier lines, so the difference of the two runs is the
    // outlier value alone.
    plain.design = Param().design;
    simu_test::run(base, plain);
    simu_test::run(s, p);
    EXPECT_DOUBLE_EQ(s._pheno[19] - base._pheno[19], 100);
    EXPECT_DOUBLE_EQ(s._pheno[0] - base._pheno[0], -50);
    EXPECT_DOUBLE_EQ(s._pheno[5], base._pheno[5]);

    Param beyond = plain;
    // One position past the 20 observations, the nearest that must be refused.
    beyond.design = "_outlier_position 21\n_outlier_value 1\n" + plain.design;
    cross_simu t;
    EXPECT_EQ(simu_test::failure_of([&] { simu_test::run(t, beyond); }).text,
              "The outlier position \"21\" is invalid!");

    // A trait mean and an outlier value that add up beyond the range of
    // numbers.
    Param huge = plain;
    huge.design = "_outlier_position 3\n_outlier_value 1e308\n" +
                  simu_test::Param().design;
    // Each number alone fits a double, whose largest value is about 1.8e308, but their sum 2e308
    // does not. Observation 3 is the first to exceed it.
    huge.design.replace(huge.design.find("_trait_mean 10"), 14, "_trait_mean 1e308");
    cross_simu h;
    EXPECT_EQ(simu_test::failure_of([&] { simu_test::run(h, huge); }).text,
              "The simulated phenotype of observation 3 is beyond the range of numbers: the trait "
              "mean, the effects or the outlier values of the parameter file are too large!");

    // Doubled haploids show no dominance: nothing to share out.
    Param dh;
    dh.cross = "_cross_information D\n_progeny_number 20\n";
    // A is 0 and D is 1, but the coefficient of D is 0 for doubled haploids. The genetic variance
    // is then 0, and no phenotypic variance can be derived from its share.
    dh.qtl = "_QTL_number 1\n" + simu_test::qtl_entry("Q1", 1, 2, 3, 0, 1);
    cross_simu u;
    const simu_test::Failure f = simu_test::failure_of([&] { simu_test::run(u, dh); });
    EXPECT_EQ(f.kind, 'c');
    EXPECT_EQ(f.text.rfind("The genetic variance of the simulated trait is 0", 0), 0u) << f.text;

    // Designs beyond what can be bred or laid out are refused before any
    // list is sized for them: 100000 genotypes of 10003 loci, and the sexes
    // as five environments of four genotypes.
    Param wide;
    // Just over the limit: 10002 markers and one QTL make 10003 loci, times 100000 genotypes
    // 1000300000.
    wide.cross = "_cross_information F\n_progeny_number 100000\n";
    wide.map = "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 5001 5001\n"
               "_interval_distance 5 5\n_distance_variance 0 0\n";
    cross_simu w;
    EXPECT_EQ(simu_test::failure_of([&] { simu_test::run(w, wide); }).text,
              "A generation of up to 100000 genotypes of 10003 loci (markers and QTL) is more than "
              "the 1000000000 genotype loci one simulation can breed!");
    // An empty population shows that the refusal came before breeding.
    EXPECT_TRUE(w._popu.empty());
    Param sexes;
    // Each genotype belongs to one sex environment only, so four genotypes cannot fill five.
    sexes.design = "_seed 7\n_environment_number 5\n_environment_is_sex yes\n_replication_number 1\n"
                   "_V(En)/Vp 0.1\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n";
    sexes.cross = "_cross_information F\n_progeny_number 4\n";
    cross_simu x;
    EXPECT_EQ(simu_test::failure_of([&] { simu_test::run(x, sexes); }).text,
              "The 5 environments of the sexes exceed the 4 genotypes: an environment would have no "
              "observation!");
}

TEST(CrossSimuPheno, TheSameFileGivesTheSameExperiment)
{
    Param p;
    p.design = "_seed 5\n_environment_number 2\n_replication_number 1\n_V(En)/Vp 0.1\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0.4\n_trait_mean 10\n";
    cross_simu a, b, c;
    simu_test::run(a, p);
    // The seed is read again for b, which puts the stream back to the start of a's run.
    simu_test::run(b, p);
    EXPECT_EQ(a._popu, b._popu);
    EXPECT_EQ(a._pheno, b._pheno);
    EXPECT_EQ(a._env_eff, b._env_eff);
    // Without the seed read the stream goes on: another experiment.
    p.write("param.txt");
    // With false as the last argument g_seed stays where b's run left it, so this run must come
    // after the two others.
    c.implement("param.txt", true, false);
    EXPECT_NE(a._pheno, c._pheno);
}
