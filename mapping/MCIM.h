// The mapping model: it maps every trait of one population, running the
// pipeline of marker-interval selection, one-dimensional genome scan with its
// critical value, peak filter, stepwise QTL selection, support intervals and
// removal of overlapping QTL, then effect estimation, variance components and
// superior-genotype prediction, and it keeps every per-trait result in its
// fields until the result file is written.
//
// MCIM is the additive model and the virtual base of the whole model family
// (dominance, environment, epistasis and their combinations derive from it
// virtually and share this one part, so all of them keep their results in the
// fields below).  The model owns its selector and deletes it (the selector
// deletes the population object); it keeps a second, non-owning pointer to the
// population.  It is created with new and deleted through its virtual
// destructor.  A model runs `implement` once: a second call is refused.  It
// must not be copied, and it must not be given a population object that
// is not the one its selector owns.
//
// The fields are public because the power studies read the effect-table lines
// (`_QTL_eff_lines`, `_epi_eff_lines`) straight from the model and the derived
// models fill them directly.  Some fields are also known by other names; the
// names used here and those others:
//
//   here                      other name
//   _mk_slct                  _slct
//   _Y                        _y
//   _QTL_dst, _epi_dst        _QTL_pos, _epi_pos
//   _a, _a_P, _a_h2           _A, _A_p, _h2_a   (likewise D, AA, AD, DA, DD)
//   _ae, _ae_P, _ae_h2        _AE, _AE_p, _h2_ae (likewise DE, AAE, ADE, DAE, DDE)
//   _VG_VP, _VE_VP, _VGE_VP   _VG, _VE, _VGE
//   _Ve_VP, _VA_VP, ...       _Ve, _VA, ... (every V(x)/V(P) share)
//   _QTL_eff_lines            _QTL_eff_txt
//   _epi_eff_lines            _epi_eff_txt
//   _var_comp_text            _var_comp_txt
//   _QTL_h2_text, _epi_h2_text  _QTL_RC_txt, _epi_RC_txt
//   _all_peaks_1D_text        _peaks_1D_txt   (likewise 2D)
//   _sup_gen_text             _sup_gen_txt
//   _sup_QTL_itvl             _gen_loci
//   _gen_P1, _gen_P2, _gen_F1 _P1_gen, _P2_gen, _F1_gen
//   _sup_line_val_max, ...    _sup_line_max_val, ...
//   _sup_hybrid_val_max, ...  _sup_hyb_max_val, ...
//   suffix _env ([e][t])      suffix _e
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MatFunc.h"
#include "mapping/EffectPlan.h"
#include "mapping/GenoCoeff.h"
#include "mapping/TraitScale.h"

class data;
class mk_slct;
class Hend3_ST;
class mixed_model;

class MCIM {
public:
    // Stores the population object and the selector; the model owns the
    // selector from now on.  Every container starts empty; init sets the
    // counts.
    MCIM(data* popu, mk_slct* slct);
    // No population and no selector; used by the base-object constructors of
    // the derived models only.
    MCIM();
    // Clears the population pointer without deleting it and deletes the
    // selector (which deletes the population object).
    virtual ~MCIM();

    MCIM(const MCIM&) = delete;
    MCIM& operator=(const MCIM&) = delete;

    // ------------------------------------------------ virtual operations
    // (in this order; the derived models override the ones they change)

    // Writes the result file of the job.
    virtual void output(std::ostream& os, long precision, long width,
                        bool show_selection, bool show_scan);
    // Q := the QTL design block at position pos (cM from the left marker) of
    // interval itvl for trait t: here the one additive column.
    virtual void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const;
    // The dominance column at the point; does nothing in the additive model.
    virtual void xD(std::vector<double>& column, long t, long itvl, double pos) const;
    // The mapping steps: here MapQTL.
    virtual void Mapping();
    // Fits the full model of every trait.
    virtual void full_mdl(long precision);
    // Inserts the header line of trait t's QTL effect table.
    virtual void O_QTLHeadLine(long t, long name_width, long number_width);
    // V(A)/V(P) of trait t.
    virtual void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env);
    // Variance shares and QTL heritabilities of trait t.
    virtual void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env);
    // Builds the heritability block texts.
    virtual void OutputRC(long precision, long width);
    // Builds the variance-components block texts.
    virtual void OutputVarComp(long precision, long width);
    // Number of epistatic pairs of trait t: 0 here.
    virtual long EpiNum(long t) const;
    // Superior-genotype prediction.
    virtual void SupGenPre();
    // Prepares the loci and genotype codes of the prediction.
    virtual void InitGen();

    // ------------------------------------------------ pipeline

    // init, Mapping, full_mdl and (with g_SupGenPre) SupGenPre, with their
    // progress messages.  Refuses a model that has already run, and a job
    // whose settings or map cannot give a genome scan.
    void implement(long permutations);
    // Reads the population into the model: counts, observations (each
    // trait standardised, see TraitScale), designs.
    void init(long permutations);
    // The one-dimensional mapping: selection, scan, threshold, peaks,
    // stepwise selection, support intervals, overlap removal.
    void MapQTL();
    // A new mixed model of trait t, owned by the caller.
    mixed_model* init_MLM(long t);
    // A new F-test object of trait t, owned by the caller: a Hend3_ST for
    // permutations <= 0, else a Hend3_Permu; observations, mean design and,
    // with several environments, the environment design.
    Hend3_ST* init_Hend3(long t, long permutations);
    // A new Hend3_ST of trait t with the observations and the mean design
    // only (never the environment design).
    Hend3_ST* init_Hend3(long t);
    long QTLNum(long t) const;

    // ------------------------------------------------ genome scan

    // Scans every trait; refuses a walk speed that would ask for more scan
    // points than a scan can hold.
    void scan_1D();
    // Scans interval itvl of trait t (lists: the permutation lists of the
    // trait, empty without permutation).
    void scan_itvl(long t, long itvl, const std::vector<std::vector<long>>& lists);
    // The critical values of every trait.
    void calcu_crt_val_1D();
    // The additive coefficient of every observation of trait t for a QTL at
    // pos cM from the left marker of interval itvl.
    void xA(std::vector<double>& column, long t, long itvl, double pos) const;
    // The population's point for position pos of interval itvl: its group,
    // marker and the recombination fractions to both markers.
    data::ScanPoint scan_point(long itvl, double pos) const;

    // ------------------------------------------------ peaks and QTL

    void flt_scan_rst_1D(std::vector<std::vector<long>>& idx,
                         std::vector<std::vector<long>>& itvl,
                         std::vector<std::vector<double>>& dst, bool use_threshold);
    void slct_QTL();
    void calcu_QTL_CI();
    void AdjQTLPos();
    void RemoveQTL(long t, long k);
    // Chromosome edges of a profile: point j of the scan-point interval list
    // starts (L_edge) or ends (R_edge) a run of neighbouring intervals.
    bool L_edge(const std::vector<long>& itvl, long j) const;
    bool R_edge(const std::vector<long>& itvl, long j) const;

    // ------------------------------------------------ effects and shares

    // The shares V(G)/V(P), V(E)/V(P), V(GE)/V(P), V(e)/V(P) of trait t over
    // obj (observations and mean design); obj holds the mean design alone
    // again afterwards.  Returns the heritability denominator (1 - V(E)/V(P))
    // times the total sum of squares.
    double VarComp(long t, Hend3_ST* obj, Matrix& Q, std::vector<Matrix>& Q_env);
    void CalcuFixRC(long t, double den, Hend3_ST* obj, Matrix& cols, long first,
                    long count, std::vector<double>& h2);
    double DivFixRC(long t, double den, Hend3_ST* obj, Matrix& cols, long first,
                    long count, double& share);
    // Kinds the model does not fit get one empty list per trait; then every
    // estimate whose P value exceeds g_SL_effect is set to 0.
    void InitFixEff();
    void AdjFixEff();

    // ------------------------------------------------ full-model engine
    // One routine for every model of the family, driven by the EffectPlan
    // that names the model's effect kinds.  A model's full_mdl calls
    // InitEffStore once, then per trait FitTrait, its virtual CalcuRC and
    // DivVarComp (which may simply call PlanRC and PlanVarComp), its header
    // lines (PlanQTLHeadLine, PlanEpiHeadLine) and QTLEffLines (and
    // EpiEffLines with pairs); afterwards its OutputRC (PlanOutputRC) and
    // OutputVarComp.  Design order: A of every QTL, D of every QTL, then AA,
    // AD, DA, DD of every pair; with environments each of these columns also
    // gives a random block (the column crossed with every environment), in
    // the same order after the environment design.

    // The full model of one trait: its design in plan order and the fitted
    // mixed model.
    struct TraitFit {
        TraitFit();
        ~TraitFit();
        TraitFit(const TraitFit&) = delete;
        TraitFit& operator=(const TraitFit&) = delete;
        long nQ = 0;                         // putative QTL of the trait
        long nE = 0;                         // epistatic pairs (plans with pair kinds)
        Matrix Q;                            // the fixed effect columns
        std::vector<Matrix> QE;              // their environment blocks (plans with Env)
        std::unique_ptr<mixed_model> model;  // fitted by FitTrait
        // Plans with Env: the environment indicators in the population's
        // order (EnvCoeffMat) and the environments the trait is observed in.
        Matrix U_popu;
        std::vector<long> env_present;
    };
    // The widths of the effect tables: max(12, 2 x longest marker name + 5)
    // and precision + 8.
    long NameWidth() const;
    static long NumberWidth(long precision);
    // Gives every per-trait list the plan's kinds fill one entry per trait
    // (counts and shares 0, lists empty); lists of kinds it lacks stay as
    // they are.
    void InitEffStore(const EffectPlan& plan);
    // Sets _QTL_num[t] (and _epi_num[t]), builds the design of trait t,
    // fits it (Gibbs sampling, or the jackknife when g_GibbsSmplSize is 0)
    // and sets _miu[t]: BuildFit, FitModel and EndFit one after another.
    void FitTrait(const EffectPlan& plan, long t, TraitFit& fit);
    void BuildFit(const EffectPlan& plan, long t, TraitFit& fit);
    void FitModel(const EffectPlan& plan, TraitFit& fit) const;
    void EndFit(long t, TraitFit& fit);
    // FitTrait for every trait, then step(t, fit) for every trait in order,
    // the fit of trait t in hand.  The designs are built and the results
    // read back in trait order; the models' fits, which read and write only
    // their own model, run side by side on the worker threads (a trait's
    // Gibbs chain stays on one thread and draws from the model's own
    // stream).  The traits go in waves, so that the models held at once
    // stay within memory.  The same results as FitTrait and step trait by
    // trait.
    void FitTraits(const EffectPlan& plan, const std::function<void(long, TraitFit&)>& step);
    // The steps every full model takes for trait t after its fit: the
    // model's variance shares and heritabilities (CalcuRC, DivVarComp) and
    // its QTL table (O_QTLHeadLine when there are QTL, QTLEffLines with
    // kept).
    void QTLTable(const EffectPlan& plan, long t, long precision, TraitFit& fit,
                  std::vector<long>* kept);
    // Reads the QTL (pair) effects of trait t back into their lists and
    // appends the effect line of every QTL (pair) with a P value below
    // g_SL_QTL; kept, when given, gets 1 for an entered line, else 0.
    void QTLEffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                     std::vector<long>* kept);
    void EpiEffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                     std::vector<long>* kept);
    // The body of both: the QTL kinds of the plan or its pair kinds.
    void EffLines(const EffectPlan& plan, long t, const TraitFit& fit, long precision,
                  std::vector<long>* kept, bool QTL_kinds);
    // The variance shares and the heritabilities of every kind of the plan
    // (a CalcuRC and a DivVarComp for any model of the family).
    void PlanRC(const EffectPlan& plan, long t, Matrix& Q, std::vector<Matrix>& QE);
    void PlanVarComp(const EffectPlan& plan, long t, Matrix& Q, std::vector<Matrix>& QE);
    // The header lines of the QTL and the pair effect tables, inserted as
    // line 0 of _QTL_eff_lines[t] and _epi_eff_lines[t].
    void PlanQTLHeadLine(const EffectPlan& plan, long t, long name_width, long number_width);
    void PlanEpiHeadLine(const EffectPlan& plan, long t, long name_width, long number_width);
    // The heritability blocks of every trait: _QTL_h2_text and, with pair
    // kinds, _epi_h2_text.
    void PlanOutputRC(const EffectPlan& plan, long precision, long width);
    // Environment blocks: per block the share of the whole block and of each
    // of its columns alone (1 + columns values appended to h2; the blocks
    // stay pushed afterwards), the share of a range of blocks together (they
    // stay pushed), and the effect columns of one block's predictions.
    void CalcuBlockRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                      long first, long count, std::vector<double>& h2);
    double DivBlockRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                      long first, long count, double& share);
    bool OutputEnvEff(const std::vector<double>& est, const std::vector<double>& se,
                      const std::vector<double>& p, std::ostream& os, long precision,
                      long number_width) const;

    // ------------------------------------------------ environment columns
    // Every environment block, its predictions, P values and heritabilities
    // have one column per environment of the population, in the population's
    // order (that of the data file), whatever order or subset of the
    // environments a trait's own observations have; an environment without
    // observations of the trait has a zero column, prediction 0, standard
    // error 0, P value 1 and heritability 0.

    // levels := the _env_num environments of the population in its order.
    // Throws, naming them, when the observations name more.
    void PopuEnvLevel(std::vector<std::string>& levels) const;
    // U := one indicator column per environment of levels over the
    // observations of trait t; present := the environments (indexes into
    // levels, ascending) that have observations of t.  Throws, naming the
    // trait and the label, for an observation of an environment not in
    // levels.
    void EnvCoeffMat(long t, const std::vector<std::string>& levels, Matrix& U,
                     std::vector<long>& present) const;
    // out := the columns of block listed in present: those the mixed model
    // can estimate.
    static void CompactEnvBlock(const Matrix& block, const std::vector<long>& present,
                                Matrix& out);
    // Spreads predictions, standard errors and P values given for the
    // present environments over all environments (absent: 0, 0 and 1).
    void ExpandEnvEff(const std::vector<long>& present, std::vector<double>& est,
                      std::vector<double>& se, std::vector<double>& p) const;

    // ------------------------------------------------ genotype prediction
    // Codes: 0 QQ, 1 qq, 2 Qq, and the tie marks 3 QQ/qq, 4 Qq/qq, 5 QQ/Qq,
    // any other ALL.  In the value function a tie mark counts as one real
    // genotype, so every reported value is that of a genotype its label
    // names: 3, 4 and the others as qq, 5 as QQ.

    double CalcuGenVal(const std::vector<long>& codes, const std::vector<double>& a,
                       const std::vector<double>& d, const std::vector<double>& aa,
                       const std::vector<double>& ad, const std::vector<double>& da,
                       const std::vector<double>& dd,
                       const std::vector<std::vector<long>>& pairs) const;
    void CalcuParentGenVal(const std::vector<std::vector<long>>& codes,
                           const std::vector<std::vector<double>>& a,
                           const std::vector<std::vector<double>>& d,
                           const std::vector<std::vector<double>>& aa,
                           const std::vector<std::vector<double>>& ad,
                           const std::vector<std::vector<double>>& da,
                           const std::vector<std::vector<double>>& dd,
                           const std::vector<std::vector<std::vector<long>>>& pairs,
                           std::vector<double>& values);
    void SupLinePre(const std::vector<std::vector<long>>& start,
                    const std::vector<std::vector<double>>& a,
                    const std::vector<std::vector<double>>& d,
                    const std::vector<std::vector<double>>& aa,
                    const std::vector<std::vector<double>>& ad,
                    const std::vector<std::vector<double>>& da,
                    const std::vector<std::vector<double>>& dd,
                    const std::vector<std::vector<std::vector<long>>>& pairs,
                    std::vector<double>& values, std::vector<std::vector<long>>& codes,
                    bool maximise);
    long DetermQTLGenSL(long code, double before, double& after, bool maximise);
    // The parents and the superior lines (both searches start from the first
    // parent) of every trait from the effect lists given (the general
    // effects or those of one environment), into the lists given.
    void PredictLineGen(const std::vector<std::vector<double>>& A,
                        const std::vector<std::vector<double>>& D,
                        const std::vector<std::vector<double>>& AA,
                        const std::vector<std::vector<double>>& AD,
                        const std::vector<std::vector<double>>& DA,
                        const std::vector<std::vector<double>>& DD, std::vector<double>& P1,
                        std::vector<double>& P2, std::vector<double>& line_max,
                        std::vector<std::vector<long>>& line_gen_max,
                        std::vector<double>& line_min,
                        std::vector<std::vector<long>>& line_gen_min);
    void OutputSupGen(long precision, long width);
    // The same; with env_columns false (a model that predicts no
    // per-environment values, such as one without environment-specific
    // effects) the tables get the general column alone whatever the number
    // of environments.
    void OutputSupGen(long precision, long width, bool env_columns);
    void OutputQTLGen(long code, std::ostream& os, long width);

    // ------------------------------------------------ result file

    void output_1D_F_val(long t, std::ostream& os, long precision) const;
    // Builds _all_peaks_1D_text.
    void Output1DPeaks(long precision);
    // The location columns of a QTL line: name, flanking markers, position
    // from the chromosome start and, with with_range, the support interval.
    void output_QTL_loc(long itvl, double pos, double left, double right,
                        std::ostream& os, long name_width, long number_width,
                        bool with_range) const;
    bool OutputFixEff(double est, double se, double p, std::ostream& os,
                      long precision, long number_width) const;
    // The QTL name of interval itvl ("chromosome-marker", both from 1).
    void OutputQTLName(std::ostream& os, long width, long itvl);
    void OutputStringPlusint(const std::string& text, long number, std::ostream& os,
                             long width);
    void OutF_ValForR(std::ostream& os, long precision) const;

    // ------------------------------------------------ fields
    // (per trait: the outer index is the trait; per QTL: further index over
    // the trait's putative QTL in the order of _QTL_itvl)

    data* _data;            // the population; not owned
    mk_slct* _mk_slct;      // the selector; owned
    long _trait_num;
    long _env_num;
    std::vector<long> _obs_num;             // per trait the number of observations
    std::vector<std::vector<double>> _Y;    // per trait the observations, standardised
    std::vector<TraitScale> _Y_unit;        // per trait the mean and SD they were standardised with
    std::vector<Matrix> _X;                 // per trait the design of the population mean
    std::vector<Matrix> _U;                 // per trait the environment design (several environments)
    std::vector<std::vector<Matrix>> _QTL_mat;  // per trait, per putative QTL its design block
    long _permu_times;                      // permutations given to implement (0 or less: none)
    std::vector<std::vector<double>> _max_F_1D;  // per trait, per permutation the largest scan F
    std::vector<std::vector<double>> _max_F_2D;  // the same for the two-dimensional scan
    std::vector<long> _candi_itvl;          // the intervals to scan
    std::vector<std::vector<double>> _F_1D;      // per trait the F of every scan point
    std::vector<std::vector<double>> _P_1D;      // per trait the P of every scan point (no permutation)
    std::vector<std::vector<long>> _itvl_1D;     // per trait the interval of every scan point
    std::vector<std::vector<double>> _dst_1D;    // per trait the cM of every point from its left marker
    std::vector<double> _df1_1D, _df2_1D;        // per trait the degrees of freedom of the scan F test
    std::vector<double> _crt_P_1D, _crt_F_1D;    // per trait the critical P and F values
    std::vector<std::vector<std::vector<long>>> _itvl_pair_2D;  // per trait [0], [1]: pairs to scan
    std::vector<Matrix> _F_2D;                   // per trait the F grid of the two-dimensional scan
    std::vector<std::vector<double>> _P_2D;      // per trait the P of every scanned cell
    std::vector<std::vector<std::vector<long>>> _itvl_2D;    // per trait [0] rows, [1] columns: intervals
    std::vector<std::vector<std::vector<double>>> _dst_2D;   // per trait [0], [1]: distances
    std::vector<double> _df1_2D, _df2_2D, _crt_P_2D, _crt_F_2D;
    std::vector<long> _QTL_num;                  // per trait the number of putative QTL
    std::vector<std::vector<long>> _all_peak_idx, _all_peak_itvl;  // per trait every unthresholded peak
    std::vector<std::vector<double>> _all_peak_dst;
    std::vector<std::vector<long>> _QTL_idx, _QTL_itvl;  // per trait, per QTL: scan-point index, interval
    std::vector<std::vector<double>> _QTL_dst;           // per trait, per QTL: cM from the left marker
    std::vector<Matrix> _QTL_CI;            // per trait [0] left, [1] right support bound (cM from chromosome start)
    std::vector<std::string> _all_peaks_1D_text;
    std::vector<std::vector<std::string>> _QTL_eff_lines;  // per trait the QTL effect table, header first
    std::vector<long> _epi_num;                  // per trait the number of epistatic pairs
    std::vector<std::vector<std::vector<long>>> _all_epi_idx, _all_epi_itvl;  // per trait [0], [1]
    std::vector<std::vector<std::vector<double>>> _all_epi_dst;
    std::vector<std::vector<std::vector<long>>> _epi_idx, _epi_itvl;          // per trait [0], [1]
    std::vector<std::vector<std::vector<double>>> _epi_dst;                   // per trait [0], [1]
    std::vector<std::vector<std::vector<double>>> _epi_CI;                    // per trait [0..3]
    std::vector<std::string> _all_peaks_2D_text;
    std::vector<std::vector<std::string>> _epi_eff_lines;  // per trait the epistasis table, header first
    std::vector<double> _miu;                    // per trait the population mean
    std::vector<double> _VG_VP, _VGE_VP, _VE_VP;
    std::vector<double> _Ve_VP;
    std::vector<std::string> _var_comp_text;
    std::vector<double> _VA_VP, _VAE_VP, _VD_VP, _VDE_VP, _VI_VP, _VIE_VP, _VA_AA_VP, _VAE_AAE_VP;

    // Effect store: per kind the estimates, P values and heritabilities
    // ([t][QTL or pair]), the environment effects and their P values
    // ([t][QTL or pair][environment]) and the interaction heritabilities
    // ([t], a flat list: per QTL or pair the whole block, then each
    // environment column).
    std::vector<std::vector<double>> _a, _a_P, _a_h2;
    std::vector<std::vector<std::vector<double>>> _ae, _ae_P;
    std::vector<std::vector<double>> _ae_h2;
    std::vector<std::vector<double>> _d, _d_P, _d_h2;
    std::vector<std::vector<std::vector<double>>> _de, _de_P;
    std::vector<std::vector<double>> _de_h2;
    std::vector<std::string> _QTL_h2_text;
    std::vector<std::vector<double>> _aa, _aa_P, _aa_h2;
    std::vector<std::vector<std::vector<double>>> _aae, _aae_P;
    std::vector<std::vector<double>> _aae_h2;
    std::vector<std::vector<double>> _ad, _ad_P, _ad_h2;
    std::vector<std::vector<std::vector<double>>> _ade, _ade_P;
    std::vector<std::vector<double>> _ade_h2;
    std::vector<std::vector<double>> _da, _da_P, _da_h2;
    std::vector<std::vector<std::vector<double>>> _dae, _dae_P;
    std::vector<std::vector<double>> _dae_h2;
    std::vector<std::vector<double>> _dd, _dd_P, _dd_h2;
    std::vector<std::vector<std::vector<double>>> _dde, _dde_P;
    std::vector<std::vector<double>> _dde_h2;
    std::vector<std::string> _epi_h2_text;

    std::vector<std::vector<long>> _sup_QTL_itvl;          // per trait the loci of the genotype table
    std::vector<std::vector<long>> _gen_P1, _gen_P2, _gen_F1;  // per trait one code per locus
    std::vector<std::vector<std::vector<long>>> _epi_loci;  // per trait [0], [1]: locus indexes of pairs
    std::vector<double> _sup_line_val_max;
    std::vector<std::vector<long>> _sup_line_gen_max;
    std::vector<double> _sup_line_val_min;
    std::vector<std::vector<long>> _sup_line_gen_min;
    std::vector<double> _sup_hybrid_val_max;
    std::vector<std::vector<long>> _sup_hybrid_gen_max;
    std::vector<double> _sup_hybrid_val_min;
    std::vector<std::vector<long>> _sup_hybrid_gen_min;
    // Per environment ([e][t], and [e][t][locus] for the codes).
    std::vector<std::vector<double>> _sup_line_val_max_env;
    std::vector<std::vector<std::vector<long>>> _sup_line_gen_max_env;
    std::vector<std::vector<double>> _sup_line_val_min_env;
    std::vector<std::vector<std::vector<long>>> _sup_line_gen_min_env;
    std::vector<std::vector<double>> _sup_hybrid_val_max_env;
    std::vector<std::vector<std::vector<long>>> _sup_hybrid_gen_max_env;
    std::vector<std::vector<double>> _sup_hybrid_val_min_env;
    std::vector<std::vector<std::vector<long>>> _sup_hybrid_gen_min_env;
    std::vector<double> _P1_val, _P2_val, _F1_val;
    std::vector<std::vector<double>> _P1_val_env, _P2_val_env, _F1_val_env;  // [e][t]
    std::vector<std::string> _sup_gen_text;
    // The genotype coefficients of the job's positions, computed once for
    // the traits observed on the same records (xA, and xD of the dominance
    // models, take their columns from it).
    mutable GenoCoeff _coeff;

private:
    struct ScanState;
    // Adds the points of interval itvl to the state's batch (testing the
    // batch first when the interval needs another background).
    void scan_itvl(long t, long itvl, const std::vector<std::vector<long>>& lists,
                   ScanState& state);
    void test_points(long t, ScanState& state);
    // Refuses a walk speed or a map that cannot give a scan; returns the
    // approximate number of scan points per trait.
    double check_scan_size() const;
};
