// cross_simu: one simulated mapping experiment, from its parameter file to
// the map, data and effect files it writes.  implement() reads the parameter
// file (output names, design, crossing scheme, linkage map, QTL, epistatic
// pairs), breeds the population on the map, gives every observation its
// environment, replication, residual and genetic values, and writes a map
// file and a data file in the program's own formats, which read back through
// the population factory to the population bred, and an effect file with the
// true effects and their shares of the phenotypic variance for the user.
//
// One object serves exactly one experiment: the readers and the layout
// append to their lists, so a caller creates a fresh object for every
// experiment (a power study for every replicate).  The object owns all its
// members by value.  The members are public because the host-pathogen
// simulation runs the steps on two experiments and the power studies read
// the true model and the bred population afterwards; only the steps below
// write them.  The random streams: the global g_seed (set by "_SEED") feeds
// all gamete draws, then the residuals, environment and replication effects;
// the environment-interaction effects come from a copy of g_seed (flag true)
// or from the fixed seed -2551949 (flag false, as the power studies run it),
// so they are the same in every replicate; a simulated map and the partner
// choice of an intercross of recombinant inbred lines have fixed seeds of
// their own.  Failures are thrown at once: fixed texts as constant strings,
// texts with a name or number as std::string; the object is then discarded.
//
// What the steps guarantee beyond the parameter file's own checks: the QTL
// entries are sorted into map order (chromosome, interval, distance); map
// lengths are rounded to 0.1 cM before they are used, as the map file writes
// them; a simulated map breeds with Haldane's function, an adopted map with
// its own (Kosambi, or Haldane for H and for HW, whose word is kept in the
// written map); B3/B4 generations that backcross to P1/P2 are written B1/B2
// and others are refused, except the silkworm design F B4; an intercross
// code I may only end a doubled-haploid generation or at least nine
// selfings; silkworm schemes other than F and F B4 are refused.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class AtomicOutFile;

class cross_simu {
public:
    using Vec = std::vector<double>;
    using VecL = std::vector<long>;
    using VecS = std::vector<std::string>;
    using Mat = std::vector<Vec>;
    // One allele per locus: 0 the allele of P1, 1 that of P2.
    using Allele = std::uint8_t;
    using Homologue = std::vector<Allele>;
    // Per chromosome the two homologues, each with one allele per locus of
    // the chromosome's locus list (markers and QTL in map order).
    using Genome = std::vector<std::array<Homologue, 2>>;
    using Popu = std::vector<Genome>;

    // The most observations a design may lay out, the most markers of a
    // simulated map, and the most alleles of one bred generation (genotypes
    // times loci, two bytes each): a design beyond them is refused before
    // any list is sized for it.
    static constexpr long kMaxObservations = 100000000;
    static constexpr long kMaxMarkers = 1000000;
    static constexpr double kMaxGenotypeLoci = 1e9;

    cross_simu();
    virtual ~cross_simu();

    // Reads the parameter file, breeds, draws the phenotypes and writes the
    // three files.  flag: the environment-interaction effects from a copy of
    // g_seed (true) or from the fixed seed (false); read_seed false leaves
    // g_seed untouched by "_SEED".  The output names are checked and proved
    // writable before the breeding ("Output map file error!
    // cross_simu::output", "Output data file error! cross_simu::output",
    // "Output the QTL parameters error! cross_simu::output" when one cannot
    // be written), and the files appear only when all three are complete.
    void implement(const std::string& param_file, bool flag, bool read_seed);

    // The files the experiment reads: the parameter file and the adopted
    // map, when there is one (known once the parameter file is read).  No
    // output of a study built on the experiment may replace them.
    std::vector<std::string> input_files() const
    {
        std::vector<std::string> files;
        for (const std::string* f : {&_param_file, &_real_map_file})
            if (!f->empty()) files.push_back(*f);
        return files;
    }

    // ---- the parameter file ----
    void read_para_file(const std::string& file, bool read_seed);
    // The six blocks, each reading on from where the previous one stopped.
    // The host-pathogen simulation calls the last five on its experiments.
    void read_file_name(std::istream& in);
    void read_exp_des_info(std::istream& in, bool read_seed);
    void read_popu_info(std::istream& in);
    void read_map_info(std::istream& in);
    void read_QTL_info(std::istream& in);
    void read_epi_info(std::istream& in);
    void read_simu_map(std::istream& in);
    void read_real_map(const std::string& map_file);
    void gnrt_itvl_dst(const Vec& dst, const Vec& var);

    // ---- breeding ----
    void init_cross();
    void gnrt_popu();
    void gnrt_gen_indx();
    // The gamete draws of one breeding run: the stream (g_seed), drawn with
    // StatFunc::ran1 directly (not through the biased UniformDev(0, 1)),
    // and the scratch list of crossover points.
    struct Draws {
        explicit Draws(long& stream) : seed(stream) {}
        long& seed;
        std::vector<std::size_t> switches;
    };
    // One gamete of chromosome c of a genotype (its two homologues) into
    // out: for every locus but the last a deviate decides a crossover to the
    // next locus (none with no_rec), then one deviate picks the homologue.
    void pick_one_chs(const std::array<Homologue, 2>& chs, long c, bool no_rec, Homologue& out,
                      Draws& draws) const;
    // n doubled haploids of parent, n offspring of first x second, into
    // out[0 .. n-1]; each offspring's chromosomes in order, the first
    // parent's gamete before the second's.
    void DoubleHaploid(const Genome& parent, Genome* out, long n, Draws& draws) const;
    void cross(const Genome& first, const Genome& second, Genome* out, long n,
               Draws& draws) const;
    // One birth event: code -1 doubled haploids of first, any other code
    // offspring of first x second.
    void GiveBirth(const Genome& first, const Genome& second, long code, Genome* out, long n,
                   Draws& draws) const;
    // The intercross of recombinant inbred lines: each line i crossed once
    // with up to n later lines drawn from the fixed partner seed; the
    // hybrids are appended to _popu and named "<i>x<p>" (1-based) in names.
    void OutBreed(Popu& lines, long n, VecS& names, Draws& draws);

    // ---- genetic model and phenotypes ----
    void gnrt_data(bool flag);
    void malloc_obs();
    void CalcuCoeff();
    double CalcuVg();
    void gnrt_exp_rand_eff(double Vg);
    void gnrt_QTL_rand_eff(bool flag);
    void CalcuCtrbu(double Vp);
    // The coefficients (x, z) of a QTL genotype from its two alleles:
    // P1P1 (1, -0.5), P2P2 (-1, -0.5), heterozygote (0, 0.5).
    static void genotype_code(Allele a, Allele b, double& x, double& z);

    // ---- files ----
    // Writes the three files (names checked, written completely or not at
    // all).
    void output() const;
    // The bodies of the three files after their common head; the
    // host-pathogen simulation writes them under heads of its own.  The
    // effect file's "R.C." of an effect is its share of the phenotypic
    // variance: var x * A^2 and var z * D^2 over Vp for a QTL, each plus half
    // of the QTL's covariance term 2 cov(x, z) A D (not 0 only in backcross
    // designs), so that all shares sum to Vg / Vp; for a pair the products
    // of the single coefficients (var x^2 AA^2, var x var z AD^2, ...),
    // exact where P1P1 and P2P2 are equally frequent (doubled haploids, RI
    // lines, F2 and their intercrosses), an approximation in backcross
    // designs; for an interaction the variance times var x or var z.
    void output_map(std::ostream& out, long precision) const;
    void output_data(std::ostream& out, long precision) const;
    void output_exp_des_eff(std::ostream& out, long precision) const;
    void output_QTL_eff(std::ostream& out, long precision) const;
    // The population type word of the data file.
    std::string popu_type_word() const;

    // ---- members, in declaration order ----
    long _organism = 2;          // 0 silkworm, 1 drosophila, 2 other
    bool _no_rec_1st = false;    // gametes of a cross's first parent do not recombine
    bool _no_rec_2nd = false;    // gametes of its second parent do not recombine
    std::string _map_file, _data_file, _eff_file;
    long _n_obs = 0;
    bool _env_is_sex = false;
    long _env_n = 0;
    long _rep_n = 0;
    VecL _env_idx, _rep_idx;     // [o], 0-based
    double _VEn_ratio = 0, _VRp_ratio = 0, _VEr_ratio = 0;
    double _mean = 0;
    double _Vp = 0;
    VecL _outlier_pos;           // 1-based observation numbers
    Vec _outlier_val;
    VecL _cross_code;            // -1 D, 0 F, 1 B1, 2 B2, 3 B3, 4 B4, 5 I
    VecL _progeny_n;
    long _popu_size = 0;         // product of the progeny numbers; genotypes bred
    long _chs_n = 0;
    long _mk_ttl = 0;
    VecL _mk_n;                  // [c]
    Mat _itvl_dst;               // [c][j]: length in cM of interval j+1
    VecS _mk_name;               // genome order
    long _QTL_n = 0;
    VecS _QTL_name;              // [q], upper-case
    VecL _QTL_chs;               // [q], 1-based
    VecL _QTL_mk_itvl;           // [q], 1-based within the chromosome
    Vec _QTL_dst;                // [q], cM from the interval's left marker
    Vec _QTL_site;               // [q], cM from the chromosome start
    Vec _QTL_a, _QTL_a_rc;
    Vec _QTL_d, _QTL_d_rc;
    Vec _QTL_ae_var;
    Mat _QTL_ae;                 // [q][e]
    Vec _QTL_ae_rc;
    Vec _QTL_de_var;
    Mat _QTL_de;
    Vec _QTL_de_rc;
    long _epi_n = 0;
    VecS _epi_name;              // [k], upper-case
    VecS _epi_QTL_i, _epi_QTL_j;
    Vec _epi_aa, _epi_aa_rc;
    Vec _epi_ad, _epi_ad_rc;
    Vec _epi_da, _epi_da_rc;
    Vec _epi_dd, _epi_dd_rc;
    Vec _epi_aae_var; Mat _epi_aae; Vec _epi_aae_rc;
    Vec _epi_ade_var; Mat _epi_ade; Vec _epi_ade_rc;
    Vec _epi_dae_var; Mat _epi_dae; Vec _epi_dae_rc;
    Vec _epi_dde_var; Mat _epi_dde; Vec _epi_dde_rc;
    // Variance coefficients of the final generation: var x, var z (the
    // shares of A^2 and D^2 in the genetic variance) and cov(x, z).
    double _coef_a = 0, _coef_d = 0;
    Mat _rec_frac;               // [c][i]: between locus i and i+1
    VecL _QTL_locus;             // [q]: index in its chromosome's locus list
    Vec _env_eff, _rep_eff;
    Genome _P1_genome, _P2_genome, _F1_genome;
    Popu _prev_popu, _popu;
    VecL _geno_idx;              // [o]
    Vec _pheno;                  // [o]
    VecS _rix_name;

    double _coef_ad = 0;

    // Beside the members of the design: the map function the population is
    // bred with and the word the map file writes ("H", "HW", "K"), and for
    // every locus of every chromosome whether it is a QTL.
    std::string _map_func_word = "H";
    bool _breed_kosambi = false;
    std::vector<std::vector<char>> _is_QTL_locus;   // [c][locus]

private:
    void check_cross_scheme();
    void sort_QTL();
    // Refuses output names that name an input file (the parameter file, an
    // adopted map) or one another.
    void check_output_names() const;
    // Opens the temporaries of the map, data and effect file in this order;
    // a name that cannot be written stops with that file's own text.
    std::vector<std::unique_ptr<AtomicOutFile>> open_outputs() const;
    void write_outputs(AtomicOutFile& map, AtomicOutFile& data, AtomicOutFile& eff) const;
    std::string _param_file;      // the parameter file read
    std::string _real_map_file;   // the adopted map file, if any
};
