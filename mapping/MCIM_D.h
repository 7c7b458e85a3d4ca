// The dominance model: maps QTL with an additive and a dominance effect in
// populations with heterozygotes (F2, immortalised F2, crosses between
// recombinant inbred lines).  Every scan point is tested with the additive
// and the dominance coefficient column together, every QTL is fitted with
// both columns in the mixed model, the explained variance is split into an
// additive and a dominance share, and the result file gets the heterosis
// statistics of the QTL (mid-parent and better-parent heterosis), the F1 and
// the superior hybrids.
//
// MCIM_D derives virtually from MCIM, which holds the population, the
// selector (owned) and all shared results; the combined models with
// dominance and the heterosis-QTL model join it over that one MCIM part and
// reuse the fields and operations declared here.  The factory gives it the
// dominance selector (mk_slct_D).  It works with one environment; its writers
// print environment columns only for the combined models that fill the
// per-environment fields.  Not copyable; a model maps its population once.
//
// Other documents of the project name the fields of this class differently.
// Beware that `_HMP` and `_HBP` there are the per-QTL lists, which are
// `_HMP_q` and `_HBP_q` here; the totals are `_HMP` and `_HBP` here.
//
//   here                          other name
//   _QTL_kept, _epi_kept          _QTL_flag, _epi_flag
//   _HMP_q, _HBP_q  [t][q]        _HMP, _HBP
//   _HMP_qe, _HBP_qe [t][q][e]    _HMP_e, _HBP_e
//   _Hr_qq, _Hr_qqe               _Hr_qq, _Hr_qqe
//   _QTL_HMP, _QTL_HBP [t]        _Hr_MP_g, _Hr_BP_g
//   _epi_Hr [t]                   _Hr_epi
//   _HMP, _HBP [t]                _Hr_MP, _Hr_BP
//   _QTL_HMP_env, _QTL_HBP_env    _Hr_MP_e, _Hr_BP_e
//   _epi_Hr_env                   _Hr_epi_e
//   _HMP_env, _HBP_env [t][e]     _Hr_MP_ttl_e, _Hr_BP_ttl_e
//   _het_text, _QTL_het_text,     _het_txt, _QTL_het_txt,
//   _epi_het_text                 _epi_het_txt
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "mapping/MCIM.h"

class MCIM_D : public virtual MCIM {
public:
    // The complete object: builds the shared MCIM part with the population
    // and the selector (which the model owns from now on).
    MCIM_D(data* popu, mk_slct* slct);
    // The base-object form used by the combined models, whose own
    // constructor builds the shared part.
    MCIM_D();
    ~MCIM_D() override;

    // ------------------------------------------------ virtual operations
    // (in this order; CalcuHR ... OutputHR are new here)

    // Q := the additive column, then the dominance column, at the point.
    void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const override;
    // The dominance coefficient of every observation of trait t for a QTL at
    // pos cM from the left marker of interval itvl.
    void xD(std::vector<double>& column, long t, long itvl, double pos) const override;
    // Fits every QTL of every trait with its additive and dominance column.
    void full_mdl(long precision) override;
    // V(A)/V(P), then V(D)/V(P) on top of the additive columns.
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P) ... and h^2(a), then h^2(d) on top of all additive columns.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The "_QTL_heritability" texts with the columns h^2(a) and h^2(d).
    void OutputRC(long precision, long width) override;
    // Empties the heterosis lists before the traits are fitted: the kept
    // flags, HMP(q), HBP(q) and HMP(qe), HBP(qe) per trait, the totals 0,
    // and the per-environment totals env_count zeros per trait.
    void InitHetStore(std::size_t env_count);
    // HMP(q) and HBP(q) of the QTL of trait t and the trait's totals.
    virtual void CalcuHR(long t);
    // HMP(q) and HBP(q) of every QTL of trait t (0 for a QTL without line).
    virtual void CalcuFixHR(long t);
    // The per-environment heterosis; nothing here (the combined models with
    // environments fill it).
    virtual void CalcuRandHR(long t);
    // The "_QTL_heterosis" texts.
    virtual void OutputHR(long precision, long width);
    // The superior-genotype prediction with the F1 and the superior hybrids.
    void SupGenPre() override;
    // The F1, parents, superior lines and superior hybrids of every trait
    // from the effect lists given (the general effects or those of one
    // environment), into the lists given.
    void PredictDomGen(const std::vector<std::vector<double>>& A,
                       const std::vector<std::vector<double>>& D,
                       const std::vector<std::vector<double>>& AA,
                       const std::vector<std::vector<double>>& AD,
                       const std::vector<std::vector<double>>& DA,
                       const std::vector<std::vector<double>>& DD, std::vector<double>& P1,
                       std::vector<double>& P2, std::vector<double>& line_max,
                       std::vector<std::vector<long>>& line_gen_max, std::vector<double>& line_min,
                       std::vector<std::vector<long>>& line_gen_min, std::vector<double>& F1,
                       std::vector<double>& hybrid_max,
                       std::vector<std::vector<long>>& hybrid_gen_max,
                       std::vector<double>& hybrid_min,
                       std::vector<std::vector<long>>& hybrid_gen_min);
    // The effect-table header with the additive and the dominance triple.
    void O_QTLHeadLine(long t, long name_width, long number_width) override;
    // The variance-components texts with V(D)/V(P) (and V(DE)/V(P)).
    void OutputVarComp(long precision, long width) override;
    // The result file: that of MCIM plus the heterosis blocks of each trait.
    void output(std::ostream& os, long precision, long width, bool show_selection,
                bool show_scan) override;

    // ------------------------------------------------ heterosis and hybrids

    // The "_heterosis" texts of every trait (also of a trait without QTL).
    void OutputHeterosis(long precision, long width);
    // values[t] := the genotypic value of the F1 codes of trait t.
    void CalcuF1GenVal(const std::vector<std::vector<long>>& codes,
                       const std::vector<std::vector<double>>& a,
                       const std::vector<std::vector<double>>& d,
                       const std::vector<std::vector<double>>& aa,
                       const std::vector<std::vector<double>>& ad,
                       const std::vector<std::vector<double>>& da,
                       const std::vector<std::vector<double>>& dd,
                       const std::vector<std::vector<std::vector<long>>>& pairs,
                       std::vector<double>& values);
    // The superior hybrid of every trait, searched from the start codes (a
    // superior line) by ten passes that try the heterozygote at each locus;
    // maximise or minimise the value.
    void SupHybridPre(const std::vector<std::vector<long>>& start,
                      const std::vector<std::vector<double>>& a,
                      const std::vector<std::vector<double>>& d,
                      const std::vector<std::vector<double>>& aa,
                      const std::vector<std::vector<double>>& ad,
                      const std::vector<std::vector<double>>& da,
                      const std::vector<std::vector<double>>& dd,
                      const std::vector<std::vector<std::vector<long>>>& pairs,
                      std::vector<double>& values, std::vector<std::vector<long>>& codes,
                      bool maximise);
    // The decision at one locus of the hybrid search: old is the locus's
    // code before Qq was tried, v_old the value with it, best the value with
    // Qq (set back to v_old when the old code stays).  Returns the new code:
    // 2 when Qq is strictly better, the tie code 5 (from QQ), 4 (from qq) or
    // 6 (from QQ/qq) when Qq is as good, else the old code; a locus that is
    // Qq or tied keeps its code.
    long DetermQTLGenSH(long old, double v_old, double& best, bool maximise);

    // ------------------------------------------------ fields
    // (per trait: the outer index is the trait; per QTL: in the order of
    // _QTL_itvl; per environment: in the population's order.  The fields
    // marked (c) are filled only by the combined models.)

    std::vector<double> _QTL_HMP;                       // sum of HMP(q) over the QTL
    std::vector<double> _epi_Hr;                        // sum of Hr(qq) over the pairs (c)
    std::vector<double> _HMP;                           // total mid-parent heterosis
    std::vector<std::vector<double>> _QTL_HMP_env;      // [t][e] sum of HMP(qe) (c)
    std::vector<std::vector<double>> _epi_Hr_env;       // [t][e] sum of Hr(qqe) (c)
    std::vector<std::vector<double>> _HMP_env;          // [t][e] total mid-parent heterosis (c)
    std::vector<std::vector<double>> _HMP_q;            // [t][q] HMP(q)
    std::vector<std::vector<double>> _Hr_qq;            // [t][pair] Hr(qq) (c)
    std::vector<std::vector<std::vector<double>>> _HMP_qe;   // [t][q][e] HMP(qe) (c)
    std::vector<std::vector<std::vector<double>>> _Hr_qqe;   // [t][pair][e] Hr(qqe) (c)
    std::vector<double> _QTL_HBP;                       // sum of HBP(q) over the QTL
    std::vector<double> _HBP;                           // total better-parent heterosis
    std::vector<std::vector<double>> _QTL_HBP_env;      // [t][e] sum of HBP(qe) (c)
    std::vector<std::vector<double>> _HBP_env;          // [t][e] total better-parent heterosis (c)
    std::vector<std::vector<double>> _HBP_q;            // [t][q] HBP(q)
    std::vector<std::vector<std::vector<double>>> _HBP_qe;   // [t][q][e] HBP(qe) (c)
    std::vector<std::string> _het_text;                 // the "_heterosis" block
    std::vector<std::string> _QTL_het_text;             // the "_QTL_heterosis" block
    std::vector<std::string> _epi_het_text;             // the "_epistasis_heterosis" block (c)
    std::vector<std::vector<long>> _QTL_kept;           // [t][q] 1 when the QTL's line was kept
    std::vector<std::vector<long>> _epi_kept;           // [t][pair] 1 when the pair's line was kept (c)
};
