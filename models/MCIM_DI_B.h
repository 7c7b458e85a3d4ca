// The model with dominance and all four kinds of epistasis: the model of
// MCIM_DI_A extended by the additive-by-dominance (AD), dominance-by-
// additive (DA) and dominance-by-dominance (DD) effects of every pair, for
// populations with heterozygotes observed in one environment when
// higher-order epistasis is mapped.  A point pair of the epistasis search is
// tested with the four columns AA, AD, DA, DD; the full model holds A and D
// of every QTL and the four kinds of every pair (all fixed); the variance
// and heritability splits cover all kinds, and every kept pair adds its
// epistatic heterosis Hr(qq) = (c/2 - 1) aa + (1 + c^2) dd / 4 (c = 1 - 2r,
// r the recombination fraction between its loci) to the trait's heterosis,
// with a table of it per pair.
//
// MCIM_DI_B derives from MCIM_DI_A (over the one shared MCIM part, which
// holds the population, the selector, owned, and every result); it has no
// fields of its own and keeps MCIM_DI_A's writer, variance text and
// prediction.  The factory gives it mk_slct_DI_B with the two-dimensional
// scan and mk_slct_D without.  It must be given a population with dominance
// and one environment.  Not copyable; a model maps its population once.
#pragma once

#include <vector>

#include "models/MCIM_DI_A.h"

class MCIM_DI_B : public MCIM_DI_A {
public:
    // Builds the shared MCIM part with the population and the selector
    // (owned from now on), then the MCIM_DI_A part.
    MCIM_DI_B(data* popu, mk_slct* slct);
    MCIM_DI_B();
    ~MCIM_DI_B() override;

    // Fits A, D of every QTL and AA, AD, DA, DD of every pair.
    void full_mdl(long precision) override;
    // V(A)/V(P), V(D)/V(P), V(I)/V(P) of all four pair kinds together, then
    // V(A+AA)/V(P) (A and AA only).
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // h^2(a), h^2(d), h^2(aa), h^2(ad), h^2(da), h^2(dd).
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The QTL heritability block (h^2(a), h^2(d)) and the epistasis block
    // with h^2(aa), h^2(ad), h^2(da), h^2(dd).
    void OutputRC(long precision, long width) override;
    // CalcuFixHR, then the sums: the QTL parts, the pairs' part and the
    // totals.
    void CalcuHR(long t) override;
    // HMP(q), HBP(q) of the kept QTL (those of MCIM_D) and Hr(qq) of the
    // kept pairs.
    void CalcuFixHR(long t) override;
    // The "_QTL_heterosis" and the "_epistasis_heterosis" texts.
    void OutputHR(long precision, long width) override;
    // Q := AA = xA_i*xA_j, AD = xA_i*xD_j, DA = xA_j*xD_i, DD = xD_i*xD_j
    // (element-wise); Q's storage is reused.
    void constr_epi_mat(long t, const std::vector<double>& xA_i,
                        const std::vector<double>& xD_i, const std::vector<double>& xA_j,
                        const std::vector<double>& xD_j, Matrix& Q) const override;
    // The epistasis header with the AA, AD, DA and DD triples.
    void O_EpiHeadLine(long t, long name_width, long number_width) override;
};
