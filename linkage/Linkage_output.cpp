// The map and marker data files of the map builder.
#include <iomanip>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "linkage/Linkage.h"
#include "linkage/mk_data.h"

std::string Linkage::UnableToOpen(const std::string& name)
{
    std::ostringstream os;
    os << "Unable to open the file " << name << "!" << '\n';
    return os.str();
}

// The entries of order are positions in rows and dst; idx translates such a position into one in
// _mk_name, and a null idx means that the two agree. The group stores pointers to names and rows,
// so both must outlive it. It has one distance fewer than markers: order {4, 2, 7} gives dst[2][4]
// and dst[7][2].
Linkage::OutGroup Linkage::MakeOutGroup(const std::vector<long>& order, const Matrix& dst,
                                        const std::vector<long>* idx,
                                        const std::vector<std::vector<char>>& rows) const
{
    OutGroup g;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t row = static_cast<std::size_t>(order[k]);
        const std::size_t at = idx ? static_cast<std::size_t>((*idx)[row]) : row;
        g.names.push_back(&_mk_name[at]);
        g.rows.push_back(&rows[row]);
        if (k > 0) g.dst.push_back(dst[row][static_cast<std::size_t>(order[k - 1])]);
    }
    return g;
}

void Linkage::WriteFiles(const std::vector<OutGroup>& groups, bool sex, const char* map_func_word) const
{
    AtomicOutFile data(_data_file, &UnableToOpen);
    AtomicOutFile map(_map_file, &UnableToOpen);

    std::ostream& d = data.stream();
    long total = 0;
    for (const OutGroup& g : groups) total += static_cast<long>(g.names.size());
    d << "_Genotypes\t" << _indi_indx.size() << "\n";
    d << "_TotalMarker\t" << total << "\n";
    // The code slots the marker data file defined, under their own names.
    d << "_MarkerCode";
    for (std::size_t k = 0; k < _mk_codon.size() && k < mk_data::_mk_type.size(); ++k)
        if (_mk_codon[k] != '\0') d << "\t" << mk_data::_mk_type[k] << "=" << _mk_codon[k];
    d << "\n\n*markerbegin*\n";
    d << "ind#";
    // The sex column appears in the heading and in each individual's line under the same flag, so
    // the columns stay aligned; _indi_sex is read only when it is set.
    if (sex) d << "\tSex";
    for (const OutGroup& g : groups)
        for (const std::string* name : g.names) d << "\t" << *name;
    d << ";\n";
    for (std::size_t i = 0; i < _indi_indx.size(); ++i) {
        d << _indi_indx[i];
        if (sex) d << "\t" << _indi_sex[i];
        for (const OutGroup& g : groups)
            for (const std::vector<char>* row : g.rows) d << "\t" << (*row)[i];
        d << ";\n";
    }
    d << "*markerend*";

    std::ostream& m = map.stream();
    m << "_Distance\tcM\n";
    m << "_Mapfunction\t" << map_func_word << "\n";
    m << "_Chromosomes\t" << groups.size() << "\n";
    m << "_Markernumbers";
    std::size_t longest = 0;
    for (const OutGroup& g : groups) {
        m << "\t" << g.names.size();
        if (g.names.size() > longest) longest = g.names.size();
    }
    m << "\n\n*MapBegin*\n";
    // The width holds for one output only, so it is set again for every cell; a longer text is not
    // cut.
    auto cell = [&m](const std::string& text) { m << std::left << std::setw(12) << text; };
    cell("marker#");
    for (std::size_t g = 0; g < groups.size(); ++g) cell("chr" + std::to_string(g + 1));
    m << "\n";
    if (longest > 0) {
        cell("1");
        for (std::size_t g = 0; g < groups.size(); ++g) cell("0");
        m << "\n";
    }
    // Row k shows the interval from marker k - 1 to marker k, not a running position, hence
    // g.dst[0] in row 2. A group that has run out of markers gets a blank cell, which keeps the
    // later columns in place.
    for (std::size_t k = 2; k <= longest; ++k) {
        cell(std::to_string(k));
        for (const OutGroup& g : groups) {
            if (g.names.size() < k) {
                cell(" ");
                continue;
            }
            std::ostringstream v;
            // Five significant digits, not five decimals: 123.456 becomes 123.46. The separate
            // stream makes the number one text, which cell can pad.
            v << std::setprecision(5) << g.dst[k - 2];
            cell(v.str());
        }
        m << "\n";
    }
    m << "*MapEnd*";

    // Committing is the last step for both files, so an exception while either is being written
    // ends the call before any commit.
    CommitAll({&data, &map});
}
