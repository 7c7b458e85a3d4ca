// The heterosis-QTL model: maps QTL through their dominance effects alone,
// for data files that ask for heterosis-QTL mapping, whatever the population
// kind, the environments and the epistasis settings.  Every scan point is
// tested with its one dominance column, the full model fits one fixed
// dominance effect (D) per QTL (with several environments the environments
// are the one random block), and the report gives per QTL D with its standard
// error and P value and h^2(d), the variance shares, the heterosis the D
// effects imply and the superior lines and hybrids.  The search and the
// result file are the base models' (MCIM::Mapping, MCIM_D::output).
//
// The model has no additive effects: its additive lists hold 0 with P value
// 1 for every QTL, V(A)/V(P) is 0 and V(D)/V(P) is the genetic share V(G)/V(P)
// (all QTL columns are dominance columns); there are no QTL-by-environment
// effects, so V(AE)/V(P), V(DE)/V(P) and V(GE)/V(P) are 0 and the heterosis
// of every environment is the general one.  HMP(q) = d/2 and HBP(q) = d/2.
//
// HetQTL derives from MCIM_D over the one virtual MCIM part and has no fields
// of its own.  The factory gives it the selector HetMkSlct; the model owns
// the selector, which owns the population object.  It must be given a
// population that gives dominance codes.  Not copyable; a model maps its
// population once.
#pragma once

#include <vector>

#include "mapping/EffectPlan.h"
#include "mapping/MCIM_D.h"

class HetQTL : public MCIM_D {
public:
    // The complete model: the shared MCIM part with the population and the
    // selector (owned from now on), then the MCIM_D part.
    HetQTL(data* popu, mk_slct* slct);
    // No population and no selector; nothing calls it.
    HetQTL();
    ~HetQTL() override;

    // ------------------------------------------------ virtual operations

    // Q := the one dominance column of the point.  Q's storage is reused.
    void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const override;
    // The full model of every trait with the D column of every QTL; effect
    // lines, kept flags, shares, heterosis, and after the last trait the
    // heritability, variance and heterosis texts.
    void full_mdl(long precision) override;
    // V(G)/V(P) .. V(e)/V(P) and h^2(d) of every QTL of trait t.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The "_QTL_heritability" texts with the one column h^2(d).
    void OutputRC(long precision, long width) override;
    // The dominance model's prediction (parents, superior lines, F1,
    // superior hybrids); with several environments its tables hold the
    // general column alone, the model having no environment-specific
    // effects to predict the environments apart.
    void SupGenPre() override;
    // The header of trait t's effect table: "QTL", "interval", "position",
    // "range", then "D", "SE", "P-Value", each 12 wide (the number width is
    // not used).
    void O_QTLHeadLine(long t, long name_width, long number_width) override;

protected:
    // The effect kinds of this model's full model: D alone.
    static EffectPlan Het_plan();
};
