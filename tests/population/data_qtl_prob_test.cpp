// QTL genotype probabilities and design coefficients, checked against the
// textbook flanking-marker formulas and against a brute-force enumeration of
// the gametes that make up each individual.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/MatFunc.h"
#include "foundation/WorkerPool.h"
#include "population/data.h"

namespace {

using Mat = std::vector<std::vector<double>>;

// Writes the text under the test temp directory and returns the path. The stream is a local, so it
// is flushed and closed on return, before the caller can hand the path to a reader. A name used
// twice overwrites the earlier file.
std::string write_file(const std::string& name, const std::string& text)
{
    // The prefix keeps the files apart from those of other tests that share the temp directory.
    const std::string path = testing::TempDir() + "data_qtl_prob_test_" + name;
    // Binary mode keeps the "\n" line ends as they are on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// Runs f and returns the text it throws as a C string or a std::string. An empty result means that
// nothing was thrown, so a test can also use it to demand success. Exceptions of other types pass
// through and fail the test.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// Allowed columns of a code in a kind where P1/P2/F1 fix the genotype and
// F1P1/F1P2 leave two open.
std::array<bool, 3> allowed(const std::vector<char>& codon, char c)
{
    // The codon lists codes in the order P1, P2, F1, F1P1, F1P2, while columns count P1P1, F1,
    // P2P2. So codon[1] opens column 2 and codon[2] opens column 1. The size checks let crosses
    // declare fewer codes, and a code found nowhere, such as '.', leaves all three columns open.
    const std::size_t n = codon.size();
    if (c == codon[0])
        return {true, false, false};
    if (n > 1 && c == codon[1])
        return {false, false, true};
    if (n > 2 && c == codon[2])
        return {false, true, false};
    if (n > 3 && c == codon[3])
        return {true, true, false};
    if (n > 4 && c == codon[4])
        return {false, true, true};
    return {true, true, true};
}

// Copies the allowed columns of a full transition matrix and leaves the others zero. Row i then
// sums to the probability of seeing the code given genotype i at the neighbouring locus. For F2
// with r = 0.1 and code F1P1, row 0 becomes {0.81, 0.18, 0} and sums to 0.99.
void fill(Mat& H, const double full[3][3], const std::array<bool, 3>& cols)
{
    // Assigning afresh gives a 3x3 zero matrix whatever H held before, so a caller may reuse the
    // same matrix for the next code.
    H.assign(3, std::vector<double>(3, 0.0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (cols[j])
                H[i][j] = full[i][j];
}

// Test kinds with the textbook one-step matrices.
class TestF2 : public data {
public:
    // The three test kinds override the same two hooks: calcu_H for the step between neighbouring
    // loci and calcu_qk for the genotype prior. The probabilities under test therefore rest on
    // matrices that are spelled out here.
    TestF2() : data(0, 5, {0}) {}
    void calcu_H(Mat& H, double r, char code) const override
    {
        // s is the chance of no recombination in one gamete. An F2 individual joins two
        // independent gametes, hence the squares and products. Each row sums to 1: with r = 0.1,
        // row 1 is {0.09, 0.82, 0.09}.
        const double s = 1 - r;
        const double full[3][3] = {{s * s, 2 * r * s, r * r}, {r * s, r * r + s * s, r * s}, {r * r, 2 * r * s, s * s}};
        fill(H, full, allowed(_mk_codon, code));
    }
    // Mendelian 1:2:1 prior, in the same P1P1, F1, P2P2 order as the matrix rows and columns.
    void calcu_qk() override { _qk = {0.25, 0.5, 0.25}; }
};

// One class serves both backcrosses. Code 2 is the cross to P1, where only P1P1 and F1 occur; the
// tests pass 3 for the cross to P2, where only F1 and P2P2 occur. The genotype that cannot occur
// keeps a zero row and column and a zero prior.
class TestBC : public data {
public:
    explicit TestBC(long code) : data(0, code, {code == 2 ? 1L : 2L}) {}
    void calcu_H(Mat& H, double r, char code) const override
    {
        // Only the gamete of the F1 parent varies, so a step is a plain r or 1 - r and not a
        // product of two gametes as in the F2.
        const double s = 1 - r;
        if (_popu_type == 2) {
            const double full[3][3] = {{s, r, 0}, {r, s, 0}, {0, 0, 0}};
            // Both genotypes of the backcross stay open unless the code is one of the two that fix
            // the genotype. With r = 0.1 and an F1 code only column 1 survives, leaving rows {0,
            // 0.1, 0} and {0, 0.9, 0}.
            std::array<bool, 3> cols = {true, true, false};
            if (code == _mk_codon[0])
                cols = {true, false, false};
            else if (code == _mk_codon[2])
                cols = {false, true, false};
            fill(H, full, cols);
        } else {
            const double full[3][3] = {{0, 0, 0}, {0, s, r}, {0, r, s}};
            // Mirror image of the cross to P1: here codon[1], the P2 code, fixes column 2, and
            // codon[2], the F1 code, fixes column 1.
            std::array<bool, 3> cols = {false, true, true};
            if (code == _mk_codon[1])
                cols = {false, false, true};
            else if (code == _mk_codon[2])
                cols = {false, true, false};
            fill(H, full, cols);
        }
    }
    // Must match the branch taken in calcu_H: the two genotypes that can occur share the prior
    // equally and the third has none.
    void calcu_qk() override { _qk = _popu_type == 2 ? std::vector<double>{0.5, 0.5, 0} : std::vector<double>{0, 0.5, 0.5}; }
};

// Doubled haploids carry two copies of one gamete, so the heterozygote never occurs: the middle
// row, the middle column and the middle prior are all zero.
class TestDH : public data {
public:
    TestDH() : data(0, 0, {-1}) {}
    void calcu_H(Mat& H, double r, char code) const override
    {
        const double s = 1 - r;
        const double full[3][3] = {{s, 0, r}, {0, 0, 0}, {r, 0, s}};
        std::array<bool, 3> cols = {true, false, true};
        const std::size_t n = _mk_codon.size();
        // Without heterozygotes, F1P1 can only mean P1P1 and F1P2 only P2P2, so here the partly
        // informative codes fix the genotype. This is why the DH case later sets stop_f1p1 while
        // the F2 case does not.
        if (code == _mk_codon[0] || (n > 3 && code == _mk_codon[3]))
            cols = {true, false, false};
        else if (code == _mk_codon[1] || (n > 4 && code == _mk_codon[4]))
            cols = {false, false, true};
        fill(H, full, cols);
    }
    void calcu_qk() override { _qk = {0.5, 0, 0.5}; }
};

// ---- brute force: enumerate the gametes of the F1 over a row of loci ----

enum class Cross { F2, BC1, BC2, DH };

// Posterior of the genotype (0 P1P1, 1 F1, 2 P2P2) at locus q given the sets
// of genotypes each locus allows; r[i] is the recombination fraction between
// loci i and i+1 (no interference).
std::array<double, 3> enumerate(Cross cross, const std::vector<double>& r,
                                const std::vector<std::array<bool, 3>>& ok, std::size_t q)
{
    // The cost grows as 2^L gametes, and as 4^L pairs for an F2. Five markers plus one scan point
    // give 64 gametes and 4096 pairs for each posterior.
    const std::size_t L = ok.size();
    std::vector<std::vector<int>> hap;
    std::vector<double> prob;
    for (unsigned bits = 0; bits < (1u << L); ++bits) {
        std::vector<int> h(L);
        // The first locus carries either parental allele with probability 0.5. Each further locus
        // multiplies by r where the allele switches and by 1 - r where it stays. For two loci with
        // r = 0.1 the four gametes get 0.45, 0.05, 0.05 and 0.45, which sum to 1.
        double p = 0.5;
        for (std::size_t l = 0; l < L; ++l) {
            h[l] = (bits >> l) & 1u;   // 1: allele of P1
            if (l > 0)
                p *= h[l] == h[l - 1] ? 1 - r[l - 1] : r[l - 1];
        }
        hap.push_back(h);
        prob.push_back(p);
    }
    std::array<double, 3> post{0, 0, 0};
    // Takes an individual as a function that counts its P1 alleles at a locus. Two P1 alleles map
    // to genotype 0 and none to genotype 2, hence 2 - count. An individual that breaks the allowed
    // set at even one locus adds nothing; the others add their probability to their genotype at
    // locus q.
    auto add = [&](const std::function<int(std::size_t)>& p1_alleles, double p) {
        for (std::size_t l = 0; l < L; ++l)
            if (!ok[l][2 - p1_alleles(l)])
                return;
        post[2 - p1_alleles(q)] += p;
    };
    for (std::size_t a = 0; a < hap.size(); ++a) {
        const auto& h = hap[a];
        switch (cross) {
        case Cross::F2:
            // Both gametes come from the F1, so ordered pairs are enumerated. A heterozygote is
            // reached in both orders, which yields the factor 2 in the F2 matrix without writing
            // it down.
            for (std::size_t b = 0; b < hap.size(); ++b)
                add([&](std::size_t l) { return h[l] + hap[b][l]; }, prob[a] * prob[b]);
            break;
        case Cross::BC1:
            // The recurrent parent P1 always gives one P1 allele, so the count is 1 or 2.
            add([&](std::size_t l) { return 1 + h[l]; }, prob[a]);
            break;
        case Cross::BC2:
            // The recurrent parent P2 gives no P1 allele, so the count is 0 or 1.
            add([&](std::size_t l) { return h[l]; }, prob[a]);
            break;
        case Cross::DH:
            // Doubling one gamete gives a count of 0 or 2, never 1.
            add([&](std::size_t l) { return 2 * h[l]; }, prob[a]);
            break;
        }
    }
    // Dividing by the total turns the joint probabilities into a posterior. At least one gamete
    // must fit the allowed sets, or this would be 0/0; the genotype rows used with this function
    // are chosen to meet that.
    const double s = post[0] + post[1] + post[2];
    for (double& v : post)
        v /= s;
    return post;
}

const char* kMap =
    "_Chromosomes 2\n_MarkerNumbers 5 2\n_MapFunction H\n*MapBegin*\nM# I II\n"
    "1 0 0\n2 10 30\n3 15\n4 8\n5 20\n*MapEnd*\n";

// Codes A P1, B P2, H F1, D F1P1, C F1P2.
std::string data_text(const char* popu, const char* codes, const std::vector<std::string>& genotypes)
{
    // There is one observation more than there are genotypes, because a second record for g2 is
    // added at the end. The text therefore needs at least two genotypes, each with 7 codes.
    std::string s = std::string("_Population ") + popu + "\n_Genotypes " + std::to_string(genotypes.size()) +
                    "\n_Observations " + std::to_string(genotypes.size() + 1) +
                    "\n_TotalMarker 7\n_TraitNumber 2\n_MarkerCode " + codes +
                    "\n_Environments no\n_Replications no\n*MarkerBegin*\nind m1 m2 m3 m4 m5 n1 n2;\n";
    for (std::size_t g = 0; g < genotypes.size(); ++g)
        s += "g" + std::to_string(g + 1) + " " + genotypes[g] + ";\n";
    s += "*MarkerEnd*\n*TraitBegin*\nind y z;\n";
    // Trait y of genotype g(k+1) is k and trait z is 1, except that the first z of g2 is missing.
    // With three genotypes, trait 0 is observed in the order g1, g2, g3, g2 and trait 1 in the
    // order g1, g3, g2. This catches code that takes the observation index for the genotype index.
    for (std::size_t g = 0; g < genotypes.size(); ++g)
        s += "g" + std::to_string(g + 1) + " " + std::to_string(g) + (g == 1 ? " ." : " 1") + ";\n";
    s += "g2 7 7;\n*TraitEnd*\n";
    return s;
}

// Together the rows put missing, F1 and partly informative codes at the ends and in the middle of
// both groups, and one row is missing throughout. All of them leave a possible F2 individual.
const std::vector<std::string> kF2Genotypes = {
    "A A A A A A B", "A . H . B . .", "D B . C A H H", ". . . . . . .",
    "H D . D H B .", "C . A . D A H", "B H C H . D C", ". D D D C . A",
};

// The tag names both files, so loads with different tags do not overwrite each other.
void load(data& d, const std::string& text, const std::string& tag)
{
    d.init(write_file(tag + ".map", kMap), write_file(tag + ".dat", text));
}

// Marker recombination fractions of chromosome I under Haldane.
std::vector<double> chr1_r()
{
    std::vector<double> r;
    for (double d : {10.0, 15.0, 8.0, 20.0})
        r.push_back(GenetFunc::haldance(d));
    return r;
}

// gtest builds a new fixture for each test, so one settings snapshot spans each test body. The
// test that assigns g_map_function does not set it back itself.
class QtlProbTest : public testing::Test {
protected:
    SettingsSnapshot settings_;
};

TEST_F(QtlProbTest, Bc1FlankingMarkersMatchTheTextbookFormulas)
{
    TestBC d(2);
    // The four genotypes are the four combinations of P1P1 and F1 at markers 1 and 2, in the same
    // order as the expected values below.
    load(d, data_text("BC1", "P1=A P2=B F1=H",
                      {"A A A A A A A", "A H A A A A A", "H A A A A A A", "H H A A A A A"}),
         "bc1");
    // The point lies 3 from marker 1 and 7 from marker 2, which together make the map distance of
    // 10. Under Haldane 1 - 2r multiplies along the map, so rL + rR - 2 rL rR is the recombination
    // fraction between the two markers.
    const double rL = GenetFunc::haldance(3.0), rR = GenetFunc::haldance(7.0);
    const double r = rL + rR - 2 * rL * rR;
    // Probability of P1P1 at the point: the chance that each side kept or switched its allele as
    // needed, divided by the chance of the marker pair. For P1P1 next to F1 that is no
    // recombination on the left and one on the right, over r.
    const double expected[4] = {(1 - rL) * (1 - rR) / (1 - r), (1 - rL) * rR / r, rL * (1 - rR) / r,
                                rL * rR / (1 - r)};
    std::vector<double> p;
    for (long g = 0; g < 4; ++g) {
        d.calcu_pk(p, g, 0, 0, 1, rL, rR, '.');
        EXPECT_NEAR(p[0], expected[g], 1e-14) << g;
        EXPECT_NEAR(p[0] + p[1], 1.0, 1e-15);
        EXPECT_EQ(p[2], 0.0);
    }
    std::vector<double> x;
    d.xA(x, 1, 0, 0, rL, rR);
    // Observation order of trait 1: g1, g3, g4, g2 (g2's first value is
    // missing, its second record comes last).
    ASSERT_EQ(x.size(), 4u);
    // The additive coefficient is p[0] - p[2]. P2P2 cannot occur in this backcross, so it equals
    // p[0] and can be compared with the formulas directly.
    EXPECT_NEAR(x[0], expected[0], 1e-14);
    EXPECT_NEAR(x[1], expected[2], 1e-14);
    EXPECT_NEAR(x[3], expected[1], 1e-14);
    d.xD(x, 1, 0, 0, rL, rR);
    // The dominance coefficient is (p[1] - p[0] - p[2]) / 2. Here x[2] is g4 with p[0] =
    // expected[3] and p[1] = 1 - expected[3], which gives (1 - 2 expected[3]) / 2.
    EXPECT_NEAR(x[2], (1 - expected[3] - expected[3]) * 0.5, 1e-14);
}

TEST_F(QtlProbTest, F2FlankingMarkersMatchTheTextbookFormulas)
{
    TestF2 d;
    load(d, data_text("F2", "P1=A P2=B F1=H", {"A A A A A A A", "A B A A A A A", "H H A A A A A"}), "f2tb");
    const double rL = GenetFunc::haldance(4.0), rR = GenetFunc::haldance(6.0);
    // Same composition as for the backcross. Every F2 term below is a product over two gametes, so
    // the chance of a marker pair that is homozygous at both loci is s^2 or r^2.
    const double r = rL + rR - 2 * rL * rR;
    const double sL = 1 - rL, sR = 1 - rR, s = 1 - r;
    std::vector<double> p;
    // AA, AA
    d.calcu_pk(p, 0, 0, 0, 1, rL, rR, '.');
    EXPECT_NEAR(p[0], sL * sL * sR * sR / (s * s), 1e-14);
    EXPECT_NEAR(p[1], 2 * rL * rR * sL * sR / (s * s), 1e-14);
    EXPECT_NEAR(p[2], rL * rL * rR * rR / (s * s), 1e-14);
    // AA, BB
    d.calcu_pk(p, 1, 0, 0, 1, rL, rR, '.');
    EXPECT_NEAR(p[0], sL * sL * rR * rR / (r * r), 1e-14);
    EXPECT_NEAR(p[1], 2 * rL * rR * sL * sR / (r * r), 1e-14);
    EXPECT_NEAR(p[2], rL * rL * sR * sR / (r * r), 1e-14);
    // Both heterozygous, coupling (s^2) or repulsion (r^2) phase:
    // P(Qq) = ((sL sR)^2 + (rL rR)^2 + (sL rR)^2 + (rL sR)^2) / (s^2 + r^2)
    d.calcu_pk(p, 2, 0, 0, 1, rL, rR, '.');
    EXPECT_NEAR(p[1],
                (sL * sL * sR * sR + rL * rL * rR * rR + sL * sL * rR * rR + rL * rL * sR * sR) / (s * s + r * r),
                1e-14);
    // The P1 code at marker 3 does not disturb the symmetry: once marker 2 is known to be F1,
    // everything beyond it scales all three genotypes alike and cancels in the posterior.
    EXPECT_NEAR(p[0], p[2], 1e-15);
}

struct CrossCase {
    const char* name;
    Cross cross;
    // Returns a new object that the caller owns; the loops put it into a unique_ptr at once.
    std::function<data*()> make;
    const char* codes;
    std::vector<std::string> genotypes;
};

// Every scan point of chromosome I and every marker, for genotypes with
// missing, F1 and dominant codes in all positions: the walk must give the
// exact posterior of the gamete enumeration.
TEST_F(QtlProbTest, ScanCoefficientsEqualTheGameteEnumeration)
{
    const std::vector<CrossCase> cases = {
        {"F2", Cross::F2, [] { return new TestF2; }, "P1=A P2=B F1=H F1P1=D F1P2=C", kF2Genotypes},
        {"BC1", Cross::BC1, [] { return new TestBC(2); }, "P1=A P2=B F1=H",
         {"A A A A A A A", "A . H . A . .", "H . . H A H H", ". . . . . . .", "H A . . H A ."}},
        {"BC2", Cross::BC2, [] { return new TestBC(3); }, "P1=A P2=B F1=H",
         {"B B B B B B B", "B . H . B . .", "H . . H B H H", ". . . . . . .", "H B . . H B ."}},
        {"DH", Cross::DH, [] { return new TestDH; }, "P1=A P2=B F1=H F1P1=D F1P2=C",
         {"A A B B A A B", "A . D . B . .", "D B . C A A B", ". . . . . . .", "C . . D . B ."}},
    };
    const std::vector<double> rm = chr1_r();
    for (const CrossCase& c : cases) {
        std::unique_ptr<data> d(c.make());
        load(*d, data_text(c.name, c.codes, c.genotypes), c.name);
        const auto& codon = d->get_mk_codon();
        const long G = d->get_gen_num();
        for (long mk = 0; mk < 4; ++mk) {
            // The fractions 0 and 1 put the point on the left and on the right marker. There one
            // recombination fraction is zero and the enumeration forces the point to share the
            // marker's genotype.
            for (double frac : {0.0, 0.3, 0.75, 1.0}) {
                // M_dst(lg, i) is the distance between markers i - 1 and i, so index mk + 1 is the
                // interval to the right of marker mk.
                const double len = d->M_dst(0, mk + 1);
                const double rL = GenetFunc::haldance(frac * len), rR = GenetFunc::haldance(len - frac * len);
                std::vector<double> xa, xd;
                d->xA(xa, 1, 0, mk, rL, rR);
                d->xD(xd, 1, 0, mk, rL, rR);
                ASSERT_EQ(static_cast<long>(xa.size()), G);   // trait 1 of genotypes g1.., g2 missing, g2 again
                for (long k = 0; k < G; ++k) {
                    const long g = d->get_gen_idx()[1][k];
                    std::vector<double> r;
                    std::vector<std::array<bool, 3>> ok;
                    for (long i = 0; i < 5; ++i) {
                        ok.push_back(allowed(codon, d->get_mk_gen()[0][g][i]));
                        // The scan point is inserted as an extra locus with all genotypes open,
                        // just after marker mk. The interval's own fraction is replaced by rL and
                        // rR, which gives six loci with five fractions between them.
                        if (i == mk) {
                            r.push_back(rL);
                            ok.push_back({true, true, true});
                            r.push_back(rR);
                        } else if (i < 4) {
                            r.push_back(rm[i]);
                        }
                    }
                    // The inserted locus has index mk + 1 in the list, because markers 0 to mk
                    // come before it.
                    const auto p = enumerate(c.cross, r, ok, static_cast<std::size_t>(mk + 1));
                    EXPECT_NEAR(xa[k], p[0] - p[2], 1e-12) << c.name << " g" << g + 1 << " mk " << mk << " " << frac;
                    EXPECT_NEAR(xd[k], (p[1] - p[0] - p[2]) * 0.5, 1e-12) << c.name << " g" << g + 1;
                }
            }
        }
        // The marker codes: informative codes exactly, the others from the
        // neighbours.
        for (long g = 0; g < G; ++g) {
            // Here the marker itself is the queried locus, so no extra locus is inserted and the
            // plain interval fractions apply.
            for (long i = 0; i < 5; ++i) {
                std::vector<std::array<bool, 3>> ok;
                for (long j = 0; j < 5; ++j)
                    ok.push_back(allowed(codon, d->get_mk_gen()[0][g][j]));
                const auto p = enumerate(c.cross, rm, ok, static_cast<std::size_t>(i));
                EXPECT_NEAR(d->xA_Mk(g, 0, i), p[0] - p[2], 1e-12) << c.name << " g" << g + 1 << " m" << i + 1;
                EXPECT_NEAR(d->xD_Mk(g, 0, i), (p[1] - p[0] - p[2]) * 0.5, 1e-12) << c.name;
            }
        }
    }
}

// The walk as a plain list of matrices multiplied by MatFunc::multi_multiply,
// stopping after a P1 or P2 code (and an F1P1 code where it fixes the
// genotype); the cached walk must agree bit for bit.
std::array<double, 3> reference_side(data& d, long g, long lg, long mk, double r, char code, int dir,
                                     bool stop_f1p1)
{
    const auto& codon = d.get_mk_codon();
    const auto& codes = d.get_mk_gen()[lg][g];
    const long n = d.mk_num_per_LG(lg);
    std::vector<Mat> list;
    for (long i = mk; dir < 0 ? i >= 0 : i < n; i += dir) {
        const char c = codes[i];
        // The first step covers the distance from the point to the nearest marker. Later steps
        // cover the interval just crossed: between i and i + 1 when walking left, between i - 1
        // and i when walking right.
        const double rho = i == mk ? r : GenetFunc::r(dir < 0 ? d.M_dst(lg, i + 1) : d.M_dst(lg, i));
        Mat H;
        d.calcu_H(H, rho, c);
        list.push_back(H);
        // After a code that fixes the genotype only one column is left, so further markers would
        // scale all three rows by one factor that cancels in the posterior. They would still
        // change the rounding. An F1 code does not end this walk, and the bitwise comparison
        // depends on exactly these stops.
        if (c == codon[0] || c == codon[1] || (codon.size() > 3 && c == codon[3] && stop_f1p1))
            break;
    }
    // With no marker on this side the codes say nothing, so each genotype keeps probability 1 and
    // the prior decides.
    std::array<double, 3> p{1, 1, 1};
    if (!list.empty()) {
        Mat R;
        MatFunc::multi_multiply(list, R);
        for (int i = 0; i < 3; ++i)
            p[i] = R[i][0] + R[i][1] + R[i][2];
    }
    const std::size_t nc = codon.size();
    // A code at the point itself rules out the genotypes it does not allow. Callers pass '.' for a
    // point between markers, which matches no codon and changes nothing.
    if (code == codon[0])
        p[1] = p[2] = 0;
    else if (code == codon[1])
        p[0] = p[1] = 0;
    else if (nc >= 3 && code == codon[2])
        p[0] = p[2] = 0;
    else if (nc > 3 && code == codon[3])
        p[2] = 0;
    else if (nc == 5 && code == codon[4])
        p[0] = 0;
    return p;
}

TEST_F(QtlProbTest, WalkEqualsTheChainedProductBitForBit)
{
    struct Case {
        std::function<data*()> make;
        bool stop_f1p1;
        std::vector<std::string> genotypes;
    } cases[] = {
        {[] { return new TestF2; }, false, kF2Genotypes},
        {[] { return new TestDH; }, true,
         {"A A B B A A B", "A . D . B . .", "D B . C A A B", ". . . . . . .", "C . . D . B ."}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<data> d(c.make());
        load(*d, data_text("F2", "P1=A P2=B F1=H F1P1=D F1P2=C", c.genotypes), "bits");
        const auto& qk = d->get_qk();
        for (long mk = 0; mk < 4; ++mk) {
            for (double frac : {0.0, 0.4}) {
                const double len = d->M_dst(0, mk + 1);
                // The fractions come from GenetFunc::r, as they do inside reference_side, because
                // the comparison is exact and even a last-digit difference in the input could
                // show.
                const double rL = GenetFunc::r(frac * len), rR = GenetFunc::r(len - frac * len);
                std::vector<double> xa;
                d->xA(xa, 0, 0, mk, rL, rR);
                const auto& idx = d->get_gen_idx()[0];
                for (std::size_t k = 0; k < idx.size(); ++k) {
                    const long g = idx[k];
                    // At the left marker the point takes over that marker's code; between markers
                    // it has none.
                    const char code = frac == 0.0 ? d->get_mk_gen()[0][g][mk] : '.';
                    const auto pL = reference_side(*d, g, 0, mk, rL, code, -1, c.stop_f1p1);
                    const auto pR = reference_side(*d, g, 0, mk + 1, rR, code, +1, c.stop_f1p1);
                    double p[3];
                    for (int i = 0; i < 3; ++i)
                        p[i] = qk[i] * (pL[i] * pR[i]);
                    const double s = p[0] + p[1] + p[2];
                    // Each probability is divided by the sum before the subtraction. The shorter
                    // (p[0] - p[2]) / s may differ in the last bit.
                    EXPECT_EQ(xa[k], p[0] / s - p[2] / s) << "g" << g + 1 << " mk " << mk;
                }
            }
        }
    }
}

TEST_F(QtlProbTest, MarkerCodesOfInformativeGenotypes)
{
    TestF2 d;
    load(d, data_text("F2", "P1=A P2=B F1=H", {"A B H A B H A", ". . . . . . ."}), "codes");
    // With a fixed genotype the posterior is a unit vector, so the values are exact: P1P1 gives A
    // = 1 and D = -0.5, P2P2 gives A = -1 and D = -0.5, and F1 gives A = 0 and D = 0.5.
    EXPECT_EQ(d.xA_Mk(0, 0, 0), 1);
    EXPECT_EQ(d.xD_Mk(0, 0, 0), -0.5);
    EXPECT_EQ(d.xA_Mk(0, 0, 1), -1);
    EXPECT_EQ(d.xD_Mk(0, 0, 1), -0.5);
    EXPECT_EQ(d.xA_Mk(0, 0, 2), 0);
    EXPECT_EQ(d.xD_Mk(0, 0, 2), 0.5);
    double h0, h1, h2;
    // xH_Mk sets an indicator for one genotype, in the order P1P1, F1, P2P2. The code at marker 2
    // is P2, so the third value is 1.
    d.xH_Mk(0, 0, 1, h0, h1, h2);
    EXPECT_EQ((std::array<double, 3>{h0, h1, h2}), (std::array<double, 3>{0, 0, 1}));
    // All codes missing: the priors.
    std::vector<double> p;
    d.calcu_pk(p, 1, 0, 1, 2, 0.1, 0.2, '.');
    EXPECT_NEAR(p[0], 0.25, 1e-15);
    EXPECT_NEAR(p[1], 0.5, 1e-15);
    EXPECT_NEAR(p[2], 0.25, 1e-15);
    // With nothing known the F2 prior 0.25, 0.5, 0.25 has its maximum at F1, so the indicator
    // picks the heterozygote.
    d.xH_Mk(1, 0, 3, h0, h1, h2);
    EXPECT_EQ((std::array<double, 3>{h0, h1, h2}), (std::array<double, 3>{0, 1, 0}));
    std::vector<double> xa, xd;
    d.xA(xa, 0, 0, 0, 0.0, GenetFunc::haldance(10.0));
    d.xD(xd, 0, 0, 0, 0.0, GenetFunc::haldance(10.0));
    // On marker 1: g1 carries P1 there; g2 has nothing.
    EXPECT_EQ(xa[0], 1.0);
    EXPECT_EQ(xd[0], -0.5);
    EXPECT_NEAR(xa[1], 0.0, 1e-15);
    EXPECT_NEAR(xd[1], 0.0, 1e-15);
    // Index 2 is marker 3, where g1 carries the F1 code. A left fraction of zero makes the
    // coefficients those of the marker itself.
    d.xA(xa, 0, 0, 2, 0.0, GenetFunc::haldance(8.0));
    d.xD(xd, 0, 0, 2, 0.0, GenetFunc::haldance(8.0));
    EXPECT_EQ(xa[0], 0.0);
    EXPECT_EQ(xd[0], 0.5);
}

TEST_F(QtlProbTest, MostProbableGenotypeTakesTheFirstMaximum)
{
    TestBC bc2(3);
    load(bc2, data_text("BC2", "P1=A P2=B F1=H", {". . . . . . .", "B B B B B B B"}), "tie");
    double h0, h1, h2;
    bc2.xH_Mk(0, 0, 2, h0, h1, h2);   // F1 and P2P2 both 0.5
    EXPECT_EQ((std::array<double, 3>{h0, h1, h2}), (std::array<double, 3>{0, 1, 0}));
    Mat P1, F1, P2;
    // The matrices have one row for each marker over both linkage groups and one column for each
    // observation of the trait. The tie of g1 therefore shows up as F1 in column 0, followed by
    // P2P2 for both records of g2.
    bc2.X_mk_H(0, P1, F1, P2);
    ASSERT_EQ(P1.size(), 7u);
    // Trait 0 observes g1, g2 and g2 again.
    EXPECT_EQ(F1[2], (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(P2[2], (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(P1[2], (std::vector<double>{0, 0, 0}));
}

TEST_F(QtlProbTest, MarkerMatricesFollowTheObservations)
{
    TestF2 d;
    load(d, data_text("F2", "P1=A P2=B F1=H F1P1=D F1P2=C", kF2Genotypes), "mat");
    Mat XA, XD, P1, F1, P2;
    d.X_mk_A(1, XA);
    d.X_mk_D(1, XD);
    d.X_mk_H(1, P1, F1, P2);
    ASSERT_EQ(XA.size(), 7u);
    const auto& idx = d.get_gen_idx()[1];
    // The row counter runs on across the linkage groups: group II starts at row 5. Trait 1 is used
    // because its observation order differs from the genotype order.
    long col = 0;
    for (long lg = 0; lg < 2; ++lg) {
        for (long i = 0; i < d.mk_num_per_LG(lg); ++i, ++col) {
            ASSERT_EQ(XA[col].size(), idx.size());
            for (std::size_t k = 0; k < idx.size(); ++k) {
                EXPECT_EQ(XA[col][k], d.xA_Mk(idx[k], lg, i));
                EXPECT_EQ(XD[col][k], d.xD_Mk(idx[k], lg, i));
                double h0, h1, h2;
                d.xH_Mk(idx[k], lg, i, h0, h1, h2);
                // Exactly one of the three indicators is set for each observation. Together with
                // the checks of P1 and F1 this also settles P2.
                EXPECT_EQ(P1[col][k] + F1[col][k] + P2[col][k], 1.0);
                EXPECT_EQ(P1[col][k], h0);
                EXPECT_EQ(F1[col][k], h1);
            }
        }
    }
}

// The shared per-genotype results must be exactly what a separate posterior
// for every observation gives, whatever the order of the scan points.
TEST_F(QtlProbTest, CachedCoefficientsEqualPerObservationPosteriors)
{
    TestF2 d;
    load(d, data_text("F2", "P1=A P2=B F1=H F1P1=D F1P2=C", kF2Genotypes), "cache");
    // The list repeats a point at once and again after other intervals, switches between traits on
    // the same interval, and includes a point on a marker. A result kept from an earlier point and
    // wrongly reused would differ from the posterior computed afresh below.
    struct Point {
        long t, lg, mk;
        double rL, rR;
    } points[] = {
        {0, 0, 1, 0.05, 0.07}, {0, 0, 1, 0.05, 0.07}, {1, 0, 1, 0.05, 0.07}, {0, 0, 1, 0.0, 0.13},
        {0, 1, 0, 0.1, 0.15},  {1, 0, 3, 0.02, 0.15}, {0, 0, 1, 0.05, 0.07}, {1, 1, 0, 0.1, 0.15},
    };
    // The second pass uses the same object and the same rL and rR. Only the fractions of the
    // intervals beyond the flanking markers change with the map function, so anything kept from
    // the first pass must be dropped.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            g_map_function = 2;   // the interval matrices follow the map function
        for (const Point& pt : points) {
            std::vector<double> xa, xd, p;
            d.xA(xa, pt.t, pt.lg, pt.mk, pt.rL, pt.rR);
            d.xD(xd, pt.t, pt.lg, pt.mk, pt.rL, pt.rR);
            const auto& idx = d.get_gen_idx()[pt.t];
            ASSERT_EQ(xa.size(), idx.size());
            for (std::size_t k = 0; k < idx.size(); ++k) {
                const long g = idx[k];
                // A left fraction of exactly zero means that the point sits on the left marker, so
                // that marker's code has to be passed to calcu_pk by hand.
                const char code = pt.rL == 0.0 ? d.get_mk_gen()[pt.lg][g][pt.mk] : '.';
                d.calcu_pk(p, g, pt.lg, pt.mk, pt.mk + 1, pt.rL, pt.rR, code);
                EXPECT_EQ(xa[k], p[0] - p[2]);
                EXPECT_EQ(xd[k], (p[1] - p[0] - p[2]) * 0.5);
            }
        }
    }
    // Under Kosambi the marker codes come from Kosambi fractions.
    std::vector<std::array<bool, 3>> ok;
    for (long j = 0; j < 5; ++j)
        ok.push_back(allowed(d.get_mk_codon(), d.get_mk_gen()[0][1][j]));
    std::vector<double> rk;
    for (double dist : {10.0, 15.0, 8.0, 20.0})
        rk.push_back(GenetFunc::kosambi(dist));
    // Genotype 1 starts with A . H, so its missing second marker depends on the intervals of 10
    // and 15 on either side and would reveal fractions left over from the first pass.
    const auto p = enumerate(Cross::F2, rk, ok, 1);
    EXPECT_NEAR(d.xA_Mk(1, 0, 1), p[0] - p[2], 1e-12);
}

// The genotypes whose walks take the same paths share their probabilities
// within an interval: on random codes of many genotypes (most paths shared,
// some long runs of missing and partly informative codes), in every kind and
// at points visited in a scattered order with intervals revisited, every
// coefficient is bitwise the posterior computed for that observation alone.
TEST_F(QtlProbTest, SharedWalksEqualPerObservationPosteriorsInAnyOrder)
{
    struct Case {
        const char* name;
        std::function<data*()> make;
        const char* popu;
        const char* codes;
        std::string alphabet;   // codes drawn, '.' twice as often as the others
    } cases[] = {
        {"F2", [] { return new TestF2; }, "F2", "P1=A P2=B F1=H F1P1=D F1P2=C", "ABHDC..."},
        {"DH", [] { return new TestDH; }, "DH", "P1=A P2=B F1=H F1P1=D F1P2=C", "ABDC..."},
        {"BC", [] { return new TestBC(2); }, "B1", "P1=A P2=B F1=H", "AH.."},
    };
    // The seed is fixed and the raw output of mt19937 is laid down by the C++ standard, so every
    // platform tests the same genotypes. Library distributions would not promise that.
    std::mt19937 gen(20261219);
    for (const Case& c : cases) {
        std::vector<std::string> genotypes;
        for (int g = 0; g < 60; ++g) {
            std::string row;
            for (int m = 0; m < 7; ++m) {
                if (m > 0) row += ' ';
                // Every fifth genotype is mostly missing, so its walks go far.
                const bool sparse = g % 5 == 4 && gen() % 4 != 0;
                row += sparse ? '.' : c.alphabet[gen() % c.alphabet.size()];
            }
            genotypes.push_back(row);
        }
        std::unique_ptr<data> d(c.make());
        load(*d, data_text(c.popu, c.codes, genotypes), std::string("shared_") + c.name);
        struct Point {
            long lg, mk;
            double frac;
        } points[] = {{0, 1, 0.0}, {0, 1, 0.3}, {0, 3, 0.7}, {0, 1, 0.3}, {1, 0, 0.0},
                      {0, 0, 0.95}, {0, 1, 0.6}, {1, 0, 0.5}, {0, 2, 0.0}, {0, 2, 0.2},
                      {0, 3, 0.0}, {0, 0, 0.0}, {0, 2, 0.2}};
        // Both traits are asked at each point before moving on. Trait 0 contains g2 twice and
        // trait 1 has it last, so one set of genotype results is spread over two observation
        // orders.
        for (const Point& pt : points)
            for (long t = 0; t < 2; ++t) {
                const double len = d->M_dst(pt.lg, pt.mk + 1);
                const double rL = GenetFunc::r(pt.frac * len), rR = GenetFunc::r(len - pt.frac * len);
                std::vector<double> xa, xd, p;
                // D is requested before A here, the reverse of the other tests, so neither call
                // may rely on the other having run first.
                d->xD(xd, t, pt.lg, pt.mk, rL, rR);
                d->xA(xa, t, pt.lg, pt.mk, rL, rR);
                const auto& idx = d->get_gen_idx()[t];
                ASSERT_EQ(xa.size(), idx.size());
                for (std::size_t k = 0; k < idx.size(); ++k) {
                    const long g = idx[k];
                    const char code = rL == 0.0 ? d->get_mk_gen()[pt.lg][g][pt.mk] : '.';
                    d->calcu_pk(p, g, pt.lg, pt.mk, pt.mk + 1, rL, rR, code);
                    EXPECT_EQ(xa[k], p[0] - p[2]) << c.name << " g" << g + 1 << " mk " << pt.mk;
                    EXPECT_EQ(xd[k], (p[1] - p[0] - p[2]) * 0.5) << c.name << " g" << g + 1;
                }
            }
    }
}

TEST_F(QtlProbTest, IllegalArgumentsAreRejected)
{
    TestF2 d;
    load(d, data_text("F2", "P1=A P2=B F1=H", {"A B H A B H A", ". . . . . . ."}), "illegal");
    std::vector<double> p, x;
    const std::string msg = "Illegal inputted parameters! data::calcu_pk";
    // The accepted range ends at 0.5, the fraction for unlinked loci; this value lies just above
    // it.
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, 0, 0, 0, 1, 0.5000001, 0.1, '.'); }), msg);
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, 0, 0, 0, 1, 0.1, -0.01, '.'); }), msg);
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, -1, 0, 0, 1, 0.1, 0.1, '.'); }), msg);
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, 0, -1, 0, 1, 0.1, 0.1, '.'); }), msg);
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, 0, 0, 0, -1, 0.1, 0.1, '.'); }), msg);
    // NaN compares false with everything, so a test written only as r < 0 or r > 0.5 would let it
    // through.
    EXPECT_EQ(error_of([&] { d.calcu_pk(p, 0, 0, 0, 1, std::nan(""), 0.1, '.'); }), msg);
    EXPECT_EQ(error_of([&] { d.xA(x, 0, 0, 0, 0.6, 0.1); }), msg);
    // The groups are numbered 0 and 1, so 2 is the first index out of range. Only the start of the
    // message is searched for, because xA and xD append details of the point.
    EXPECT_NE(error_of([&] { d.xA(x, 0, 2, 0, 0.1, 0.1); }).find("Illegal inputted parameters! data::xA"),
              std::string::npos);
    EXPECT_NE(error_of([&] { d.xD(x, 5, 0, 0, 0.1, 0.1); }).find("Illegal inputted parameters! data::xD"),
              std::string::npos);
    // mkL = -1 means no marker on the left.
    d.calcu_pk(p, 0, 0, -1, 0, 0.1, 0.1, '.');
    EXPECT_NEAR(p[0] + p[1] + p[2], 1.0, 1e-15);
}

// Doubled haploids without crossing-over: each code alone can arise, but a
// P1 code next to a P2 code cannot.
class TestNoCrossover : public TestDH {
public:
    // Ignores the fraction: the genotype at one locus is the genotype at the next. A P1 code on
    // one side then leaves only P1P1 and a P2 code on the other only P2P2, so their product is
    // zero for all three genotypes and cannot be normalised.
    void calcu_H(Mat& H, double, char code) const override
    {
        const double full[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
        std::array<bool, 3> cols = {true, false, true};
        if (code == _mk_codon[0])
            cols = {true, false, false};
        else if (code == _mk_codon[1])
            cols = {false, false, true};
        fill(H, full, cols);
    }
};

TEST_F(QtlProbTest, CodesImpossibleOnlyInCombinationAreReportedNotTurnedIntoNaN)
{
    TestNoCrossover d;
    // G2 and G3 walk the same paths, G4 other ones: the first observation
    // whose codes are impossible is named, at every point of the interval.
    load(d, data_text("DH", "P1=A P2=B", {"A A A A A A A", "A B A A A A A", "A B A A A A A", "B A A A A A A"}),
         "impossible");
    // Each code is possible on its own, so none was set to missing while loading. The conflict
    // first shows when a point combines both sides.
    EXPECT_TRUE(d.get_calls_read_as_missing().empty());
    std::vector<double> x;
    // The second point lies in the same interval as the first, so the error must come again and
    // not be lost after the first failure.
    for (double rL : {0.05, 0.02}) {
        const std::string msg = error_of([&] { d.xA(x, 0, 0, 0, rL, 0.05); });
        EXPECT_NE(msg.find("The marker genotypes of ind. G2 in the 1th linkage group between markers 1 and 2 are "
                           "impossible in this population"),
                  std::string::npos)
            << msg;
    }
}

// Many points at once: for every kind, on random codes, points of several
// intervals in a scattered order (some repeated, some on a marker), with A
// and D together or alone and with 1 or 4 threads, every column is bitwise
// the point-by-point xA / xD; the first point that fails names its error
// (the first of a bad point, and the first observation whose codes are
// impossible), whatever comes after it.
TEST_F(QtlProbTest, PointCoeffsEqualThePointByPointColumns)
{
    struct Case {
        const char* name;
        std::function<data*()> make;
        const char* popu;
        std::string alphabet;
    } cases[] = {
        {"F2", [] { return new TestF2; }, "F2", "ABHDC..."},
        {"DH", [] { return new TestDH; }, "DH", "ABDC..."},
        {"BC", [] { return new TestBC(2); }, "B1", "AH.."},
    };
    std::mt19937 gen(4711);
    for (const Case& c : cases) {
        std::vector<std::string> genotypes;
        for (int g = 0; g < 50; ++g) {
            std::string row;
            for (int m = 0; m < 7; ++m) {
                if (m > 0) row += ' ';
                row += c.alphabet[gen() % c.alphabet.size()];
            }
            genotypes.push_back(row);
        }
        std::unique_ptr<data> d(c.make());
        const char* codes = c.name[0] == 'B' ? "P1=A P2=B F1=H" : "P1=A P2=B F1=H F1P1=D F1P2=C";
        load(*d, data_text(c.popu, codes, genotypes), std::string("many_") + c.name);
        // The points are collected first and passed in one call, since the order and the grouping
        // of the batch are part of what is checked.
        std::vector<data::ScanPoint> pts;
        // Single points, then runs of neighbours on one interval (taken four
        // at a time side by side), a run of six among them, on and off the
        // markers.
        for (const auto& q : {std::array<double, 3>{0, 1, 0.3}, {0, 3, 0.0}, {1, 0, 0.5}, {0, 1, 0.0},
                              {0, 0, 0.9}, {0, 1, 0.3}, {0, 2, 0.25}, {1, 0, 0.0}, {0, 2, 0.0},
                              {0, 2, 0.1}, {0, 2, 0.3}, {0, 2, 0.5}, {0, 2, 0.7}, {0, 2, 0.9},
                              {1, 0, 0.2}, {1, 0, 0.0}, {1, 0, 0.6}, {0, 3, 0.4}, {0, 3, 0.8}}) {
            // Group and interval share an array of doubles with the fraction only to keep the
            // table short; they are small whole numbers, so the cast is exact.
            const long lg = static_cast<long>(q[0]), mk = static_cast<long>(q[1]);
            const double len = d->M_dst(lg, mk + 1);
            pts.push_back({lg, mk, GenetFunc::r(q[2] * len), GenetFunc::r(len - q[2] * len)});
        }
        for (std::size_t threads : {1, 4}) {
            WorkerPool::SetThreads(threads);
            for (long t = 0; t < 2; ++t) {
                std::vector<std::vector<double>> A, D, A_only;
                d->PointCoeffs(t, pts, &A, &D);
                // A null output leaves that coefficient out. The A columns must not depend on
                // whether D was requested as well.
                d->PointCoeffs(t, pts, &A_only, nullptr);
                ASSERT_EQ(A.size(), pts.size());
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    std::vector<double> xa, xd;
                    d->xA(xa, t, pts[i].lg, pts[i].mk, pts[i].rL, pts[i].rR);
                    d->xD(xd, t, pts[i].lg, pts[i].mk, pts[i].rL, pts[i].rR);
                    EXPECT_EQ(A[i], xa) << c.name << " point " << i << " trait " << t;
                    EXPECT_EQ(A_only[i], xa) << c.name << " point " << i;
                    EXPECT_EQ(D[i], xd) << c.name << " point " << i << " trait " << t;
                }
            }
        }
        // Replaces the count of 4 left by the loop before the next kind is built.
        WorkerPool::SetThreads(0);
    }

    // Errors: G2's codes are impossible in group 2, G3's between markers 1
    // and 3 of group 1 (without crossing-over); interval 10 and a fraction
    // above 0.5 are no points.
    TestNoCrossover d;
    load(d, data_text("DH", "P1=A P2=B", {"A A A A A A A", "A A A A A A B", "A B A A A A A"}), "many_bad");
    std::vector<std::vector<double>> A;
    // The point good lies between markers 3 and 4, which carry P1 codes for all three genotypes.
    // Both walks stop there at once, so the conflicts of G2 and G3 elsewhere are not reached and
    // this point succeeds.
    const data::ScanPoint good{0, 2, 0.05, 0.05}, bad{0, 9, 0.1, 0.1}, bad_r{0, 2, 0.6, 0.1},
        g3{0, 0, 0.05, 0.05}, g2{1, 0, 0.01, 0.02};
    for (std::size_t threads : {1, 4}) {
        WorkerPool::SetThreads(threads);
        // Two points are bad and the earlier one decides the message. The text counts from 1, so
        // trait 0, group 0 and interval 9 appear as 1, 1 and 10.
        EXPECT_EQ(error_of([&] { d.PointCoeffs(0, {good, bad, bad_r}, &A, nullptr); }),
                  "Illegal inputted parameters! data::xA (trait 1, linkage group 1, interval 10)");
        // With only D requested the same point is reported under xD.
        EXPECT_EQ(error_of([&] { d.PointCoeffs(0, {good, bad, bad_r}, nullptr, &A); }),
                  "Illegal inputted parameters! data::xD (trait 1, linkage group 1, interval 10)");
        EXPECT_EQ(error_of([&] { d.PointCoeffs(0, {good, bad_r, bad}, &A, nullptr); }),
                  "Illegal inputted parameters! data::calcu_pk");
        // G3 is named although G2 is the earlier observation, because the point on which G3 fails
        // comes first in the list. The next check swaps the two points and expects G2.
        std::string msg = error_of([&] { d.PointCoeffs(0, {good, g3, g2, bad}, &A, nullptr); });
        EXPECT_NE(msg.find("ind. G3 in the 1th linkage group between markers 1 and 2"), std::string::npos) << msg;
        msg = error_of([&] { d.PointCoeffs(0, {good, g2, g3}, &A, nullptr); });
        EXPECT_NE(msg.find("ind. G2 in the 2th linkage group between markers 1 and 2"), std::string::npos) << msg;
        // Runs after several failed calls on the same object, so it also shows that a failure does
        // not spoil later calls.
        EXPECT_EQ(error_of([&] { d.PointCoeffs(0, {good, good}, &A, nullptr); }), "");
    }
    // Two genotypes of different paths impossible in one interval, whose
    // points go side by side: the first observation's is named.
    TestNoCrossover two;
    // G2 has P2 then P1 at markers 1 and 2, and G3 has P1 then P2. Their walks differ, yet both
    // are impossible at each point below, so here the order of the observations decides and not
    // the order of the points.
    load(two, data_text("DH", "P1=A P2=B", {"A A A A A A A", "B A A A A A A", "A B A A A A A"}),
         "many_bad_two");
    for (std::size_t threads : {1, 4}) {
        WorkerPool::SetThreads(threads);
        const std::string msg = error_of([&] {
            two.PointCoeffs(0, {{0, 0, 0.05, 0.05}, {0, 0, 0.02, 0.08}, {0, 0, 0.08, 0.02}}, &A, nullptr);
        });
        EXPECT_NE(msg.find("ind. G2 in the 1th linkage group between markers 1 and 2"), std::string::npos) << msg;
    }
    WorkerPool::SetThreads(0);
}

}  // namespace
