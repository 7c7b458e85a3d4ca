// Whole map constructions with crossing-over in both sexes on simulated
// populations of known marker order, and the files they write.
#include "linkage/Crosslinkage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuilderProbe.h"
#include "SimulatedCross.h"
#include "foundation/SettingsSnapshot.h"
#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/LinkageCreator.h"
#include "population/data.h"

namespace fs = std::filesystem;

namespace {

using SimulatedCross::Chromosome;
using SimulatedCross::Design;

// Reads the file in binary mode, so the layout checks compare the exact bytes written; a file that
// can't be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Three chromosomes of markers cC_M (C chromosome, M rank), written in a
// shuffled order; the true neighbours are known from the names.
struct Genome {
    std::vector<Chromosome> chr;
    std::vector<std::string> names;          // in map order
    std::vector<std::size_t> file_order;     // map index of each file column
};

// Lays out one chromosome per entry of markers, each starting at position 0 with its markers
// spacing apart. The names run through the chromosomes in the same order, so an index into names
// is also a genotype column.
Genome genome(const std::vector<int>& markers, double spacing)
{
    Genome g;
    for (std::size_t c = 0; c < markers.size(); ++c) {
        Chromosome chr;
        for (int m = 0; m < markers[c]; ++m) {
            chr.pos.push_back(spacing * m);
            g.names.push_back("c" + std::to_string(c + 1) + "_" + std::to_string(m + 1));
        }
        g.chr.push_back(chr);
    }
    // Stepping by 7 visits each column once as long as the marker count is not a multiple of 7.
    // Nineteen markers come out as 0, 7, 14, 2, 9 and so on, so true neighbours are not adjacent
    // in the file.
    for (std::size_t i = 0; i < g.names.size(); ++i) g.file_order.push_back((i * 7) % g.names.size());
    return g;
}

// Writes the genotypes with the columns in file_order. Name, kind and genotypes of a marker are
// moved together, so kinds is given in map order like the names; left empty, it makes each marker
// kind 1.
void write_shuffled(const std::string& path, const std::string& popu, const Genome& g,
                    const SimulatedCross::Genotypes& geno, const std::vector<int>& kinds = {})
{
    SimulatedCross::Genotypes shuffled(geno.size());
    std::vector<std::string> names;
    std::vector<int> k;
    for (std::size_t col : g.file_order) {
        names.push_back(g.names[col]);
        k.push_back(kinds.empty() ? 1 : kinds[col]);
        for (std::size_t i = 0; i < geno.size(); ++i) shuffled[i].push_back(geno[i][col]);
    }
    SimulatedCross::write_marker_file(path, popu, shuffled, names, k);
}

// Chromosome and rank of a marker name cC_M.
std::pair<int, int> where(const std::string& name)
{
    // The chromosome number lies between the leading letter and the underscore, so c2_5 gives {2,
    // 5}.
    const std::size_t u = name.find('_');
    return {std::stoi(name.substr(1, u - 1)), std::stoi(name.substr(u + 1))};
}

// Breaks of an ordered group: neighbours in the map that are not true
// neighbours.
int breaks(const std::vector<std::string>& order)
{
    // The absolute difference makes a group read from its far end as good as one read forwards.
    // The order 1, 2, 4, 3, 5 has two breaks, at 2-4 and 3-5, while 4-3 counts as neighbours.
    int b = 0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const auto x = where(order[k - 1]), y = where(order[k]);
        b += x.first != y.first || std::abs(x.second - y.second) != 1;
    }
    return b;
}

// Turns the ordered groups from row numbers into marker names, keeping the order of groups and
// markers. The rows index the builder's own name table, so this is called after Run.
template <class B>
std::vector<std::vector<std::string>> named_groups(const Probe<B>& b)
{
    std::vector<std::vector<std::string>> out;
    for (const std::vector<long>& g : b._LG_ord) {
        out.emplace_back();
        for (long row : g) out.back().push_back(b._mk_name[static_cast<std::size_t>(row)]);
    }
    return out;
}

TEST(Crosslinkage, SimulatedPopulationsGiveTheirChromosomesInOrder)
{
    const struct {
        Design design;
        const char* popu;
        int n;
        bool dominant;
    } cases[] = {
        {Design::F2, "F2", 150, false}, {Design::F2, "F2", 200, true}, {Design::DH, "DH", 120, false},
        {Design::BC1, "BC1", 120, false}, {Design::RI, "RIL", 100, false},
    };
    for (const auto& c : cases) {
        const Genome g = genome({8, 6, 5}, 8.0);
        const SimulatedCross::Genotypes geno = SimulatedCross::breed(c.design, g.chr, c.n, 3);
        std::vector<int> kinds(g.names.size(), 1);
        // Every fourth marker becomes dominant, by turns of kind 2 and kind 3: of the 19 markers,
        // 0, 8 and 16 get kind 2, and 4 and 12 get kind 3.
        if (c.dominant)
            for (std::size_t m = 0; m < kinds.size(); m += 4) kinds[m] = m % 8 == 0 ? 2 : 3;
        write_shuffled("sim.txt", c.popu, g, geno, kinds);
        // Declared before the builder, so the marker data is destroyed after the builder that was
        // initialised from it.
        std::unique_ptr<mk_data> mk;
        std::unique_ptr<Linkage> b = LinkageCreator::MallocLinkage("sim.txt", mk);
        b->Initialize(mk.get(), "sim.map", "sim.dat");
        b->Run();
        ASSERT_EQ(b->LG_ord().size(), 3u) << c.popu;
        int total_breaks = 0;
        for (const std::vector<long>& grp : b->LG_ord()) {
            std::vector<std::string> names;
            for (long row : grp) names.push_back(b->mk_name()[static_cast<std::size_t>(row)]);
            // Groups may come in any order, so the first marker names the chromosome that the rest
            // of its group must share.
            const int chr = where(names[0]).first;
            for (const std::string& n : names) EXPECT_EQ(where(n).first, chr) << c.popu << " " << n;
            total_breaks += breaks(names);
        }
        // Sampling error can swap close markers. One swap inside a chromosome costs two breaks and
        // one at its end costs one, so the limit over all three groups allows a single inner swap.
        EXPECT_LE(total_breaks, 2) << c.popu;
        // A few markers may fail the segregation filter by chance.
        EXPECT_GE(b->mk_num(), 17) << c.popu;
    }
}

TEST(Crosslinkage, WrittenFilesHaveTheirLayoutAndTheMapReadsBack)
{
    // The settings below are globals that other tests in the same program also see, so the
    // snapshot stands before the first change to them.
    SettingsSnapshot keep;
    g_LG_MapFunc = 0;
    g_LG_SL_FltMk = 0.005;
    const Genome g = genome({4, 3}, 10.0);
    const SimulatedCross::Genotypes geno = SimulatedCross::breed(Design::DH, g.chr, 80, 5);
    // The file defines only the two codes of doubled haploids.
    std::ofstream out("dh.txt");
    out << "_Population DH\n_Genotypes " << geno.size() << "\n_TotalMarker 7\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n"
        << "ind sex";
    for (const std::string& n : g.names) out << " " << n;
    out << "\n";
    for (std::size_t i = 0; i < geno.size(); ++i) {
        out << "line" << (i + 1) << " 0";
        for (int x : geno[i]) out << " " << (x == 0 ? 'A' : 'B');
        out << "\n";
    }
    out << "*MarkerEnd*\n";
    // The stream is a named object that would otherwise hold buffered text until the end of the
    // test, so it is closed before the probe reads the file.
    out.close();
    Probe<CrossDH> b("dh.txt", "dh.map", "dh.dat");
    b.Run();
    b.Putoutfile();
    const std::vector<std::vector<std::string>> groups = named_groups(b);
    ASSERT_EQ(groups.size(), 2u);

    const std::string map = slurp("dh.map");
    std::ostringstream want;
    // The group sizes are taken from the builder, so the header is checked against the groups it
    // really formed. Map function 0 is expected as the letter H.
    want << "_Distance\tcM\n_Mapfunction\tH\n_Chromosomes\t2\n_Markernumbers\t" << groups[0].size() << "\t"
         << groups[1].size() << "\n\n*MapBegin*\n";
    EXPECT_EQ(map.substr(0, want.str().size()), want.str());
    // Each column is padded to 12 characters, and the first marker of a group stands at distance
    // 0.
    EXPECT_NE(map.find("marker#     chr1        chr2        \n1           0           0           \n"),
              std::string::npos)
        << map;
    EXPECT_EQ(map.substr(map.size() - 8), "*MapEnd*");
    // Row 4: a distance in the first group, a blank cell in the second.
    const std::size_t row4 = map.find("\n4           ");
    ASSERT_NE(row4, std::string::npos) << map;
    // The offset 25 skips the newline, the 12 characters of the row number and the 12 of the first
    // group's cell. What remains is the second group's cell, 12 blanks, and the end of the line.
    EXPECT_EQ(map.substr(row4 + 25, 13), "            \n") << map;

    data d;
    d.read_map_file_TSL("dh.map");
    ASSERT_EQ(d.LG_num(), 2);
    for (long lg = 0; lg < 2; ++lg) {
        ASSERT_EQ(d.mk_num_per_LG(lg), static_cast<long>(groups[static_cast<std::size_t>(lg)].size()));
        // Starts at 1 because the first marker has no left neighbour. The true spacing is 10
        // throughout, so the check holds for a group written in either direction.
        for (long i = 1; i < d.mk_num_per_LG(lg); ++i) EXPECT_NEAR(d.M_dst(lg, i), 10.0, 6.0);
    }

    const std::string dat = slurp("dh.dat");
    const std::string head = "_Genotypes\t80\n_TotalMarker\t7\n_MarkerCode\tP1=A\tP2=B\n\n*markerbegin*\n";
    EXPECT_EQ(dat.substr(0, head.size()), head);
    std::string header = "ind#";
    for (const auto& grp : groups)
        for (const std::string& n : grp) header += "\t" + n;
    // The header lists the markers group by group in map order and ends in a semicolon, and the
    // line named line1 in the input is expected as LINE1.
    EXPECT_NE(dat.find("*markerbegin*\n" + header + ";\nLINE1\t"), std::string::npos) << dat.substr(0, 200);
    EXPECT_EQ(dat.substr(dat.size() - 12), "\n*markerend*");
    // No file with .tmp in its name may remain in the working directory once Putoutfile has
    // returned.
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(Crosslinkage, WrittenCodesAreTheDefinedSlotsUnderTheirOwnNames)
{
    const Genome g = genome({4}, 10.0);
    write_shuffled("f2.txt", "F2", g, SimulatedCross::breed(Design::F2, g.chr, 60, 9), {1, 2, 1, 3});
    Probe<CrossElse> b("f2.txt", "f2.map", "f2.dat");
    b.Run();
    b.Putoutfile();
    EXPECT_NE(slurp("f2.dat").find("_MarkerCode\tP1=A\tP2=B\tF1=H\tF1P1=C\tF1P2=D\n"), std::string::npos);
}

TEST(Crosslinkage, RunsThatLeaveNoMarkerEndWithAnError)
{
    // Every marker distorted 9 : 1 fails the filter; unlinked markers leave
    // no group.
    std::ofstream out("bad.txt");
    out << "_Population DH\n_Genotypes 40\n_TotalMarker 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\ni s a b\n";
    for (int i = 0; i < 40; ++i) out << "x" << i << " 0 " << (i < 36 ? "A A" : "B B") << "\n";
    out << "*MarkerEnd*\n";
    out.close();
    Probe<CrossDH> b("bad.txt");
    try {
        b.Run();
        // Reached only if Run returns normally. Errors are thrown as std::string, so the handler
        // names that type.
        ADD_FAILURE();
    } catch (const std::string& m) {
        EXPECT_NE(m.find("no marker passed the segregation filter"), std::string::npos) << m;
        EXPECT_NE(m.find("bad.txt"), std::string::npos) << m;
    }
    // One marker on each of three chromosomes leaves no true linkage, so no group can reach three
    // markers except by chance.
    const Genome g = genome({1, 1, 1}, 10.0);
    write_shuffled("free.txt", "DH", g, SimulatedCross::breed(Design::DH, g.chr, 60, 2));
    Probe<CrossDH> f("free.txt");
    try {
        f.Run();
        ADD_FAILURE();
    } catch (const std::string& m) {
        EXPECT_NE(m.find("no linkage group of at least 3 markers"), std::string::npos) << m;
    }
}

TEST(Crosslinkage, AnUnwritableOutputLeavesNoFile)
{
    const Genome g = genome({4}, 10.0);
    write_shuffled("f2.txt", "F2", g, SimulatedCross::breed(Design::F2, g.chr, 60, 9));
    // A directory under the map's name makes opening that file for writing fail whatever rights
    // the user running the test has.
    fs::create_directory("dir.map");
    Probe<CrossElse> b("f2.txt", "dir.map", "ok.dat");
    b.Run();
    try {
        b.Putoutfile();
        ADD_FAILURE() << "an unwritable map file was accepted";
    } catch (const std::string& m) {
        EXPECT_EQ(m, "Unable to open the file dir.map!\n");
    }
    // The data file could have been written by itself, yet it must be absent too: the two outputs
    // appear together or not at all.
    EXPECT_FALSE(fs::exists("ok.dat"));
}

}  // namespace
