// Several populations on one map: the factory's several-files form, the
// checks, the weights and coefficients, the population code, and the stacked
// per-observation lists and marker columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "population/MultiPopuData.h"
#include "population/data.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::error_of;
using ftest::own_data;
using ftest::own_data_layout;
using ftest::write_file;

namespace {

// Written once, before the tests run, and shared by them: 3 + 2 = 5 markers on two chromosomes.
// The expected counts and the failing six-marker file below depend on these numbers.
const std::string kMap = write_file("multi.map", ftest::own_map({3, 2}));

// Describes a data file whose calls and trait values are pure functions of individual, marker and
// trait, so the same population and size give the same content in every test.
own_data_layout layout(const std::string& popu, long n)
{
    own_data_layout s;
    s.popu = popu;
    s.genotypes = n;
    s.traits = 2;
    if (popu == "DH")
        s.codon = "P1=A P2=B";
    const bool dh = popu == "DH";
    // Captures dh by value because the function object leaves with s, after the locals of layout
    // are gone. For DH the letter alternates with the parity of g + m; for the other kinds 3m
    // drops out modulo 3, so an individual has one letter at all its markers, e.g. g = 4 gives 28
    // % 3 = 1, "B".
    s.code = [dh](long g, long m) {
        const long v = g * 7 + m * 3;
        return dh ? "AB"[v % 2] : "ABH"[v % 3];
    };
    // The "." falls on different individuals for each trait: g = 5 for t = 0, but g = 4 for t = 1.
    // This is why the stacking test repeats its comparisons for both traits.
    s.value = [](long g, long t, long) { return (g + t) % 5 == 0 ? std::string(".") : std::to_string(g * 0.5 + t); };
    return s;
}

std::string file(const std::string& name, const own_data_layout& s)
{
    return write_file(name, own_data(s));
}

// The vector argument selects the several-files form of the factory even with one name or none,
// which the "More populations required!" checks depend on. The caller owns the result.
std::unique_ptr<data> multi(const std::vector<std::string>& files)
{
    return std::unique_ptr<data>(data_creator::malloc_data(0, kMap, files));
}

// Loads one file alone on the same map, giving the reference that the composite is compared with.
std::unique_ptr<data> single(const std::string& f)
{
    return std::unique_ptr<data>(data_creator::malloc_data(0, kMap, f));
}

}  // namespace

TEST(MultiPopu, WeightsCoefficientsAndCode)
{
    // 100 doubled haploids and 300 F2: weights 0.25 and 0.75, additive
    // weight 0.25 * 1 + 0.75 * 0.5.
    std::unique_ptr<data> d = multi({file("dh100.dat", layout("DH", 100)), file("f2_300.dat", layout("F2", 300))});
    // The factory hands back the base type, while the population count and weights are read
    // through the composite class. The assertion ends the test before a null pointer would be
    // used.
    auto* m = dynamic_cast<MultiPopuData*>(d.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->popu_num(), 2);
    // Exact comparison works here because 100/400 and 300/400 are both representable in binary
    // without rounding.
    EXPECT_EQ(m->popu_weight(), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(m->get_gen_num(), 400);
    EXPECT_DOUBLE_EQ(m->AddCoeff(), 0.625);
    EXPECT_DOUBLE_EQ(m->DomiCoeff(), 0.25);
    EXPECT_EQ(m->popu_type(), 5);

    // Populations without heterozygotes give no dominance to estimate.
    struct Case {
        const char* a;
        const char* b;
        // Expected population code: 0 for the pairs made of DH, B1 and B2 alone, 5 as soon as F2
        // or IF2RI takes part, whichever the other one is.
        long code;
    } cases[] = {{"DH", "DH", 0}, {"B1", "B2", 0}, {"DH", "F2", 5}, {"B1", "IF2RI", 5}};
    for (const Case& c : cases) {
        std::unique_ptr<data> p = multi({file("a.dat", layout(c.a, 6)), file("b.dat", layout(c.b, 8))});
        EXPECT_EQ(p->popu_type(), c.code) << c.a << " + " << c.b;
    }
}

// Loads three files as a composite and again one by one, then requires each composite list to
// equal the single lists joined in file order. The sizes 7, 5 and 4 differ, so parts joined in
// another order would not line up.
TEST(MultiPopu, StackedListsAndColumns)
{
    const std::string fa = file("a.dat", layout("F2", 7)), fb = file("b.dat", layout("DH", 5)),
                      fc = file("c.dat", layout("B1", 4));
    std::unique_ptr<data> d = multi({fa, fb, fc});
    std::unique_ptr<data> a = single(fa), b = single(fb), c = single(fc);
    const std::vector<data*> parts = {a.get(), b.get(), c.get()};

    // The map queries answer from the composite's own map.
    EXPECT_EQ(d->LG_num(), 2);
    EXPECT_EQ(d->ttl_mk_num(), 5);
    // The first chromosome holds m1 to m3, so m5 is the second marker of the next one, hence 2.
    // mk_name instead counts from 1 over the whole map.
    EXPECT_EQ(d->mk_itvl(1, "m5"), 2);
    EXPECT_EQ(d->mk_name(4), "m4");
    EXPECT_DOUBLE_EQ(d->ave_dst(), a->ave_dst());
    // From m1 to m3, two intervals on the first chromosome.
    EXPECT_DOUBLE_EQ(d->M_M_dst(1, 3), 20);

    for (long t = 0; t < 2; ++t) {
        std::vector<double> y, yi, all;
        std::vector<std::string> lv, lvi, lv_all, env_all;
        for (data* p : parts) {
            // yi and lvi are reused for every part, so the joined lists are right only if each
            // call replaces the old content instead of adding to it.
            p->obs(t, yi);
            all.insert(all.end(), yi.begin(), yi.end());
            p->Miu(t, lvi);
            lv_all.insert(lv_all.end(), lvi.begin(), lvi.end());
            const auto e = p->env_data(t);
            env_all.insert(env_all.end(), e.begin(), e.end());
        }
        d->obs(t, y);
        EXPECT_EQ(y, all);
        d->Miu(t, lv);
        EXPECT_EQ(lv, lv_all);
        // The labels name the population of an observation, so the first and last must belong to
        // the first and last file.
        EXPECT_EQ(lv.front(), "F2");
        EXPECT_EQ(lv.back(), "B1");
        EXPECT_EQ(d->env_data(t), env_all);

        // Every permutation is one of 0 .. m-1 over all populations.
        std::vector<std::vector<long>> seqs, again;
        d->GenertPermuSeq(t, seqs, 4);
        // A second call with the same arguments must repeat the same four permutations; results
        // that depend on them can then be reproduced.
        d->GenertPermuSeq(t, again, 4);
        ASSERT_EQ(seqs.size(), 4u);
        EXPECT_EQ(seqs, again);
        // Works on a copy, as sorting in place would destroy the sequences. Once sorted, a
        // permutation reads 0, 1, 2 and so on; a repeated index such as {0, 2, 2} fails at
        // position 1, and an index local to one population would show up as a repeat too.
        for (auto s : seqs) {
            std::sort(s.begin(), s.end());
            ASSERT_EQ(s.size(), y.size());
            for (std::size_t i = 0; i < s.size(); ++i)
                EXPECT_EQ(s[i], static_cast<long>(i));
        }

        // Marker columns and scan coefficients stacked in population order.
        std::vector<std::vector<double>> X, Xi;
        d->X_mk_A(t, X);
        ASSERT_EQ(X.size(), 5u);
        std::vector<std::vector<double>> expect(5);
        for (data* p : parts) {
            p->X_mk_A(t, Xi);
            for (std::size_t k = 0; k < 5; ++k)
                expect[k].insert(expect[k].end(), Xi[k].begin(), Xi[k].end());
        }
        EXPECT_EQ(X, expect);
        d->X_mk_D(t, X);
        // Empties the five columns first, otherwise the dominance codes would be added behind the
        // additive ones.
        expect.assign(5, {});
        for (data* p : parts) {
            p->X_mk_D(t, Xi);
            for (std::size_t k = 0; k < 5; ++k)
                expect[k].insert(expect[k].end(), Xi[k].begin(), Xi[k].end());
        }
        EXPECT_EQ(X, expect);
        std::vector<double> x, xi, xs;
        // Round 0 compares the additive coefficients, round 1 the dominance ones. Both sides get
        // identical arguments, and the equality is exact: the composite must pass on each part's
        // own values, not weighted or rescaled ones.
        for (int which = 0; which < 2; ++which) {
            xs.clear();
            for (data* p : parts) {
                if (which == 0)
                    p->xA(xi, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
                else
                    p->xD(xi, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
                xs.insert(xs.end(), xi.begin(), xi.end());
            }
            if (which == 0)
                d->xA(x, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
            else
                d->xD(x, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
            EXPECT_EQ(x, xs);
        }
    }
    // Traits, markers and flags come from the first population.
    EXPECT_EQ(d->trait_num(), 2);
    EXPECT_EQ(d->trait_name(1), "y2");
    EXPECT_EQ(d->MaxMkLength(), 2);
    EXPECT_FALSE(d->MapHetQTL());
}

TEST(MultiPopu, ChecksAndFailures)
{
    const std::string ok = file("ok.dat", layout("F2", 6));
    EXPECT_EQ(error_of([&] { multi({ok}); }), "More populations required!");
    EXPECT_EQ(error_of([&] { multi({}); }), "More populations required!");

    // Each layout from here on departs from the plain F2 file in one property, so that a failure
    // can be traced to a single check.
    own_data_layout traits1 = layout("F2", 5);
    traits1.traits = 1;
    own_data_layout renamed = layout("F2", 5);
    renamed.trait_names = {"y1", "height"};
    own_data_layout marker_names = layout("F2", 5);
    marker_names.marker_prefix = "k";
    own_data_layout env2 = layout("F2", 5);
    env2.env = {"E1", "E2"};
    own_data_layout env2b = env2;
    env2b.env = {"E1", "E3"};
    own_data_layout env3 = env2;
    env3.env = {"E1", "E2", "E3"};
    const std::string f_env2 = file("env2.dat", env2);

    // Messages are compared letter by letter, spelling and ordinals included, so a change of
    // wording in the library must be repeated here.
    struct Case {
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {{ok, file("t1.dat", traits1)}, "Trait number in all the data files should be the same!"},
        {{ok, file("rn.dat", renamed)}, "Trait name in all the data files should be the same!"},
        // Only the first of three differs.
        {{file("t1b.dat", traits1), ok, ok}, "Trait number in all the data files should be the same!"},
        {{ok, f_env2},
         "Muliple-population analysis does not allow some data from multiple-environment and some from "
         "single-enviornment!"},
        {{f_env2, file("env3.dat", env3)},
         "The 1st data file has 2 environments and the 2nd data file 3: multiple-population analysis needs the "
         "same environments in all the data files!"},
        {{f_env2, file("env2b.dat", env2b)},
         "The environment labels of the 1st and the 2nd data file differ: multiple-population analysis needs the "
         "same environments in all the data files!"},
        {{ok, ok, file("mk.dat", marker_names)},
         "Marker 1 of chromosome 1 is \"m1\" in the 1st data file but \"k1\" in the 3rd data file: all the data "
         "files must give the same markers in the same order!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { multi(c.files); }), c.message);
    // The same markers in other case count as the same.
    own_data_layout upper = layout("F2", 5);
    upper.marker_prefix = "M";
    EXPECT_NO_THROW(multi({ok, file("up.dat", upper)}));
    // Different marker totals: the map is the same for all, so such a file
    // fails already when it is loaded on it.
    own_data_layout six = layout("F2", 5);
    // Six markers against the five of kMap.
    six.markers = 6;
    EXPECT_EQ(error_of([&] { multi({ok, file("six.dat", six)}); }),
              "The total marker number are not the same in the map and data files!");
    // Load failures of a later file pass through.
    EXPECT_EQ(error_of([&] { multi({ok, "/nonexistent/b.dat"}); }),
              "Can not open the data file \"/nonexistent/b.dat\" !");

    // The constructor itself, with populations of different marker totals
    // (loaded on different maps); on failure the populations stay with the
    // caller.
    std::unique_ptr<data> a = single(ok);
    // A map with 3 + 3 markers lets the six-marker file load. Only in this way can populations of
    // unequal totals reach the constructor, since the factory loads all files on one map.
    std::unique_ptr<data> b(data_creator::malloc_data(0, write_file("m3.map", ftest::own_map({3, 3})),
                                                      file("six2.dat", six)));
    EXPECT_EQ(error_of([&] { MultiPopuData m(0, kMap, {a.get(), b.get()}); }),
              "Total number in all the data files should be the same!");
    // The same unequal populations are passed, yet the map error is the one reported: the map is
    // opened before the marker totals are compared.
    EXPECT_EQ(error_of([&] { MultiPopuData m(0, "/nonexistent/x.map", {a.get(), b.get()}); }),
              "Can not open the map file \"/nonexistent/x.map\" !");
    // Both constructions above threw. Had either deleted its populations, this call would read
    // freed memory and the unique_ptr would delete a second time.
    EXPECT_EQ(a->trait_num(), 2) << "still usable: not deleted";
}

TEST(MultiPopu, HeterozygousCallsOfEachDoubledHaploidPartAreReadAsMissing)
{
    // Every part goes through the rule of its kind, with one console line
    // of its own; the composite's coefficients are those of the parts with
    // "." in place of the calls.
    auto dh = [](long n, char het) {
        own_data_layout s = layout("DH", n);
        s.codon = "P1=A P2=B F1=H";
        // Puts het at a quarter of the positions, those with (g + m) % 4 == 1, such as g = 0, m =
        // 1. The other calls do not depend on het, so the 'H' and '.' files differ only there.
        s.code = [het](long g, long m) { return (g + m) % 4 == 1 ? het : "AB"[(g * 7 + m * 3) % 2]; };
        return s;
    };
    // Capturing ends before the files with "." are loaded, so the text examined comes from the
    // heterozygous files alone.
    testing::internal::CaptureStdout();
    const auto with = multi({file("dh_h1.txt", dh(6, 'H')), file("dh_h2.txt", dh(8, 'H'))});
    const std::string out = testing::internal::GetCapturedStdout();
    const auto without = multi({file("dh_m1.txt", dh(6, '.')), file("dh_m2.txt", dh(8, '.'))});
    for (const char* name : {"dh_h1.txt", "dh_h2.txt"}) {
        const std::size_t at = out.find(name);
        ASSERT_NE(at, std::string::npos) << out;
        // The search starts at the file's own name, so a message printed earlier for the first
        // part cannot satisfy the check for the second.
        EXPECT_NE(out.find("which this DH population cannot carry", at), std::string::npos) << out;
    }
    for (long t = 0; t < 2; ++t) {
        std::vector<double> x, y;
        with->xA(x, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
        without->xA(y, t, 0, 1, GenetFunc::r(2), GenetFunc::r(8));
        EXPECT_EQ(x, y) << t;
        std::vector<std::vector<double>> X, Y;
        with->X_mk_A(t, X);
        without->X_mk_A(t, Y);
        EXPECT_EQ(X, Y) << t;
    }
}
