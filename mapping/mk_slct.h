// The marker-interval selector: before the genome scan it picks the marker
// intervals whose flanking-marker design explains a trait significantly, so
// that the scan can use them as cofactors, and it hands the model the list of
// intervals to scan and the cofactor block of every tested interval.
//
// mk_slct is the virtual base of the whole selector family; it selects on the
// additive codes of the two flanking markers, and each variant changes only
// the design of an interval (the virtual ItvlCoeffMat) or adds the selection
// of interval pairs.  A selector owns its population object and deletes it
// when it is destroyed; the selector itself is owned by the mapping model.  It
// must not be given a population object that somebody else deletes, and it
// must not be copied.  ScltMkItvl runs once per selector.
//
// The fields are public: the mapping models and the pair selectors read and
// write them directly (one result store for the family).  The dominance
// marker matrix `_X_mk_D` is also known as `_mk_D`.
//
// A derived class that overrides the four-argument cofactor_mat hides the
// three-argument one in its own scope; it should say `using
// mk_slct::cofactor_mat;` (calls through a mk_slct pointer are not affected).
#pragma once

#include <iosfwd>
#include <vector>

#include "foundation/MatFunc.h"

class data;
class Hend3_ST;
class mixed_model;

class mk_slct {
public:
    // Stores the population object, which the selector owns from now on;
    // everything else stays empty until ScltMkItvl.
    explicit mk_slct(data* popu);
    // No population (null) and all counts 0; used by the base-object
    // constructors of the derived selectors only.
    mk_slct();
    // Deletes the population object (when there is one).
    virtual ~mk_slct();

    mk_slct(const mk_slct&) = delete;
    mk_slct& operator=(const mk_slct&) = delete;

    // ------------------------------------------------ virtual operations
    // (in this order; the pair selectors override the first three)

    // Selection of interval pairs; nothing in the single-interval selectors.
    virtual void SlctMkItvlPair();
    // pairs[t][0] and pairs[t][1]: the interval pairs to scan; nothing here.
    virtual void candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& pairs);
    // The pair cofactors for scanning the interval pair (s1, s2); here block
    // is emptied and the result is false (no pair cofactors).
    virtual bool cofactor_mat(long t, long s1, long s2, Matrix& block);
    // Writes the "_plot_interval" block of trait t to os.
    virtual void output(long t, std::ostream& os, long precision) const;
    // block := the design of interval itvl (serial number of its left marker)
    // for trait t: here the additive codes of its two flanking markers.
    virtual void ItvlCoeffMat(long t, long itvl, Matrix& block) const;
    // Stepwise reduction of the selected intervals of every trait.
    virtual void itvl_mdl_slct();
    // Whether the designs take the markers' dominance codes (init makes
    // _X_mk_D only then); not here.
    virtual bool uses_mk_D() const;

    // ------------------------------------------------ the selection

    // init, plot_itvl, calcu_F_crt_1D, flt_itvl, itvl_mdl_slct.
    void ScltMkItvl(long permutations);
    // list := the candidate intervals (every interval is scanned).
    void candi_itvl(std::vector<long>& list) const;
    // block := the cofactor columns for testing interval itvl of trait t:
    // the blocks of the selected intervals that lie on other chromosomes or
    // at least g_test_wnd cM from both markers of itvl.  False when the trait
    // has no selected interval; true otherwise, even when block stays empty.
    bool cofactor_mat(long t, long itvl, Matrix& block);
    // The positions (in _slct_itvl[t]) of the selected intervals that
    // cofactor_mat puts into the block of interval itvl, in order.  Two
    // intervals with equal lists have the same cofactor block.
    void cofactor_itvl(long t, long itvl, std::vector<long>& picks) const;

    // A new F-test object, owned by the caller: a Hend3_ST for
    // permutations <= 0, else a Hend3_Permu for that many permutations;
    // holding the observations, the mean design and, with several
    // environments, the environment design.
    Hend3_ST* init_Hend3(long t, long permutations);
    // A new mixed model, owned by the caller, with the observations, the
    // mean design, the environment design (several environments) and the
    // estimation methods (1, 1, 1).
    mixed_model* InitMLM(long t);

    // The steps of ScltMkItvl.
    void init(long permutations);
    void plot_itvl();
    void calcu_F_crt_1D();
    void flt_itvl();

    // ------------------------------------------------ fields
    // (per trait: the outer index is the trait)

    data* _data;                    // the population; owned
    long _mk_num;                   // total number of markers
    long _itvl_num;                 // number of candidate intervals
    std::vector<long> _itvl;        // candidate intervals, ascending
    long _env_num;                  // number of environments
    long _trait_num;                // number of traits
    std::vector<long> _obs_num;     // per trait the number of observations
    std::vector<std::vector<double>> _Y;   // per trait the observations, standardised (TraitScale)
    std::vector<Matrix> _X;         // per trait the design of the population mean
    long _permu_times;              // permutations (0 or less: none)
    std::vector<std::vector<double>> _max_F;       // per trait, per permutation the largest interval F
    std::vector<std::vector<double>> _max_F_pair;  // the same for interval pairs
    std::vector<Matrix> _U;         // per trait the environment design (several environments only)
    std::vector<std::vector<double>> _F;     // per trait the F of every candidate interval
    std::vector<Matrix> _F_pair;    // per trait the F grid of the interval pairs
    std::vector<double> _df1, _df1_pair;     // per trait numerator degrees of freedom
    std::vector<double> _df2, _df2_pair;     // per trait denominator degrees of freedom
    std::vector<double> _crt_P, _crt_P_pair; // per trait critical P values
    std::vector<double> _crt_F, _crt_F_pair; // per trait critical F values
    std::vector<std::vector<double>> _P;       // per trait the P of every candidate (no permutation)
    std::vector<std::vector<double>> _P_pair;  // the same for pairs
    std::vector<std::vector<long>> _slct_itvl; // per trait the selected intervals, ascending
    std::vector<std::vector<std::vector<long>>> _slct_itvl_pair;  // per trait [0] first, [1] second interval
    std::vector<Matrix> _X_mk_A;    // per trait the additive code of every marker (column k: serial k + 1)
    std::vector<Matrix> _X_mk_D;    // per trait the dominance code of every marker (where uses_mk_D)
    std::vector<std::vector<Matrix>> _slct_itvl_mat;       // per trait, per selected interval its design
    std::vector<std::vector<Matrix>> _slct_itvl_pair_mat;  // per trait, per selected pair its design
};
