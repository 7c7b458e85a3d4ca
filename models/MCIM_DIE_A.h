// The full model with environment interaction: maps QTL with fixed additive
// (A) and dominance (D) effects and epistatic pairs with a fixed additive-
// by-additive (AA) effect, together with their random interactions with the
// environments (AE, DE, AAE, one per environment), in populations with
// heterozygotes (F2, immortalised F2, crosses between recombinant inbred
// lines) measured in two or more environments, when higher-order epistasis
// is not mapped.  A scan point is tested with MCIM_DE's design (A and D
// crossed with the environments), a point pair with MCIM_IE's (AA crossed
// with the environments), the search is MCIM_I's; this class fits QTL and
// pairs together, splits the variance, writes the QTL heterosis of MCIM_DE
// in general and per environment and the result file with its epistasis
// blocks, and predicts superior lines and hybrids per environment.
//
// MCIM_DIE_A joins MCIM_DE and MCIM_IE over the one shared MCIM part, which
// holds the population (not owned), the selector (owned; mk_slct_DIE_A with
// the two-dimensional scan, mk_slct_DE without) and every result; the
// environment part MCIM_E, which has no data, is one shared part of both.
// It has no fields of its own and is the base of MCIM_DIE_B, which keeps its
// writer, variance text, scan design, QTL header and prediction.  With data
// of one environment it maps as MCIM_DI_A does.  Not copyable; a model maps
// its population once.
#pragma once

#include <iosfwd>
#include <vector>

#include "models/MCIM_DE.h"
#include "models/MCIM_IE.h"

class MCIM_DIE_A : public MCIM_DE, public MCIM_IE {
public:
    // Builds the shared MCIM part with the population and the selector
    // (owned from now on), then the MCIM_DE and MCIM_IE parts.
    MCIM_DIE_A(data* popu, mk_slct* slct);
    // The base-object form used by MCIM_DIE_B.
    MCIM_DIE_A();
    ~MCIM_DIE_A() override;

    // MCIM_DE's: A and D of the point crossed with every environment.
    void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const override;
    // Fits A, D of every QTL and AA of every pair with their environment
    // blocks for every trait and builds the effect tables and the derived
    // blocks.
    void full_mdl(long precision) override;
    // V(A)/V(P), V(D)/V(P), V(I)/V(P), then with the environment design
    // V(AE)/V(P), V(DE)/V(P), V(IE)/V(P), each on top of the ones before;
    // then afresh V(A+AA)/V(P) and V(AE+AAE)/V(P).
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P) .. V(e)/V(P), h^2(a), h^2(d), h^2(aa), then the AE, DE and
    // AAE heritabilities (the whole block, then each environment column).
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // MCIM_IE's heritability texts, then MCIM_DE's QTL block.
    void OutputRC(long precision, long width) override;
    // MCIM_DE's prediction over the QTL and pair loci.
    void SupGenPre() override;
    // MCIM_DE's header: A, D, AE1 .. AEE, DE1 .. DEE.
    void O_QTLHeadLine(long t, long name_width, long number_width) override;
    // The variance-components texts: the dominance and environment shares
    // and, for a trait with pairs, V(I)/V(P), V(IE)/V(P), V(A+AA)/V(P) and
    // V(AE+AAE)/V(P).
    void OutputVarComp(long precision, long width) override;
    // The result file: the dominance model's blocks, then the epistasis
    // blocks of every trait with pairs.
    void output(std::ostream& os, long precision, long width, bool show_selection,
                bool show_scan) override;
};
