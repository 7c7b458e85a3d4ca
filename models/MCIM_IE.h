// The epistasis model with environment interaction: maps QTL with a fixed
// additive effect (A) and random additive-by-environment effects (AE), and
// epistatic pairs of loci with a fixed additive-by-additive effect (AA) and
// random AA-by-environment effects (AAE), in populations without
// heterozygotes (doubled haploids, recombinant inbred lines, backcrosses,
// general crossing histories) measured in two or more environments.  The
// QTL search and the pair search are MCIM_I's (the one-dimensional scan
// tests MCIM_E's design, the pair search this class's pair design); the full
// model is fitted through the family's plan-driven engine with the plan
// {A, AA} and environment blocks; the result file is MCIM_I's with the
// environment columns, and the prediction is MCIM_E's (superior lines in
// general and per environment).  Without pairs it writes what MCIM_E
// writes; with data of one environment it maps as MCIM_I does.
//
// MCIM_IE joins MCIM_I and MCIM_E over the one shared MCIM part and has no
// fields of its own; it does not touch MCIM_I's own intermediate pair lists
// but reads the final QTL and pairs the search leaves in MCIM.  MCIM_E is a
// virtual base here (it has no data), so a model built on this class and on
// MCIM_DE holds one MCIM_E part.  It is the epistasis-and-environment half of
// the full models with environments, which reuse its pair design, pair
// header and DivAddEpiRandRC.  The factory gives it mk_slct_IE (with
// g_2D_scan) or mk_slct_E; like every model it owns its selector, which owns
// the population object.  Not copyable; a model maps its population once.
#pragma once

#include <vector>

#include "mapping/EffectPlan.h"
#include "mapping/MCIM_E.h"
#include "mapping/MCIM_I.h"

class MCIM_IE : public MCIM_I, public virtual MCIM_E {
public:
    // The complete model: the shared MCIM part with the population and the
    // selector (owned from now on), then the MCIM_I and MCIM_E parts.
    MCIM_IE(data* popu, mk_slct* slct);
    // The base-object form used by the models derived from this one.
    MCIM_IE();
    ~MCIM_IE() override;

    // ------------------------------------------------ virtual operations

    // Q := the product column xA_i * xA_j crossed with every environment
    // column (E columns; the one product column with one environment).  The
    // dominance columns are not used.  Q's storage is reused.
    void constr_epi_mat(long t, const std::vector<double>& xA_i, const std::vector<double>& xD_i,
                        const std::vector<double>& xA_j, const std::vector<double>& xD_j,
                        Matrix& Q) const override;
    // The full model of every trait: A of every QTL and AA of every pair
    // fixed, their AE and AAE blocks random; effect lines of QTL and pairs,
    // and after the last trait the heritability and variance texts.
    void full_mdl(long precision) override;
    // The QTL header of the plan: A, then AE1 .. AEE with several
    // environments, A alone with one.
    void O_QTLHeadLine(long t, long name_width, long number_width) override;
    // The header of trait t's epistasis table: the two loci, the AA triple,
    // then AAE1 .. AAEE, each with "SE" and "P-Value".
    void O_EpiHeadLine(long t, long name_width, long number_width) override;
    // V(A)/V(P), V(I)/V(P), (environment design added) V(AE)/V(P),
    // V(IE)/V(P); then afresh V(A+AA)/V(P) and V(AE+AAE)/V(P).
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P) .. V(e)/V(P), h^2(a), h^2(aa), and per QTL and pair the
    // heritability of its environment block and of each of its columns.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The "_QTL_heritability" texts (h^2(a), h^2(ae), h^2(ae1) ..) and the
    // "_epistasis_heritability" texts (h^2(aa), h^2(aae), h^2(aae1) ..).
    void OutputRC(long precision, long width) override;

    // ------------------------------------------------ variance shares

    // Pushes the environment blocks first_AE .. first_AE + count_AE - 1 and
    // then first_AAE .. first_AAE + count_AAE - 1 of blocks onto obj (they
    // stay) and sets share (also returned) to their gain in explained sum of
    // squares over den: the V(AE+AAE)/V(P) share.
    double DivAddEpiRandRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks,
                           long first_AE, long count_AE, long first_AAE, long count_AAE,
                           double& share);

protected:
    // The effect kinds of this model's full model.
    EffectPlan IE_plan() const;
};
