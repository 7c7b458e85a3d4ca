// The three files of a simulated experiment: the map and the data file in
// the program's own formats, and the effect file with the true effects.
#include <algorithm>
#include <memory>
#include <utility>
#include <ostream>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "mapping/ResultText.h"
#include "simulation/cross_simu.h"

namespace {

using ResultText::Field;
using ResultText::Number;

void head(std::ostream& out, const char* contents)
{
    out << "// Result file of Tessellan\n"
           "// Monte Carlo simulation for QTL mapping experiment\n"
           "// Contents: "
        << contents << "\n\n";
}

}  // namespace

// All three files are opened before anything is written, and CommitAll is reached only when all
// three are written in full; an exception on the way skips it. The indices follow the order of the
// table in open_outputs: map, data, effects. The files stay owned by the vector, and CommitAll
// gets plain pointers.
void cross_simu::output() const
{
    check_output_names();
    const auto files = open_outputs();
    write_outputs(*files[0], *files[1], *files[2]);
    CommitAll({files[0].get(), files[1].get(), files[2].get()});
}

std::vector<std::unique_ptr<AtomicOutFile>> cross_simu::open_outputs() const
{
    // A protected or input name has been refused with its own message
    // before (check_output_names); what is left is a name that cannot be
    // written (no such directory, not a regular file, no permission).
    const std::pair<const std::string*, const char*> outputs[] = {
        {&_map_file, "Output map file error! cross_simu::output"},
        {&_data_file, "Output data file error! cross_simu::output"},
        {&_eff_file, "Output the QTL parameters error! cross_simu::output"},
    };
    std::vector<std::unique_ptr<AtomicOutFile>> files;
    for (const auto& [name, failure] : outputs) {
        // The text thrown by the constructor is replaced by the message of the file concerned;
        // exceptions of other types pass through unchanged. Files opened earlier in the loop are
        // destroyed with the vector when this throws.
        try {
            files.push_back(std::make_unique<AtomicOutFile>(*name));
        } catch (const std::string&) {
            throw failure;
        } catch (const char*) {
            throw failure;
        }
    }
    return files;
}

void cross_simu::write_outputs(AtomicOutFile& map, AtomicOutFile& data, AtomicOutFile& eff) const
{
    head(map.stream(), "linkage map");
    output_map(map.stream(), 4);
    head(data.stream(), "data");
    output_data(data.stream(), 4);
    head(eff.stream(), "setted effect parameters");
    output_exp_des_eff(eff.stream(), 4);
    output_QTL_eff(eff.stream(), 4);
}

// Writes one column per chromosome and one row per marker rank, each cell holding the distance to
// the marker before it.
void cross_simu::output_map(std::ostream& out, long) const
{
    out << "_MapFunction\t" << _map_func_word << "\n";
    out << "_DistanceUnit\tcM\n";
    out << "_Chromosomes\t" << _chs_n << "\n";
    out << "_MarkerNumbers\t";
    long rows = 0;
    for (long m : _mk_n) {
        out << m << "\t";
        // The longest chromosome sets the number of rows. With 3 and 5 markers there are 5 rows,
        // and the first column is blank in rows 4 and 5.
        rows = std::max(rows, m);
    }
    out << "\n\n*MapBegin*\n";
    Field(out, "Marker#", 10);
    for (long c = 0; c < _chs_n; ++c) Field(out, "Ch" + std::to_string(c + 1), 10);
    out << "\n";
    for (long r = 1; r <= rows; ++r) {
        Field(out, std::to_string(r), 10);
        for (long c = 0; c < _chs_n; ++c) {
            // The first marker has no left neighbour and gets 0. Marker r ends interval r - 1,
            // stored at index r - 2, so row 2 shows element 0. One decimal loses nothing, because
            // the map readers round the lengths to tenths.
            if (r == 1)
                Number(out, 0.0, 1, 10);
            else if (r <= _mk_n[c])
                Number(out, _itvl_dst[c][r - 2], 1, 10);
            else
                Field(out, " ", 10);
        }
        out << "\n";
    }
    out << "*MapEnd*";
}

// Turns the generation codes into the population word of the data file. It needs at least one
// generation, since it reads code.back().
std::string cross_simu::popu_type_word() const
{
    const VecL& code = _cross_code;
    const std::size_t G = code.size();
    static const char* const letters[] = {"D", "F", "B1", "B2", "B3", "B4", ""};
    // Codes run from -1 to 5, hence the shift by one: -1 gives "D", 0 gives "F", 1 gives "B1", and
    // 5, the intercross, adds no letter.
    const auto letter = [](long c) { return letters[c + 1]; };
    if (G == 1) {
        if (code[0] == -1) return "DH";
        if (code[0] == 0) return "F2";
        return letter(code[0]);
    }
    // The second flag asks for an intercross as the last code and selfing in all generations
    // before it.
    bool all_F = true, all_F_but_last = code.back() == 5;
    for (std::size_t g = 0; g < G; ++g) {
        if (code[g] != 0) all_F = false;
        if (g + 1 < G && code[g] != 0) all_F_but_last = false;
    }
    // Nine or more selfing codes count as inbred lines; eight still give "FFFFFFFF". The next test
    // likewise asks for nine selfings before the intercross, and the number of partners per line
    // then separates "RIX" from "IF2RI".
    if (all_F && G > 8) return "RI";
    if (all_F_but_last && G > 9) return _progeny_n.back() > 1 ? "RIX" : "IF2RI";
    if (code[0] == -1 && code[1] == 5) return "IF2DH";
    std::string word;
    // Other schemes are spelled generation by generation: codes 1, 0 give "B1F".
    for (long c : code) word += letter(c);
    return word;
}

// Relies on gnrt_popu, gnrt_gen_indx and the phenotypes being complete, because the header counts,
// marker rows and trait rows come from their lists.
void cross_simu::output_data(std::ostream& out, long precision) const
{
    const std::string type = popu_type_word();
    const bool rix = type == "RIX";
    if (_organism == 0) out << "_Organism\tsilkworm\n";
    out << "_Population\t" << type << "\n";
    if (rix && _progeny_n.back() > 4) out << "_PaternalEffects yes\n_MaternalEffects yes\n";
    // For "RIX" this counts the parental lines, to agree with the marker rows below, while
    // _popu_size counts the crosses.
    out << "_Genotypes\t" << (rix ? static_cast<long>(_prev_popu.size()) : _popu_size) << "\n";
    out << "_Observations\t" << _n_obs << "\n";
    out << "_Environments\t" << (_env_n > 1 ? "yes" : "no") << "\n";
    out << "_Replications\t" << (_rep_n > 1 ? "yes" : "no") << "\n";
    out << "_TraitNumber\t1\n";
    out << "_TotalMarker\t" << _mk_ttl << "\n";
    out << "_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D\n\n";

    out << "*MarkerBegin*\nIndi#\t";
    for (const std::string& name : _mk_name) out << name << "\t";
    out << ";\n";
    // gnrt_popu leaves the parental lines in _prev_popu when it ends with an intercross. A "RIX"
    // file lists the markers of those lines, and its trait rows name crosses such as "1x2" by the
    // lines' row numbers.
    const Popu& rows = rix ? _prev_popu : _popu;
    std::string line;
    for (std::size_t g = 0; g < rows.size(); ++g) {
        line = std::to_string(g + 1);
        line += '\t';
        for (long c = 0; c < _chs_n; ++c) {
            const Homologue& h0 = rows[g][c][0];
            const Homologue& h1 = rows[g][c][1];
            const std::vector<char>& is_qtl = _is_QTL_locus[c];
            for (std::size_t i = 0; i < h0.size(); ++i) {
                // The homologues hold markers and QTL mixed in map order. Skipping the QTL keeps
                // each row aligned with the _mk_name headings.
                if (is_qtl[i]) continue;
                // The lines of an intercross are written from one homologue.
                const Allele b = rix ? h0[i] : h1[i];
                // Two alleles 0 give A, two alleles 1 give B, and unequal ones give H. With rix, b
                // is h0 itself, so H cannot occur.
                line += h0[i] == b ? (h0[i] == 0 ? 'A' : 'B') : 'H';
                line += '\t';
            }
        }
        line += ";\n";
        out << line;
    }
    out << "*MarkerEnd*\n\n";

    out << "*TraitBegin*\n";
    // The same two conditions decide the cells of each row below; heading and rows must change
    // together.
    if (_env_n > 1) out << "Env#\t";
    if (_rep_n > 1) out << "Rep#\t";
    out << "Geno#\tSimTrait\t;\n";
    // A stream of its own keeps the fixed notation and precision from altering the format flags of
    // out.
    std::ostringstream value;
    value.setf(std::ios::fixed);
    value.precision(static_cast<int>(precision));
    for (long o = 0; o < _n_obs; ++o) {
        if (_env_n > 1) out << (_env_idx[o] + 1) << "\t";
        if (_rep_n > 1) out << (_rep_idx[o] + 1) << "\t";
        if (rix)
            out << _rix_name[_geno_idx[o]] << "\t";
        else
            out << (_geno_idx[o] + 1) << "\t";
        // Empties the buffer, which would otherwise still hold the previous phenotypes.
        value.str("");
        value << _pheno[o];
        out << value.str() << "\t;\n";
    }
    out << "*TraitEnd*";
}

void cross_simu::output_exp_des_eff(std::ostream& out, long) const
{
    if (_env_n > 1) {
        out << "\n_envrionment_effect\t";
        for (double v : _env_eff) Number(out, v, 4, 15);
    }
    if (_rep_n > 1) {
        out << "_replication_effect\t";
        for (double v : _rep_eff) {
            Number(out, v, 4, 15);
            out << "\t";
        }
    }
    out << "\n\n";
}

void cross_simu::output_QTL_eff(std::ostream& out, long) const
{
    const long E = _env_n;
    // Headings for one effect over the environments: with two, "AE" gives AE1, AE2 and R.C. This
    // matches what row writes for a list of E effects and its rc.
    const auto numbered = [&](const char* label) {
        for (long e = 1; e <= E; ++e) Field(out, label + std::to_string(e), 10);
        Field(out, "R.C.", 10);
    };
    const auto row = [&](const Vec& effects, double rc) {
        for (double v : effects) Number(out, v, 4, 10);
        Number(out, rc, 4, 10);
    };

    out << "_QTL_info_start\n";
    Field(out, "QTL", 10);
    Field(out, "Interval", 20);
    for (const char* label : {"Site(cM)", "A", "R.C.", "D", "R.C."}) Field(out, label, 10);
    // With one environment these columns are left out, here and in the rows, so the
    // per-environment lists are read only when E exceeds 1.
    if (E > 1) {
        numbered("AE");
        numbered("DE");
    }
    out << "\n";
    for (long q = 0; q < _QTL_n; ++q) {
        const long c = _QTL_chs[q] - 1;
        long first = 0;   // serial index of the chromosome's first marker
        for (long i = 0; i < c; ++i) first += _mk_n[i];
        // Marker names run through all chromosomes. With 5 and 4 markers, interval 3 of chromosome
        // 2 gives first = 5 and left = 5 + 3 - 1 = 7, the eighth and ninth markers. left + 1 stays
        // on the chromosome because read_QTL_info limits the interval to the marker number less
        // one.
        const long left = first + _QTL_mk_itvl[q] - 1;
        // The label is built from the map position, such as "2-3", and rows follow the sorted
        // order of the QTL, not that of the parameter file.
        Field(out, std::to_string(c + 1) + "-" + std::to_string(_QTL_mk_itvl[q]), 10);
        Field(out, _mk_name[left] + "-" + _mk_name[left + 1], 20);
        Number(out, _QTL_site[q], 2, 10);
        row({_QTL_a[q]}, _QTL_a_rc[q]);
        row({_QTL_d[q]}, _QTL_d_rc[q]);
        if (E > 1) {
            row(_QTL_ae[q], _QTL_ae_rc[q]);
            row(_QTL_de[q], _QTL_de_rc[q]);
        }
        out << "\n";
    }
    out << "_QTL_info_end\n";
    // Without epistasis the whole second table is omitted, its start and end words included.
    if (_epi_n == 0) return;

    out << "\n_epistasis_info_start\n";
    for (const char* label : {"QTL_i", "QTL_j", "AA", "R.C.", "AD", "R.C.", "DA", "R.C.", "DD", "R.C."})
        Field(out, label, 10);
    if (E > 1) {
        numbered("AAE");
        numbered("ADE");
        numbered("DAE");
        numbered("DDE");
    }
    out << "\n";
    for (long k = 0; k < _epi_n; ++k) {
        // Partners appear under the names given in the parameter file, and pairs keep its order.
        Field(out, _epi_QTL_i[k], 10);
        Field(out, _epi_QTL_j[k], 10);
        row({_epi_aa[k]}, _epi_aa_rc[k]);
        row({_epi_ad[k]}, _epi_ad_rc[k]);
        row({_epi_da[k]}, _epi_da_rc[k]);
        row({_epi_dd[k]}, _epi_dd_rc[k]);
        if (E > 1) {
            row(_epi_aae[k], _epi_aae_rc[k]);
            row(_epi_ade[k], _epi_ade_rc[k]);
            row(_epi_dae[k], _epi_dae_rc[k]);
            row(_epi_dde[k], _epi_dde_rc[k]);
        }
        out << "\n";
    }
    out << "_epistasis_info_end\n";
}
