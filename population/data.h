// data: one experimental population on one linkage map, the object every
// analysis works on.  It holds the map (chromosome names, marker counts,
// interval lengths in cM), the marker genotypes of every genotype of the
// population, the traits with the environment, replication and genotype label
// of every record, and the prior QTL genotype frequencies; it computes the QTL
// genotype probabilities and design coefficients from them.  The population
// kinds (data_DH, data_F2, ...) derive from it and supply only their genetics
// (calcu_H, calcu_qk, AddCoeff, DomiCoeff); the composites (MultiPopuData,
// data_HPI) override the map, trait and coefficient operations.  Objects are
// created by data_creator and loaded once by init(map, data); the owner (the
// marker-interval selector, or the caller of the factory) deletes them.  The
// default-constructed object is only a map holder for read_map_file_TSL.
// Per-observation lists of trait t (obs, Miu, env_data, GenertPermuSeq, xA,
// xD, X_mk_*) all have one entry per non-missing value of t, in record order.
// Callers must pass traits, groups, markers and serial numbers of this map.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class data {
public:
    // Marker-type names; the position of a name is the marker type, the index
    // into the code table _mk_codon: "P1", "P2", "F1", "F1P1", "F1P2".
    static const std::vector<std::string> _mk_type;

    // format: 0 own, 1 QTL Cartographer, 2 MapMaker/QTL; popu_type: the
    // population code; cross: crossing steps after the F1.
    data(long format, long popu_type, const std::vector<long>& cross);
    // An empty object, used as a holder for a map read by read_map_file_TSL.
    data();
    virtual ~data();

    // Loads the object: map, total length, data file, prior frequencies.
    void init(const std::string& map, const std::string& data_file);
    // Writes map and data in the given format.
    void Save(long format, const std::string& map, const std::string& data_file);

    // ---- virtual operations, in the order of the virtual table ----

    // Does nothing here; the host-pathogen composite takes its parts (and
    // their ownership) through it.
    virtual void init(data* host, data* pathogen);

    // Length of the interval that ends at marker i of group lg (for i = 0 the
    // first marker's distance from the group start).
    virtual double M_dst(long lg, long i) const;
    // Position of marker i from the start of group lg.
    virtual double M0_M_dst(long lg, long i) const;
    // Distance between markers i and j of group lg.
    virtual double M_M_dst(long lg, long i, long j) const;
    virtual double ttl_dst() const;
    virtual double ave_dst() const;
    // 1-based position in group lg of the first marker named exactly name;
    // -1 when there is none.
    virtual long mk_itvl(long lg, const std::string& name) const;
    virtual long mk_num_per_LG(long lg) const;
    virtual long LG_num() const;
    // Group of the 1-based serial number sn (LG_num() beyond the total).
    virtual long LG(long sn) const;
    // 0-based position of sn inside its group.
    virtual long SN_to_mk(long sn) const;
    virtual bool left_LG_edge(long sn) const;
    virtual bool right_LG_edge(long sn) const;
    virtual const std::string& mk_name(long sn) const;
    // Names of the flanking markers of interval i of group lg.
    virtual void mk_name(long lg, long i, std::string& left, std::string& right) const;
    // Weights of additive and dominance effects of the population kind.
    virtual double AddCoeff() const;
    virtual double DomiCoeff() const;
    virtual long popu_type() const;
    virtual long ttl_mk_num() const;
    // Length of the longest marker name (0 when there is none).
    virtual long MaxMkLength() const;
    virtual long trait_num() const;
    virtual std::string& trait_name(long t);
    // One level of the overall-mean factor per observation of trait t.
    virtual void Miu(long t, std::vector<std::string>& levels);
    virtual long env_num() const;
    // Environment label of every observation of trait t.
    virtual std::vector<std::string> env_data(long t);
    // n shuffled copies of 0 .. m-1, m the observations of trait t; the same
    // lists in every call and every run, and none for n <= 0 (a job without
    // permutations).  PermuSeqs hands out the lists themselves, shared and
    // never changed, so that the scans of a job do not copy them;
    // GenertPermuSeq copies them.  A population kind makes its lists in
    // permu_seqs.
    using PermuLists = std::vector<std::vector<long>>;
    std::shared_ptr<const PermuLists> PermuSeqs(long t, long n);
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& seqs, long n);
    // Values of the observations of trait t.
    virtual void obs(long t, std::vector<double>& y);
    virtual bool MapHetQTL();
    // Sets the population code to 9 and answers true.
    virtual bool IsRIX();
    // One column per marker (serial order) of additive / dominance codes for
    // every observation of trait t.
    virtual void X_mk_A(long t, std::vector<std::vector<double>>& X);
    virtual void X_mk_D(long t, std::vector<std::vector<double>>& X);
    // Additive / dominance coefficient of a putative QTL in interval mk of
    // group lg, at recombination fractions rL to marker mk and rR to marker
    // mk+1, for every observation of trait t.
    virtual void xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR);
    virtual void xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR);
    // A point of a scan: interval mk of group lg at recombination fractions
    // rL and rR, as xA and xD take it.
    struct ScanPoint {
        long lg, mk;
        double rL, rR;
    };
    // The coefficients of trait t at many points at once: (*A)[i] := xA and
    // (*D)[i] := xD at point i (A or D may be null).  The same numbers as
    // xA and xD point by point, and the error of the first point (in order)
    // whose xA (without A, xD) would fail; the points' probabilities are
    // computed on the worker threads.  An object without marker data of its
    // own (the composites, which hand xA and xD on to their parts) takes its
    // own xA and xD point by point; a class that changes xA or xD of an
    // object with its own data must override this too
    // (point_coeffs_by_point).
    virtual void PointCoeffs(long t, const std::vector<ScanPoint>& points,
                             std::vector<std::vector<double>>* A,
                             std::vector<std::vector<double>>* D);
    // Builds _gen_idx and _miss_obs from the records.
    virtual void RemoveMissObs();
    // The kind's one-step transition matrix (3 x 3, outer index the genotype
    // at the nearer locus) over recombination fraction r, restricted by the
    // code of the locus reached; does nothing here.
    virtual void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const;
    // Fills _qk with the prior frequencies of P1P1, F1, P2P2; nothing here.
    virtual void calcu_qk();
    // Whether traits t1 and t2 are observed on the same records, so that
    // their genotype coefficients (xA, xD) are the same lists (false for a
    // trait outside the population).
    virtual bool SameRecords(long t1, long t2) const;

    // ---- non-virtual operations ----

    double M0_M_dst(long sn) const;
    // Throws for markers of different groups.
    double M_M_dst(long sn1, long sn2) const;
    // Indicators of P1P1, F1 and P2P2 of every marker for every observation.
    void X_mk_H(long t, std::vector<std::vector<double>>& P1,
                std::vector<std::vector<double>>& F1,
                std::vector<std::vector<double>>& P2);
    void calcu_ttl_dst();

    // Own formats.
    void read_map_file_TSL(const std::string& path);
    void read_data_file_TSL(const std::string& path);
    void make_mk_codon(const std::vector<std::string>& items);
    void AverageRepData();
    // QTL Cartographer and MapMaker/QTL formats.
    void read_map_file_Cart(const std::string& path);
    void read_data_file_Cart(const std::string& path);
    void read_map_file_Maker(const std::string& path);
    void read_data_file_Maker(const std::string& path);
    // Writers.
    void save_map_file_TSL(const std::string& path);
    void save_data_file_TSL(const std::string& path);
    void save_map_file_Cart(const std::string& path);
    void save_data_file_Cart(const std::string& path);

    // QTL genotype probabilities.  p gets three entries (P1P1, F1, P2P2).
    // Likelihood of the codes on the left of a point at recombination
    // fraction r from marker mk (walking mk, mk-1, ...), resp. on the right
    // (mk, mk+1, ...); code restricts the result as a marker code at the point.
    void calcu_pL(std::vector<double>& p, long g, long lg, long mk, double r, char code) const;
    void calcu_pR(std::vector<double>& p, long g, long lg, long mk, double r, char code) const;
    // Posterior probabilities of genotype g at a point between markers mkL
    // (-1: none) and mkR.
    void calcu_pk(std::vector<double>& p, long g, long lg, long mkL, long mkR,
                  double rL, double rR, char code);
    // Codes of marker mk of group lg in genotype g.
    double xA_Mk(long g, long lg, long mk);
    double xD_Mk(long g, long lg, long mk);
    void xH_Mk(long g, long lg, long mk, double& h0, double& h1, double& h2);

    // ---- read-only views of the fields (for composites, writers, tests) ----

    long get_format() const { return _format; }
    long get_gen_num() const { return _gen_num; }
    long get_obs_num() const { return _obs_num; }
    long get_rep_num() const { return _rep_num; }
    long get_parent_num() const { return _parent_num; }
    bool get_has_env() const { return _has_env; }
    bool get_has_rep() const { return _has_rep; }
    bool get_paternal() const { return _paternal; }
    bool get_maternal() const { return _maternal; }
    double get_unit() const { return _unit; }
    const std::string& get_dst_unit() const { return _dst_unit; }
    const std::string& get_map_func() const { return _map_func; }
    const std::string& get_popu_name() const { return _popu_name; }
    const std::vector<std::string>& get_LG_name() const { return _LG_name; }
    const std::vector<long>& get_mk_num() const { return _mk_num; }
    const std::vector<std::vector<double>>& get_dst() const { return _dst; }
    const std::vector<long>& get_cross_step() const { return _cross_step; }
    const std::vector<char>& get_mk_codon() const { return _mk_codon; }
    const std::vector<std::vector<std::string>>& get_mk_name() const { return _mk_name; }
    const std::vector<std::string>& get_gen_name() const { return _gen_name; }
    const std::vector<std::string>& get_parent_name() const { return _parent_name; }
    const std::vector<std::vector<std::vector<char>>>& get_mk_gen() const { return _mk_gen; }
    const std::vector<std::vector<std::vector<char>>>& get_parent_mk_gen() const { return _parent_mk_gen; }
    const std::vector<std::string>& get_trait_names() const { return _trait_name; }
    const std::vector<std::string>& get_rep_level() const { return _rep_level; }
    const std::vector<std::string>& get_env_level() const { return _env_level; }
    const std::vector<std::string>& get_obs_rep() const { return _obs_rep; }
    const std::vector<std::string>& get_obs_env() const { return _obs_env; }
    const std::vector<std::string>& get_obs_gen() const { return _obs_gen; }
    const std::vector<std::vector<long>>& get_gen_idx() const { return _gen_idx; }
    const std::vector<std::vector<std::string>>& get_trait_data() const { return _trait_data; }
    const std::vector<std::vector<long>>& get_miss_obs() const { return _miss_obs; }
    const std::vector<double>& get_qk() const { return _qk; }
    // Per marker ([lg][i]), the calls of a marker type the population cannot
    // carry (an F1 code in doubled haploids or RI lines, a P2 code in a
    // backcross to P1) that the load read as missing; empty when none.
    const std::vector<std::vector<long>>& get_calls_read_as_missing() const { return _calls_as_missing; }

protected:
    // The n >= 1 lists of PermuSeqs.
    virtual std::shared_ptr<const PermuLists> permu_seqs(long t, long n);
    friend class MultiPopuData;
    friend class data_HPI;

    bool _paternal = false;   // "_PaternalEffects" YES
    bool _maternal = false;   // "_MaternalEffects" YES
    bool _het_QTL = false;    // "_HeterosisQTL" YES
    long _format = 0;         // 0 own, 1 QTL Cartographer, 2 MapMaker/QTL
    double _unit = 1.0;       // cM per unit of the map file's distances
    std::string _dst_unit;    // distance-unit word of the map file
    std::string _map_func;    // map-function word of the map file
    std::vector<std::string> _LG_name;
    std::vector<long> _mk_num;
    // _dst[lg][i], i >= 1: interval between markers i-1 and i in cM;
    // _dst[lg][0]: first marker's distance from the group start; every row as
    // long as the longest group, -10 behind a group's last marker.
    std::vector<std::vector<double>> _dst;
    long _LG_num = 0;
    double _ttl_dst = 0.0;
    std::string _popu_name;   // population word of the data file
    long _popu_type = 0;      // population code
    long _step_num = 0;
    // Crossing steps: 0 selfing, 1/2 backcross to P1/P2, -1 doubled haploids,
    // -2 IF2 from RI lines, -3/-4 RI lines backcrossed to P1/P2, -5 RIX.
    std::vector<long> _cross_step;
    long _obs_num = 0;        // number of records
    long _parent_num = 0;     // parental lines of a cross between RI lines
    long _gen_num = 0;        // genotypes with marker data
    bool _has_rep = false;
    bool _has_env = false;
    long _ttl_mk_num = 0;
    long _trait_num = 0;
    // Code character of marker type k (0 P1, 1 P2, 2 F1, 3 F1P1, 4 F1P2);
    // 2, 3 or 5 entries.
    std::vector<char> _mk_codon;
    std::vector<std::vector<std::string>> _mk_name;   // [lg][i]
    std::vector<std::string> _gen_name;
    std::vector<std::string> _parent_name;
    std::vector<std::vector<std::vector<char>>> _mk_gen;          // [lg][g][i]
    std::vector<std::vector<std::vector<char>>> _parent_mk_gen;   // [lg][g][i]
    std::vector<std::string> _trait_name;
    long _rep_num = 0;
    long _env_num = 0;
    std::vector<std::string> _rep_level;
    std::vector<std::string> _env_level;
    std::vector<std::string> _obs_rep;
    std::vector<std::string> _obs_env;
    std::vector<std::string> _obs_gen;
    std::vector<std::vector<long>> _gen_idx;       // [t][observation] -> genotype
    std::vector<std::vector<std::string>> _trait_data;   // [t][record]
    std::vector<std::vector<long>> _miss_obs;      // [t]: records missing t
    std::vector<double> _qk;                       // priors P1P1, F1, P2P2
    std::vector<std::vector<long>> _calls_as_missing;   // [lg][i], see get_calls_read_as_missing
    // The n permutation lists of m observations (PermuSeqs of every
    // population): a function of m and n alone, the last lists made kept
    // for the next request while they are small.
    static std::shared_ptr<const PermuLists> permu_lists(long m, long n);

    // After the kind's priors are set: every marker code whose type allows
    // only genotypes the priors exclude becomes missing ("."), so the walk
    // passes it and its marker coefficients come from the neighbours; the
    // calls are counted per marker and reported in one line on standard
    // output naming data_file.
    void read_impossible_calls_as_missing(const std::string& data_file);

    // PointCoeffs through xA and xD, point by point.
    void point_coeffs_by_point(long t, const std::vector<ScanPoint>& points,
                               std::vector<std::vector<double>>* A,
                               std::vector<std::vector<double>>* D);

    // Forgets the cached transition matrices and probabilities; to be called
    // whenever the map, the code table, the marker codes or the genetics of
    // the kind change after a probability has been computed.
    void reset_prob_cache() const;

private:
    using Mat3 = std::array<double, 9>;   // row-major 3 x 3
    using Vec3 = std::array<double, 3>;

    // Transition matrices and per-point results reused by the probability
    // walk.  Everything here is derived from the object's other fields and
    // the map function; it is rebuilt lazily.
    struct prob_cache {
        bool ready = false;
        long map_function = -1;        // g_map_function the cache was built for
        bool stop_at_F1P1 = false;     // an F1P1 code fixes the genotype
        std::array<int, 256> slot{};   // code character -> slot, -1 none yet
        long slot_num = 0;
        std::vector<char> slot_code;   // code character of each slot
        std::vector<long> lg_base;     // offset of group lg in the tables
        long itvl_num = 0;             // entries per slot in the tables
        // Per slot, per (lg, i): H(r(_dst[lg][i+1]), code), the step outward
        // from marker i on the left side, and H(r(_dst[lg][i]), code), the
        // step outward to marker i on the right side.
        std::vector<std::vector<Mat3>> H_left, H_right;
        std::vector<std::vector<char>> H_left_done, H_right_done;
        // The walks of one side of an interval, shared by all genotypes
        // whose codes agree as far as their walks go: node k is one path of
        // codes outward from the interval's marker on that side; a root
        // holds the marker's code (its step starts at the point), any other
        // node the step of the marker it reaches.  The paths do not depend
        // on the point inside the interval, only the roots' steps do.
        struct walk_tree {
            std::vector<int> parent;    // -1 for a root
            std::vector<char> code;     // code of a root
            std::vector<Mat3> step;     // step of any other node
            std::vector<int> child;     // [node * slot_num + slot], -1 none
            std::vector<int> root;      // per slot of the first code
            // Per point: the product of the steps that lead to the node, in
            // walk order, and its row sums.
            std::vector<Mat3> R;
            std::vector<Vec3> sum;
            std::vector<std::uint32_t> R_stamp;
        };
        // The interval of the last xA / xD call: its two walk trees, and per
        // genotype its class, the pair of paths its walks take (the
        // genotypes of a class have the same probabilities at every point
        // of the interval).  A class keeps its two leaves (right -1: no
        // marker on the right) and, per point, its probabilities.
        bool itvl_set = false;
        long it_lg = 0, it_mk = 0;
        walk_tree it_left, it_right;
        std::vector<int> gen_cls;                // per genotype, -1 not yet walked
        std::vector<std::uint32_t> gen_cls_stamp;    // interval stamp of gen_cls
        std::uint32_t itvl_stamp = 1;
        std::vector<int> cls_left, cls_right;
        std::vector<Vec3> cls_p;
        std::vector<std::uint32_t> cls_p_stamp;
        std::vector<std::vector<std::pair<int, int>>> cls_by_left;   // per left leaf (right leaf, class)
        // The point of the last call.
        bool point_set = false;
        double pt_rL = 0.0, pt_rR = 0.0;
        bool pt_on_marker = false;             // rL is 0
        std::uint32_t stamp = 1;
        std::vector<int> chain;                // scratch of node_sum
        std::vector<std::vector<double>> H;    // scratch for calcu_H
    };
    mutable prob_cache _pc;

    void prepare_prob_cache() const;
    long code_slot(char c) const;
    long slot_of(char c) const
    {
        const int s = _pc.slot[static_cast<unsigned char>(c)];
        return s >= 0 ? s : code_slot(c);
    }
    const Mat3& step_left(long lg, long i, long slot) const;
    const Mat3& step_right(long lg, long i, long slot) const;
    void fill_H(Mat3& out, double r, char code) const;
    // One side of the walk from marker mk (dir -1 left, +1 right); first is
    // the step from the point to marker mk, the rest come from the tables.
    void walk_side(Vec3& p, long g, long lg, long mk, const Mat3& first, int dir) const;
    void restrict_by_code(Vec3& p, char code) const;
    void posterior(Vec3& p, long g, long lg, long mkL, long mkR, const Vec3& pL,
                   const Vec3& pR) const;
    // The leaf of genotype g's walk from marker mk (dir -1 left, +1 right)
    // in the interval's tree, made as far as no genotype walked it before.
    int walk_leaf(prob_cache::walk_tree& tree, long g, long lg, long mk, int dir);
    // The row sums of node k's product at the point in hand.
    const Vec3& node_sum(prob_cache::walk_tree& tree, int k, double r);
    int gen_class(long g);
    void begin_point(long lg, long mk, double rL, double rR);
    const Vec3& point_prob(long g);
    void marker_prob(Vec3& p, long g, long lg, long mk);
    void check_point(const char* who, long t, long lg, long mk) const;
    // The walk trees and genotype classes of one interval for PointCoeffs.
    struct interval_walks {
        long lg = 0, mk = 0;
        prob_cache::walk_tree left, right;
        std::vector<int> left_roots, right_roots;   // root nodes, in node order
        std::vector<int> gen_cls;                   // per genotype, -1 not walked
        std::vector<int> cls_left, cls_right;
        std::vector<long> cls_first;                // per class its first genotype
        std::vector<int> obs_cls;                   // per observation of the trait its class
    };
    void build_walks(interval_walks& w, long t);
    // The steps the walks of group lg can take, every slot, made beforehand
    // so that walks on the worker threads only read them.
    void fill_group_steps(long lg) const;

    // Own data file helpers.
    void read_TSL_marker_block(std::istream& in, const std::string& path);
    void read_TSL_trait_block(std::istream& in, const std::string& path);
};
