// The full model with all epistasis kinds and environment interaction: maps
// QTL with fixed additive (A) and dominance (D) effects and epistatic pairs
// with the four fixed kinds AA, AD, DA and DD, together with the random
// interaction of every one of them with the environments (AE, DE, AAE, ADE,
// DAE, DDE, one per environment), in populations with heterozygotes
// measured in two or more environments when higher-order epistasis is
// mapped.  A point pair of the epistasis search is tested with the four
// epistasis columns crossed with every environment; the variance and
// heritability splits cover all kinds; the heterosis adds to the QTL parts
// the epistatic heterosis of every kept pair, Hr(qq) in general and Hr(qqe)
// per environment, with a table of it per pair.
//
// MCIM_DIE_B derives from MCIM_DIE_A (over the one shared MCIM part, which
// holds the population, the selector, owned, and every result) and has no
// fields of its own; it keeps MCIM_DIE_A's writer, variance text, scan
// design, QTL header and prediction.  The factory gives it mk_slct_DIE_B
// with the two-dimensional scan and mk_slct_DE without.  With data of one
// environment it maps as MCIM_DI_B does.  Not copyable; a model maps its
// population once.
#pragma once

#include <vector>

#include "models/MCIM_DIE_A.h"

class MCIM_DIE_B : public MCIM_DIE_A {
public:
    // Builds the shared MCIM part with the population and the selector
    // (owned from now on), then the MCIM_DIE_A part.
    MCIM_DIE_B(data* popu, mk_slct* slct);
    MCIM_DIE_B();
    ~MCIM_DIE_B() override;

    // Fits A, D of every QTL and AA, AD, DA, DD of every pair, each with its
    // environment block.
    void full_mdl(long precision) override;
    // V(A)/V(P), V(D)/V(P), V(I)/V(P) of all four pair kinds, then V(AE),
    // V(DE), V(IE) likewise; afresh V(A+AA)/V(P) and V(AE+AAE)/V(P) (A and
    // AA only).
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The heritabilities of the six fixed kinds, then of the six environment
    // kinds (the whole block, then each environment column).
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The QTL heritability block of MCIM_DE and the epistasis block with
    // h^2(aa) .. h^2(dd), then h^2(aae), h^2(aae1) .. for AAE, ADE, DAE, DDE.
    void OutputRC(long precision, long width) override;
    // CalcuFixHR, CalcuRandHR, then the general and per-environment sums
    // and totals of the QTL and the pairs.
    void CalcuHR(long t) override;
    // HMP(q), HBP(q) of the kept QTL and Hr(qq) of the kept pairs.
    void CalcuFixHR(long t) override;
    // HMP(qe), HBP(qe) of the kept QTL (those of MCIM_DE) and Hr(qqe) of the
    // kept pairs in every environment.
    void CalcuRandHR(long t) override;
    // The "_QTL_heterosis" and the "_epistasis_heterosis" texts.
    void OutputHR(long precision, long width) override;
    // Q := AA, AD, DA, DD of the two loci (as MCIM_DI_B's) crossed with every
    // environment column: column i*E + e is epistasis column i times the
    // indicator of environment e.  Q's storage is reused.
    void constr_epi_mat(long t, const std::vector<double>& xA_i,
                        const std::vector<double>& xD_i, const std::vector<double>& xA_j,
                        const std::vector<double>& xD_j, Matrix& Q) const override;
    // The epistasis header: AA, AD, DA, DD, then AAE1 .. AAEE, ADE1 ..,
    // DAE1 .., DDE1 .., each with "SE" and "P-Value".
    void O_EpiHeadLine(long t, long name_width, long number_width) override;
};
