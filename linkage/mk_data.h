// mk_data: the marker data file of map construction, read once when the
// object is built.  It holds one population: its name, its individuals with
// their sex codes, the table of genotype code characters and one code per
// individual and marker, but no map and no trait.  The map builder copies the
// tables out through the getters and asks it for the population kind
// (PopuType), whether both sexes recombine (HaveCrossOver) and, for a
// crossing history, its generations (BCxFyPopuCode).  The object is owned by
// whoever builds it (the driver of a map construction); a failed read leaves
// the constructor by its error, so no half-read object exists.
//
// The file: keywords in any case ("_Population", "_Genotypes",
// "_TotalMarker", "_MarkerCode" before "*MarkerBegin*"), each taking the rest
// of its own line; then a marker-name line (two labels and one name per
// marker) and one line per individual (name, sex code '0', '1' or '2', one
// code per marker) up to "*MarkerEnd*".  The "_MarkerCode" items fill the
// code slots by their position: P1, P2, F1, F1P1, F1P2.
#pragma once

#include <string>
#include <vector>

class mk_data {
public:
    // Names of the five code slots, in slot order: P1, P2, F1, F1P1, F1P2.
    static const std::vector<std::string> _mk_type;

    mk_data();
    explicit mk_data(const std::string& file);
    virtual ~mk_data();

    void read_data_file(const std::string& file);
    void make_mk_codon(const std::vector<std::string>& items);

    std::vector<std::string> get_mk_name() const { return _mk_name; }
    std::vector<std::string> get_indi_indx() const { return _indi_indx; }
    std::vector<char> get_indi_sex() const { return _indi_sex; }
    std::vector<char> get_mk_codon() const { return _mk_codon; }
    std::vector<std::vector<char>> get_mk_genotype() const { return _mk_genotype; }
    long get_ttl_mk_num() const { return _mk_num; }
    const std::string& popu_name() const { return _popu_name; }
    // The name of the file read (empty for an empty object).
    const std::string& file_name() const { return _file; }

    // 1 DH, 2 RI lines, 3 F2 family (F2, IF2DH, IF2RI, RIX), 4 backcross to
    // P1, 5 backcross to P2, 6 crossing history.
    long PopuType() const;
    // True when every individual has the sex code '0'; throws when '0' is
    // mixed with '1'/'2'.
    bool HaveCrossOver() const;
    // The generations of a crossing history, in order: 1 selfing ("F"), 2
    // backcross to P1 ("B1"), 3 backcross to P2 ("B2").
    void BCxFyPopuCode(std::vector<long>& codes) const;

private:
    void read_marker_block(std::istream& in, const std::string& first_line,
                           const std::string& file);

    std::string _file;
    std::string _popu_name;
    long _indi_num = 0;
    long _mk_num = 0;
    std::vector<char> _mk_codon;
    std::vector<std::string> _mk_name;
    std::vector<std::string> _indi_indx;
    std::vector<char> _indi_sex;
    std::vector<std::vector<char>> _mk_genotype;   // [marker][individual]
};
