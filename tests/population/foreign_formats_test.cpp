// One small F2 written in the three input formats (the QTL Cartographer and
// MapMaker/QTL copies with Windows line ends) loads through the factory to
// the same map, genotypes, traits and design coefficients.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/data_F2.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::fixture;

namespace {

// Marker type (index into the code table, 5 for missing) of every marker of
// every genotype.
std::vector<std::vector<long>> marker_types(const data& d)
{
    std::vector<std::vector<long>> out;
    const auto& codon = d.get_mk_codon();
    for (long g = 0; g < d.get_gen_num(); ++g) {
        std::vector<long> row;
        for (const auto& group : d.get_mk_gen())
            for (char c : group[g]) {
                long type = 5;
                for (std::size_t k = 0; k < codon.size(); ++k)
                    if (codon[k] == c && c != '\0')
                        type = static_cast<long>(k);
                row.push_back(type);
            }
        out.push_back(row);
    }
    return out;
}

struct Loaded {
    const char* what;
    std::unique_ptr<data> d;
};

}  // namespace

TEST(ForeignFormats, SameF2InThreeFormats)
{
    g_map_function = 0;
    Loaded own{"own", std::unique_ptr<data>(data_creator::malloc_data(0, fixture("cart_f2_own.map"),
                                                                        fixture("cart_f2_own.dat")))};
    g_map_function = 0;
    Loaded cart{"cart", std::unique_ptr<data>(data_creator::malloc_data(1, fixture("cart_f2.map"),
                                                                          fixture("cart_f2.dat")))};
    EXPECT_EQ(g_map_function, 2) << "-f 2 is Kosambi";
    g_map_function = 0;
    Loaded maker{"maker", std::unique_ptr<data>(data_creator::malloc_data(2, fixture("mapmaker_f2.map"),
                                                                            fixture("mapmaker_f2.raw")))};
    EXPECT_EQ(g_map_function, 2) << "*MapFunc: 1 is Kosambi";

    // Types by hand: P1 0, P2 1, F1 2, F1P1 3, F1P2 4, missing 5.
    const std::vector<std::vector<long>> expected = {
        {0, 0, 2, 5, 1}, {2, 3, 1, 1, 1}, {0, 2, 2, 4, 0}, {1, 1, 2, 2, 5}};

    for (const Loaded* l : {&own, &cart, &maker}) {
        SCOPED_TRACE(l->what);
        data& d = *l->d;
        EXPECT_NE(dynamic_cast<data_F2*>(&d), nullptr);
        EXPECT_EQ(d.popu_type(), 5);
        ASSERT_EQ(d.LG_num(), 2);
        EXPECT_EQ(d.mk_num_per_LG(0), 3);
        EXPECT_EQ(d.mk_num_per_LG(1), 2);
        EXPECT_EQ(d.ttl_mk_num(), 5);
        // The MapMaker/QTL file holds the Kosambi fractions of these
        // distances, which read back to within rounding.
        EXPECT_EQ(d.M_dst(0, 0), 0);
        EXPECT_NEAR(d.M_dst(0, 1), 12.5, 1e-12);
        EXPECT_NEAR(d.M_dst(0, 2), 8.0, 1e-12);
        EXPECT_NEAR(d.M_dst(1, 1), 20.1, 1e-12);
        EXPECT_NEAR(d.ttl_dst(), 40.6, 1e-12);
        EXPECT_EQ(d.get_map_func(), "K");
        for (long sn = 1; sn <= 5; ++sn)
            EXPECT_TRUE(StrFunc::StrEqual(d.mk_name(sn), "m" + std::to_string(sn), true)) << d.mk_name(sn);
        EXPECT_TRUE(StrFunc::StrEqual(d.get_LG_name()[1], "chr2", true));
        EXPECT_EQ(d.get_gen_name(), (std::vector<std::string>{"1", "2", "3", "4"}));
        EXPECT_EQ(marker_types(d), expected);
        ASSERT_EQ(d.trait_num(), 1);
        EXPECT_EQ(d.trait_name(0), "yield");
        std::vector<double> y;
        d.obs(0, y);
        EXPECT_EQ(y, (std::vector<double>{10.5, 12, 9.25}));
        EXPECT_EQ(d.get_gen_idx()[0], (std::vector<long>{0, 2, 3}));
        EXPECT_EQ(d.get_miss_obs()[0], (std::vector<long>{1}));
        EXPECT_EQ(d.env_num(), 1);
    }

    // Identical genotypes give identical design coefficients.
    g_map_function = 2;
    std::vector<std::vector<double>> XA0, XD0, X;
    own.d->X_mk_A(0, XA0);
    own.d->X_mk_D(0, XD0);
    std::vector<double> xa0, x;
    own.d->xA(xa0, 0, 0, 0, GenetFunc::r(5), GenetFunc::r(7.5));
    for (const Loaded* l : {&cart, &maker}) {
        SCOPED_TRACE(l->what);
        l->d->X_mk_A(0, X);
        EXPECT_EQ(X, XA0);
        l->d->X_mk_D(0, X);
        EXPECT_EQ(X, XD0);
        l->d->xA(x, 0, 0, 0, GenetFunc::r(5), GenetFunc::r(7.5));
        EXPECT_EQ(x, xa0);
    }
    g_map_function = 0;
}

// MapMaker/QTL map files hold recombination fractions (here with four
// decimals, as MapMaker writes them, and index and distance lists wrapped
// over two lines); the same cross in the QTL Cartographer format holds
// their Haldane distances, -50 ln(1 - 2r) cM, computed outside the program.
// Both load to the same map, genotypes, trait and genotype coefficients.
TEST(ForeignFormats, MapMakerFractionsMatchTheSameCrossInCentimorgans)
{
    g_map_function = 2;
    std::unique_ptr<data> maker(
        data_creator::malloc_data(2, fixture("mapmaker_wrapped.map"), fixture("mapmaker_wrapped.raw")));
    EXPECT_EQ(g_map_function, 0);
    g_map_function = 2;
    std::unique_ptr<data> cart(
        data_creator::malloc_data(1, fixture("cart_wrapped.map"), fixture("cart_wrapped.dat")));
    EXPECT_EQ(g_map_function, 0);

    ASSERT_EQ(maker->get_mk_num(), (std::vector<long>{9, 3}));
    ASSERT_EQ(cart->get_mk_num(), maker->get_mk_num());
    EXPECT_EQ(maker->get_mk_name(), cart->get_mk_name());
    EXPECT_EQ(maker->get_map_func(), "H");
    // 0.2141 is 27.95 cM, not 21.41; 0.0099 is 1.00 cM.
    EXPECT_NEAR(maker->M_dst(0, 2), 27.9483, 5e-5);
    EXPECT_NEAR(maker->M_dst(0, 1), 0.9999, 5e-5);
    for (long c = 0; c < 2; ++c)
        for (long i = 0; i < maker->mk_num_per_LG(c); ++i)
            EXPECT_NEAR(maker->M_dst(c, i), cart->M_dst(c, i), 5e-5) << c << " " << i;
    EXPECT_NEAR(maker->ttl_dst(), cart->ttl_dst(), 1e-3);
    EXPECT_EQ(marker_types(*maker), marker_types(*cart));
    std::vector<double> y_maker, y_cart;
    maker->obs(0, y_maker);
    cart->obs(0, y_cart);
    EXPECT_EQ(y_maker, y_cart);
    EXPECT_EQ(maker->get_gen_idx(), cart->get_gen_idx());

    // The additive coefficients of a QTL in the middle of the longest
    // interval, from the flanking markers' distances of each file.
    std::vector<double> a_maker, a_cart;
    const double left = GenetFunc::haldance(23.0), right = GenetFunc::haldance(46.0652 - 23.0);
    maker->xA(a_maker, 0, 0, 5, left, right);
    cart->xA(a_cart, 0, 0, 5, left, right);
    ASSERT_EQ(a_maker.size(), a_cart.size());
    for (std::size_t k = 0; k < a_maker.size(); ++k)
        EXPECT_NEAR(a_maker[k], a_cart[k], 1e-6) << k;
    g_map_function = 0;
}

// Every prefix of a QTL Cartographer file either fails with a message or,
// where only an optional tail is cut (the chromosome names), loads the same
// genotypes and map; MapMaker/QTL files, which have no closing word, must at
// least fail cleanly or load in full shape.
TEST(ForeignFormats, TruncatedFilesFailCleanly)
{
    struct Set {
        long format;
        const char* map;
        const char* dat;
    } sets[] = {{1, "cart_f2.map", "cart_f2.dat"}, {2, "mapmaker_f2.map", "mapmaker_f2.raw"}};
    for (const Set& s : sets) {
        std::unique_ptr<data> full(data_creator::malloc_data(s.format, fixture(s.map), fixture(s.dat)));
        for (int which = 0; which < 2; ++which) {
            const std::string text = ftest::read_file(fixture(which == 0 ? s.map : s.dat));
            for (std::size_t n = 0; n < text.size(); ++n) {
                const std::string cut = ftest::write_file("cut", text.substr(0, n));
                const std::string map = which == 0 ? cut : fixture(s.map);
                const std::string dat = which == 0 ? fixture(s.dat) : cut;
                std::unique_ptr<data> d;
                const std::string msg = ftest::error_of([&] { d.reset(data_creator::malloc_data(s.format, map, dat)); });
                if (!msg.empty())
                    continue;
                SCOPED_TRACE(std::string(which == 0 ? s.map : s.dat) + " cut at " + std::to_string(n));
                ASSERT_TRUE(d);
                EXPECT_EQ(d->get_mk_gen(), full->get_mk_gen());
                EXPECT_EQ(d->get_mk_num(), full->get_mk_num());
                EXPECT_EQ(d->get_mk_name(), full->get_mk_name());
                EXPECT_EQ(d->get_trait_names(), full->get_trait_names());
                EXPECT_EQ(d->get_gen_idx(), full->get_gen_idx());
                if (s.format == 1) {
                    EXPECT_EQ(d->get_dst(), full->get_dst());
                    EXPECT_EQ(d->get_trait_data(), full->get_trait_data());
                }
            }
        }
    }
    g_map_function = 0;
}
