// The dominance model with environment interaction: maps QTL with a fixed
// additive (A) and dominance (D) effect and random additive-by-environment
// (AE) and dominance-by-environment (DE) effects, one per environment, in
// populations with heterozygotes (F2, immortalised F2, crosses between
// recombinant inbred lines) measured in two or more environments.  Every scan
// point is tested with its additive and dominance columns crossed with every
// environment (2E columns); the full model is fitted through the family's
// plan-driven engine with the plan {A, D} and environment blocks; the report
// adds to the dominance model's blocks the AE and DE columns, their
// heritabilities and variance shares, the heterosis of every QTL in each
// environment and the superior lines and hybrids predicted for each
// environment (G+GE).  With data of one environment it maps exactly as the
// dominance model MCIM_D does.
//
// MCIM_DE joins MCIM_D and MCIM_E over the one shared MCIM part and has no
// fields of its own: all results live in MCIM and MCIM_D.  MCIM_E is a
// virtual base here (it has no data), so a model built on MCIM_DE and on the
// epistasis-and-environment model MCIM_IE holds one MCIM_E part, and the
// random-effect helpers of MCIM_E are reached without ambiguity.  It is the
// dominance-and-environment half of the full models with environments, which
// reuse its scan design, header line, heterosis and prediction.  The factory
// gives it the selector mk_slct_DE; like every model it owns its selector,
// which owns the population object.  Not copyable; a model maps its
// population once.
//
// Per-environment heterosis: HMP(qe) = de/2 is the mid-parent heterosis of
// the QTL's DE effect in environment e; HBP(qe) is the environment's part of
// the better-parent heterosis, so that HBP(q) + HBP(qe) is the better-parent
// heterosis of the QTL's effects in that environment, d/2 + de/2 - |a + ae|
// (the general part being d/2 - |a|).  An effect whose P value exceeds
// g_SL_QTL counts as 0, and a QTL whose effect line was dropped has 0 for
// all of them.
#pragma once

#include <iosfwd>
#include <vector>

#include "mapping/EffectPlan.h"
#include "mapping/MCIM_D.h"
#include "mapping/MCIM_E.h"

class MCIM_DE : public MCIM_D, public virtual MCIM_E {
public:
    // The complete model: the shared MCIM part with the population and the
    // selector (owned from now on), then the MCIM_D and MCIM_E parts.
    MCIM_DE(data* popu, mk_slct* slct);
    // The base-object form used by the models derived from this one, whose
    // own constructor builds the shared part.
    MCIM_DE();
    ~MCIM_DE() override;

    // ------------------------------------------------ virtual operations

    // Q := [a, d] crossed with every environment column: a*env1 .. a*envE,
    // then d*env1 .. d*envE (2E columns); [a, d] with one environment.  Q's
    // storage is reused.
    void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const override;
    // The full model of every trait: A and D of every QTL fixed, their AE
    // and DE blocks random; effect lines, kept flags, heterosis, and after
    // the last trait the heritability, variance and heterosis texts.
    void full_mdl(long precision) override;
    // V(A)/V(P), V(D)/V(P), then (environment design added) V(AE)/V(P) and
    // V(DE)/V(P), each on top of the groups before it.
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P) .. V(e)/V(P), h^2(a), h^2(d), and per QTL the heritability of
    // its AE and DE blocks and of each of their environment columns.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The "_QTL_heritability" texts: h^2(a), h^2(d), h^2(ae), h^2(ae1) ..,
    // h^2(de), h^2(de1) ..
    void OutputRC(long precision, long width) override;
    // The general heterosis of trait t (MCIM_D's), its per-environment parts
    // (CalcuRandHR) and the per-environment totals.
    void CalcuHR(long t) override;
    // HMP(qe) and HBP(qe) of every QTL of trait t in every environment.
    void CalcuRandHR(long t) override;
    // The superior lines and hybrids in general and, with several
    // environments, in each environment from the fixed plus the
    // environment-specific effects; then the genotype texts.
    void SupGenPre() override;
    // The header of trait t's effect table: the A and D triples, then AE1 ..
    // AEE and DE1 .. DEE, each with "SE" and "P-Value".
    void O_QTLHeadLine(long t, long name_width, long number_width) override;

protected:
    // The effect kinds of this model's full model.
    EffectPlan DE_plan() const;
};
