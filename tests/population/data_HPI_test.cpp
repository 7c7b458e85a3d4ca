// Host and pathogen as one population object: the factory's host-pathogen
// form, the joint numbering (host first), the routed queries and columns, and
// the checks that the two data files fit together.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "population/data.h"
#include "population/data_HPI.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::error_of;
using ftest::own_data;
using ftest::own_data_layout;
using ftest::own_map;
using ftest::replace;
using ftest::write_file;

namespace {

// Host: 3 groups of 10 markers, 12 combinations; pathogen: 2 groups of 5.
const std::string kHostMap = write_file("hpi_host.map", own_map({10, 10, 10}, "H", 10));
// Five markers 15 apart make each pathogen group 60 long, while the host's ten markers 10 apart
// make 90, so a distance routed to the wrong part shows up as a wrong number.
const std::string kPathMap = write_file("hpi_path.map", own_map({5, 5}, "H", 15));

// Both layouts start from this one, so genotype count, trait count and trait values agree unless a
// test changes them on purpose. That agreement is what lets the two files be joined.
own_data_layout host_layout()
{
    own_data_layout s;
    s.popu = "B1";
    s.genotypes = 12;
    s.markers = 30;
    s.traits = 2;
    s.marker_prefix = "h";
    // Genotype and marker indices start at 0 and the codes alternate: genotype 0 reads A, H, A and
    // so on. Just A and H occur, since a backcross to the first parent carries no B.
    s.code = [](long g, long m) { return "AH"[(g * 5 + m) % 2]; };
    // Genotype 3 has no value for the second trait, which leaves 11 of its 12 observations. The
    // other values are 2g + t, so genotype 0 has 0 and 1.
    s.value = [](long g, long t, long) { return g == 3 && t == 1 ? std::string(".") : std::to_string(g * 2 + t); };
    return s;
}

// Copies the host layout and replaces just the genome side, which keeps the trait block identical
// to the host's.
own_data_layout path_layout()
{
    own_data_layout s = host_layout();
    s.popu = "F2";
    s.markers = 10;
    s.marker_prefix = "p";
    s.code = [](long g, long m) { return "ABH"[(g + 2 * m) % 3]; };
    return s;
}

// Each call rewrites h.dat and p.dat, so the files hold the data of the latest call. When loading
// throws, the error passes straight to the caller and no object is returned.
std::unique_ptr<data> joint(const std::string& host_dat, const std::string& path_dat,
                            const std::string& host_map = kHostMap, const std::string& path_map = kPathMap)
{
    return std::unique_ptr<data>(data_creator::malloc_data(host_map, path_map, write_file("h.dat", host_dat),
                                                           write_file("p.dat", path_dat)));
}

}  // namespace

TEST(HostPathogen, JointGenomeHostFirst)
{
    std::unique_ptr<data> d = joint(own_data(host_layout()), own_data(path_layout()));
    // The cast proves that the factory chose the host-pathogen form, and it gives access to the
    // two parts, against which the joint answers are compared below.
    auto* hp = dynamic_cast<data_HPI*>(d.get());
    ASSERT_NE(hp, nullptr);
    data& H = *hp->host();
    data& P = *hp->pathogen();

    EXPECT_EQ(d->LG_num(), 5);
    EXPECT_EQ(d->ttl_mk_num(), 40);
    EXPECT_EQ(hp->LG_num_H(), 3);
    EXPECT_EQ(hp->ttl_mk_num_H(), 30);
    // Serial numbers count from 1, groups and positions from 0. The rows sit on group ends and on
    // the seam: 30 is the last host marker and 31 the first pathogen marker, at position 0 of
    // group 3.
    struct Sn {
        long sn, lg, pos;
        bool left, right;
        const char* name;
    } sns[] = {{1, 0, 0, true, false, "h1"},   {10, 0, 9, false, true, "h10"}, {30, 2, 9, false, true, "h30"},
               {31, 3, 0, true, false, "p1"},  {35, 3, 4, false, true, "p5"},  {36, 4, 0, true, false, "p6"},
               {40, 4, 4, false, true, "p10"}};
    for (const Sn& s : sns) {
        SCOPED_TRACE(s.sn);
        EXPECT_EQ(d->LG(s.sn), s.lg);
        EXPECT_EQ(d->SN_to_mk(s.sn), s.pos);
        EXPECT_EQ(d->left_LG_edge(s.sn), s.left);
        EXPECT_EQ(d->right_LG_edge(s.sn), s.right);
        EXPECT_EQ(d->mk_name(s.sn), s.name);
    }
    // Routed by group: composite group 3 is pathogen group 0.
    EXPECT_EQ(d->mk_num_per_LG(2), 10);
    EXPECT_EQ(d->mk_num_per_LG(3), 5);
    EXPECT_DOUBLE_EQ(d->M_dst(3, 2), 15);
    // Position 4 lies four steps of 15 from the start of its group, hence 60. The next query spans
    // positions 1 to 4, three steps, hence 45.
    EXPECT_DOUBLE_EQ(d->M0_M_dst(4, 4), 60);
    EXPECT_DOUBLE_EQ(d->M_M_dst(3, 1, 4), 45);
    EXPECT_DOUBLE_EQ(d->M_M_dst(32, 35), 45) << "serial numbers through the routed queries";
    // Serial numbers 30 and 31 are neighbours in the joint numbering but lie in host group 2 and
    // pathogen group 3, so no distance exists between them.
    EXPECT_EQ(error_of([&] { d->M_M_dst(30, 31); }),
              "Two markers are not in the same linkage group! double data::M_M_dst");
    // Group 4 begins at p6, so p7 is its second marker and the answer counts from 1.
    EXPECT_EQ(d->mk_itvl(4, "p7"), 2);
    std::string left, right;
    d->mk_name(3, 1, left, right);
    EXPECT_EQ(left + right, "p2p3");
    EXPECT_DOUBLE_EQ(d->ttl_dst(), 3 * 90 + 2 * 60);
    // 40 markers in 5 groups leave 35 intervals, because no interval spans two groups.
    EXPECT_DOUBLE_EQ(d->ave_dst(), 390.0 / 35);
    // The larger population code: backcross host 2, F2 pathogen 5.
    EXPECT_EQ(d->popu_type(), 5);
    EXPECT_EQ(d->MaxMkLength(), 3);

    // Traits and observations are the host's.
    EXPECT_EQ(d->trait_num(), 2);
    EXPECT_EQ(d->trait_name(1), "y2");
    std::vector<double> y, yh;
    d->obs(1, y);
    H.obs(1, yh);
    EXPECT_EQ(y, yh);
    // One of the 12 genotypes lacks this trait and is left out.
    EXPECT_EQ(y.size(), 11u);
    std::vector<std::vector<long>> s1, s2;
    d->GenertPermuSeq(1, s1, 3);
    H.GenertPermuSeq(1, s2, 3);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(d->env_num(), 1);

    // Columns: 30 host, then 10 pathogen; scan coefficients routed by group.
    std::vector<std::vector<double>> X, XH, XP;
    // The first pass compares the additive columns and the second the dominance columns, with the
    // same layout of host columns before pathogen columns.
    for (int dom = 0; dom < 2; ++dom) {
        if (dom) {
            d->X_mk_D(1, X);
            H.X_mk_D(1, XH);
            P.X_mk_D(1, XP);
        } else {
            d->X_mk_A(1, X);
            H.X_mk_A(1, XH);
            P.X_mk_A(1, XP);
        }
        ASSERT_EQ(X.size(), 40u);
        for (std::size_t k = 0; k < 30; ++k)
            EXPECT_EQ(X[k], XH[k]);
        for (std::size_t k = 0; k < 10; ++k)
            EXPECT_EQ(X[30 + k], XP[k]);
    }
    std::vector<double> x, xp;
    // Joint group 4 minus the 3 host groups is pathogen group 1. The two distances, 5 and 10, add
    // up to the 15 between its markers.
    d->xA(x, 0, 4, 2, GenetFunc::r(5), GenetFunc::r(10));
    P.xA(xp, 0, 1, 2, GenetFunc::r(5), GenetFunc::r(10));
    EXPECT_EQ(x, xp);
    // Group 1 belongs to the host and keeps its number. Here xp merely holds the host's own
    // answer.
    d->xD(x, 0, 1, 2, GenetFunc::r(5), GenetFunc::r(5));
    H.xD(xp, 0, 1, 2, GenetFunc::r(5), GenetFunc::r(5));
    EXPECT_EQ(x, xp);
}

TEST(HostPathogen, DataFilesMustMatch)
{
    const std::string host = own_data(host_layout());
    own_data_layout p = path_layout();
    const std::string path = own_data(p);

    // Each variant departs from a matching layout in one respect, so each message can be traced to
    // a single check.
    own_data_layout traits1 = path_layout();
    traits1.traits = 1;
    own_data_layout renamed = path_layout();
    renamed.trait_names = {"y1", "weight"};
    own_data_layout fewer = path_layout();
    fewer.genotypes = 11;
    own_data_layout text = path_layout();
    text.value = [](long g, long t, long) {
        if (g == 3 && t == 1)
            return std::string(".");
        // Genotype 5 has 2 * 5 + 1 = 11 for the second trait, written here as 11.0. It is the
        // sixth record, which is the line the message names.
        return g == 5 && t == 1 ? std::string("11.0") : std::to_string(g * 2 + t);
    };
    own_data_layout env_h = host_layout(), env_p = path_layout();
    // Two environments double the records to 24, so a file without environments differs in
    // observation number. When both files have two, the first difference is record 13, right after
    // the 12 records of E1.
    env_h.env = {"E1", "E2"};
    env_p.env = {"E1", "E3"};

    struct Case {
        std::string host, path, message;
    } cases[] = {
        {host, own_data(traits1), "Trait number mismatched in host and pathogen data file!"},
        {host, own_data(renamed), "The 2th trait name mismatched in the host and pathogen data file!"},
        {host, own_data(fewer), "Observation number mismatched in host and pathogen data file!"},
        // 11 and 11.0 are one number but different texts.
        {host, own_data(text), "The observation value of trait 2 in line 6 mismatched in the host and pathogen data file!"},
        {own_data(env_h), path, "Observation number mismatched in host and pathogen data file!"},
        {own_data(env_h), own_data(env_p), "The environment data in line 13 mismatched in the host and pathogen data file!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { joint(c.host, c.path); }), c.message);

    // Replicated records would be averaged by each file's own genotype.
    const std::string rep = replace(replace(replace(host, "_Replications no", "_Replications yes"), "ind y1 y2;",
                                            "rep ind y1 y2;"),
                                    "g1 0 1;", "1 g1 0 1;");
    std::string rep_all = rep;
    // The first record already has its replication label. The search runs from the end of the text
    // to reach the trait record and not an earlier line that begins with the same name, and the
    // trailing blank ends the name.
    for (long g = 2; g <= 12; ++g) {
        const std::string from = "\ng" + std::to_string(g) + " ";
        std::size_t at = rep_all.rfind(from);
        rep_all.replace(at, from.size(), "\n2 g" + std::to_string(g) + " ");
    }
    EXPECT_NE(error_of([&] { joint(rep_all, path); }).find("The host data file has replications"), std::string::npos);

    // Maps of different map functions cannot share one conversion.
    const std::string kmap = write_file("hpi_k.map", own_map({5, 5}, "K", 15));
    const std::string msg = error_of([&] { joint(host, path, kHostMap, kmap); });
    EXPECT_EQ(msg, "The host map uses the map function \"H\" and the pathogen map \"K\": host and pathogen maps must "
                   "use the same map function (\"_MapFunction\")!");
    // Loading a map sets this global, and the K map was the last one read. The test keeps no
    // settings snapshot, so the value for H is put back by hand.
    g_map_function = 0;

    // Load failures of either part pass through (the pathogen file is read
    // in the own format).
    EXPECT_EQ(error_of([&] {
                  data_creator::malloc_data(kHostMap, kPathMap, write_file("h.dat", host), "/nonexistent/p.dat");
              }),
              "Can not open the data file \"/nonexistent/p.dat\" !");

    // init on its own: a failed check releases both parts.
    data_HPI hpi;
    // The parts are loaded singly and handed over as raw pointers. After init has thrown they must
    // be neither used nor deleted here.
    data* h = data_creator::malloc_data(0, kHostMap, write_file("h.dat", host));
    data* q = data_creator::malloc_data(0, kPathMap, write_file("p.dat", own_data(traits1)));
    EXPECT_EQ(error_of([&] { hpi.init(h, q); }), "Trait number mismatched in host and pathogen data file!");
    EXPECT_EQ(hpi.host(), nullptr);
    EXPECT_EQ(hpi.pathogen(), nullptr);
}

TEST(HostPathogen, CallsTheHostCannotCarryAreReadAsMissing)
{
    // A second parent's homozygote in the host backcross to the first parent
    // is read as missing, as in the host loaded alone.
    own_data_layout host = host_layout(), dotted = host_layout();
    // The condition picks the third genotype at marker indices 3, 10, 17 and 24. The second layout
    // puts a dot in exactly these places and is otherwise the same.
    host.code = [](long g, long m) { return g == 2 && m % 7 == 3 ? 'B' : "AH"[(g * 5 + m) % 2]; };
    dotted.code = [](long g, long m) { return g == 2 && m % 7 == 3 ? '.' : "AH"[(g * 5 + m) % 2]; };
    // The notice goes to standard output and loading carries on, so the text is captured instead
    // of an exception being expected.
    testing::internal::CaptureStdout();
    const auto with = joint(own_data(host), own_data(path_layout()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("marker call(s) of type P2, which this B1 population cannot carry"), std::string::npos)
        << out;
    const auto without = joint(own_data(dotted), own_data(path_layout()));
    std::vector<double> x, y;
    for (long lg = 0; lg < 3; ++lg) {
        // The first trait has no missing value, so the altered genotype is among the rows
        // compared. In group 0 interval 2 ends at marker index 3, one of the altered calls.
        with->xA(x, 0, lg, 2, GenetFunc::r(5), GenetFunc::r(5));
        without->xA(y, 0, lg, 2, GenetFunc::r(5), GenetFunc::r(5));
        EXPECT_EQ(x, y) << lg;
    }
}
