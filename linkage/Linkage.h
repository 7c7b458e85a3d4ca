// Linkage: the base of the linkage-map builders.  It holds everything one map
// construction works on (the marker data copied from an mk_data object, the
// run's settings, the pairwise matrices and the linkage groups) and carries
// the steps that do not depend on the population kind: the settings checks,
// the marker kinds, the segregation filter, the two-point maximum-likelihood
// estimates of the recombination fractions with their linkage test, the
// distances in cM, and the grouping, ordering and removal of small groups.
// The population kinds supply the probability model through ProRem (the
// class probabilities of the seven pair types at r) and Pro (the expected
// single-marker ratios); the derived builders hold the run pipeline (Run) and
// the writers of the map and data files (Putoutfile).
//
// A builder is made by LinkageCreator::MallocLinkage, filled once by
// Initialize, runs once and writes once; it is owned by the driver, which
// frees it through a Linkage pointer.  It keeps no pointer to the mk_data
// object beyond Initialize.
//
// Marker rows: row i of _mk_genotype is the marker _mk_name[i] of kind
// _mk_kind[i], except in the builder with crossing-over in one sex, whose
// rows are mapped: row i is the marker with list index _mk_idx[i] (sex-linked
// rows: _sex_mk_idx).
//
// Pair types (kinds 1 codominant, 2 dominant F1P1, 3 dominant F1P2):
//   0 (1,1) 9 classes   1 (1,2)/(2,1) 6   2 (1,3)/(3,1) 6
//   3 (2,2) 4   4 (3,3) 4   5 (2,3) 4   6 (3,2) 4
// A class index is base * first + second, base 3 for type 0 and 2 otherwise;
// for the mixed types the codominant marker comes first.  A codominant code
// counts P1 0, F1 1, P2 2; a dominant marker counts 1 where it shows its
// homozygote (P2 for kind 2, P1 for kind 3) and 0 where it shows its own
// dominant code.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class mk_data;

class Linkage {
public:
    using Matrix = std::vector<std::vector<double>>;
    using Groups = std::vector<std::vector<long>>;

    // The number of classes of each pair type.
    static const std::vector<long> kClassNum;

    Linkage();
    virtual ~Linkage();

    virtual void Run();
    virtual void Putoutfile();
    virtual void ProRem(double r);
    virtual void Pro();

    // Takes the settings and copies the marker data; mk is not used again.
    void Initialize(mk_data* mk, const std::string& map_file, const std::string& data_file);
    void ReadConfig();
    void DetectMarType();
    void Selectmarker();
    void MLAlgrithm(std::vector<std::vector<char>>& rows);
    double f(double r, long type, std::vector<double> counts);
    double maxf(double lo, double hi, long type, const std::vector<double>& counts);
    double EmAlgrithm(std::vector<double> counts, long type);
    bool MarLink(std::vector<double> counts, long type, double r);
    Matrix TransGenDistance(const Matrix& rf) const;
    std::vector<double> MatrixMultiply(const std::vector<double>& v, const Matrix& m) const;
    bool f1(double x, long) const;
    bool f2(double x, long) const;

    void Grouping();
    Groups Ordering(const Groups& groups, const Matrix& dst) const;
    Groups Order(const Groups& groups, const Matrix& dst) const;
    void Grouperase();

    // Results, for the writers and for callers that inspect a run.
    long mk_num() const { return _mk_num; }
    const std::vector<std::string>& mk_name() const { return _mk_name; }
    const std::vector<long>& mk_kind() const { return _mk_kind; }
    const Matrix& rec_frac() const { return _rec_frac; }
    const Matrix& gen_dst() const { return _gen_dst; }
    const Groups& LG() const { return _LG; }
    const Groups& LG_ord() const { return _LG_ord; }
    const std::vector<std::vector<double>>& pair_pro() const { return _pair_pro; }

    // The chi-square critical value of the run's table for one or two
    // degrees of freedom at a significance level (0.05, 0.025, 0.01, and
    // 0.005 for every other level).
    static double ChiCritical(double level, long df);
    // True when level lies within 1e-6 of one of 0.05, 0.025, 0.01, 0.005.
    static bool AllowedLevel(double level);
    // The pair type of two marker kinds; swapped is set when the codominant
    // marker of a mixed pair is the second one.
    static long PairType(long kind_i, long kind_j, bool& swapped);
    // The candidates of the interval search on [lo, hi]: the midpoints of the
    // intervals where bisection stops (width at most tol), left to right.
    static std::vector<double> Candidates(double lo, double hi, double tol);
    // The knockout over candidates in bisection order: at every node the
    // right-hand winner b beats the left-hand winner a when
    // value[b] + eps >= value[a].  Returns the index of the winner.
    static std::size_t Knockout(const std::vector<double>& value, double eps);
    // The refusal of a map or data file that cannot be written: "Unable to
    // open the file <name>!" and a line end.
    static std::string UnableToOpen(const std::string& name);

protected:
    // Table of the class logarithms at every candidate of [0, 0.5]: for type
    // t and class c, ln[t][c][m] = ln p and log10 likewise; half holds the
    // log10 values at r = 0.5 for the linkage test.  A class whose
    // probability lies within 1e-6 of zero at every candidate (never[t][c])
    // cannot be told from the model at all and adds nothing (0); a class
    // that is merely improbable at some r keeps its logarithm there (minus
    // infinity where p is 0), so an observed class that the model all but
    // rules out at small r counts against those r.
    struct CandidateTable {
        std::vector<double> r;
        std::vector<std::vector<std::vector<double>>> ln, log10;
        std::vector<std::vector<double>> half;
        std::vector<std::vector<char>> never;
    };
    // Builds the table from the class probabilities that fill(r) leaves in
    // pro (one call per candidate and one at 0.5).
    template <class Fill>
    CandidateTable BuildTable(Fill fill, const Matrix& pro) const;
    // The log-likelihood of every candidate for the class counts of one pair
    // type, summed class by class in class order, as f sums them.
    static void CandidateLogLik(const CandidateTable& table, long type, const std::vector<double>& counts,
                                std::vector<double>& out);
    // The term of one class in a log-likelihood: 0 for a class the model
    // never allows or an empty class, else count * log(p).
    static double ClassTerm(double count, double p, bool never, double (*log)(double));
    // The classes of the model that are impossible at every candidate.
    const std::vector<std::vector<char>>& NeverClasses();

    // Genotype codes of a row recoded for pair counting: 0..2 for the
    // classes of its kind, 3 where the code is missing or does not fit.
    std::vector<std::uint8_t> RecodeRow(const std::vector<char>& row, long kind) const;
    // Class counts of a pair of recoded rows (type and orientation from
    // PairType) over the individuals; with group non-null, only those
    // individuals whose group entry equals which.
    static void CountClasses(const std::vector<std::uint8_t>& ci, const std::vector<std::uint8_t>& cj,
                             long type, bool swapped, std::vector<double>& counts,
                             const std::vector<std::uint8_t>* group = nullptr, std::uint8_t which = 0);
    // The kind of genotype row i (through _mk_idx where rows are mapped).
    long RowKind(long i) const;
    // The marker name of ordinary genotype row i.
    const std::string& RowName(long i) const;
    bool RowsMapped() const { return !_cross_over && _popu_type == 3; }
    // The code of slot k of the code table; '\0' when the file gave none.
    char Code(std::size_t k) const { return k < _mk_codon.size() ? _mk_codon[k] : '\0'; }

    // End the run with a clear error when the segregation filter left no
    // marker row, or when no linkage group is left to write (extra_groups:
    // groups the builder writes beside _LG_ord).
    void RequireMarkers() const;
    void RequireGroups(std::size_t extra_groups = 0) const;

    // One linkage group as the writers see it: marker names, genotype rows
    // and the distances between neighbours (cM, one fewer than markers).
    struct OutGroup {
        std::vector<const std::string*> names;
        std::vector<const std::vector<char>*> rows;
        std::vector<double> dst;
    };
    OutGroup MakeOutGroup(const std::vector<long>& order, const Matrix& dst,
                          const std::vector<long>* idx, const std::vector<std::vector<char>>& rows) const;
    // Writes the data file and the map file of the groups, in map order,
    // through temporary files committed together; with sex, each individual
    // carries its sex code.
    void WriteFiles(const std::vector<OutGroup>& groups, bool sex, const char* map_func_word) const;

    mk_data* _mk_data = nullptr;
    std::string _marker_file;
    std::string _map_file;
    std::string _data_file;
    bool _cross_over = true;
    long _popu_type = 0;
    std::vector<std::vector<char>> _mk_genotype;
    std::vector<std::string> _mk_name;
    std::vector<char> _indi_sex;
    std::vector<long> _mk_kind;
    std::vector<std::vector<double>> _pair_pro;
    std::vector<std::vector<double>> _pair_rec;
    std::vector<std::vector<long>> _linked;
    long _mk_num = 0;
    std::vector<std::string> _indi_indx;
    std::vector<char> _mk_codon;
    Matrix _rec_frac;
    Groups _LG;
    Groups _LG_ord;
    Matrix _gen_dst;
    double _eps = 1e-6;
    double _tol = 0.001;
    long _map_func = 1;
    long _group_crit = 0;
    double _SL_group = 0.05;
    double _group_dst = 50.0;
    long _est_mtd = 0;
    long _order_mtd = 0;
    double _SL_sex = 0.05;
    double _join_frac = 0.1;
    double _SL_filter = 0.05;
    std::vector<std::vector<long>> _cross_hist;
    std::vector<long> _mk_idx;
    std::vector<long> _sex_mk_idx;
    std::vector<double> _seg_cod;
    std::vector<double> _seg_F1P1;
    std::vector<double> _seg_F1P2;
    // Immortalised F2 of RI lines and crosses of RI lines: the F2 model
    // estimates the line fraction R, converted to r = R / (2 - 2R).
    bool _line_cross = false;
    // Classes of _pair_pro impossible at every candidate (built on first use).
    std::vector<std::vector<char>> _never;
};

template <class Fill>
Linkage::CandidateTable Linkage::BuildTable(Fill fill, const Matrix& pro) const
{
    CandidateTable t;
    t.r = Candidates(0.0, 0.5, _tol);
    const std::size_t n = t.r.size();
    std::vector<Matrix> at(n);
    for (std::size_t m = 0; m < n; ++m) {
        fill(t.r[m]);
        at[m] = pro;
    }
    auto negligible = [this](double p) { return p > -_eps && p < _eps; };
    t.never.assign(pro.size(), {});
    t.ln.assign(pro.size(), {});
    t.log10.assign(pro.size(), {});
    for (std::size_t ty = 0; ty < pro.size(); ++ty) {
        const std::size_t classes = pro[ty].size();
        t.never[ty].assign(classes, 1);
        t.ln[ty].assign(classes, std::vector<double>(n, 0.0));
        t.log10[ty].assign(classes, std::vector<double>(n, 0.0));
        for (std::size_t c = 0; c < classes; ++c) {
            for (std::size_t m = 0; m < n; ++m)
                if (!negligible(at[m][ty][c])) t.never[ty][c] = 0;
            if (t.never[ty][c]) continue;
            for (std::size_t m = 0; m < n; ++m) {
                t.ln[ty][c][m] = ClassTerm(1.0, at[m][ty][c], false, std::log);
                t.log10[ty][c][m] = ClassTerm(1.0, at[m][ty][c], false, std::log10);
            }
        }
    }
    fill(0.5);
    t.half.assign(pro.size(), {});
    for (std::size_t ty = 0; ty < pro.size(); ++ty) {
        t.half[ty].assign(pro[ty].size(), 0.0);
        for (std::size_t c = 0; c < pro[ty].size(); ++c)
            t.half[ty][c] = ClassTerm(1.0, pro[ty][c], t.never[ty][c] != 0, std::log10);
    }
    return t;
}
