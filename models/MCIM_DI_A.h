// The model with dominance and additive-by-additive epistasis: maps QTL with
// an additive (A) and a dominance (D) effect together with additive-by-
// additive (AA) epistasis between pairs of loci, in populations with
// heterozygotes (F2, immortalised F2, crosses between recombinant inbred
// lines) observed in one environment.  A scan point is tested with the
// dominance model's columns [xA, xD], a point pair with the epistasis
// model's product xAi*xAj, and the search is that of MCIM_I; this class
// fits QTL and pairs together (all effects fixed), splits the variance,
// writes the heterosis of the QTL and the result file with its epistasis
// blocks, and predicts superior lines and hybrids over QTL and pair loci.
//
// MCIM_DI_A joins MCIM_D and MCIM_I over the one shared MCIM part, which
// holds the population (not owned), the selector (owned; mk_slct_DI_A with
// the two-dimensional scan, mk_slct_D without) and every result; it has no
// fields of its own.  It is the base of the model with all four epistasis
// kinds, MCIM_DI_B, which keeps its writer, variance text and prediction.
// It must be given a population with dominance and one environment.  Not
// copyable; a model maps its population once.
#pragma once

#include <iosfwd>
#include <vector>

#include "mapping/MCIM_D.h"
#include "mapping/MCIM_I.h"

class MCIM_DI_A : public MCIM_D, public MCIM_I {
public:
    // Builds the shared MCIM part with the population and the selector
    // (which the model owns from now on), then the MCIM_D and MCIM_I parts.
    MCIM_DI_A(data* popu, mk_slct* slct);
    // The base-object form used by MCIM_DI_B, whose own constructor builds
    // the shared part.
    MCIM_DI_A();
    ~MCIM_DI_A() override;

    // Fits A and D of every QTL and AA of every pair of every trait and
    // builds the effect tables and the derived blocks.
    void full_mdl(long precision) override;
    // V(A)/V(P), V(D)/V(P), V(I)/V(P) (each on top of the ones before), then
    // V(A+AA)/V(P) afresh over the mean design.
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P), V(e)/V(P) and h^2(a), h^2(d), h^2(aa), each range on top of
    // those before.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The epistasis heritability block of MCIM_I, then the QTL block of
    // MCIM_D (h^2(a), h^2(d)).
    void OutputRC(long precision, long width) override;
    // MCIM_D's prediction; its loci are those of MCIM_I (QTL and pair loci).
    void SupGenPre() override;
    // The variance-components texts with the dominance share and, for a
    // trait with pairs, V(I)/V(P) and V(A+AA)/V(P).
    void OutputVarComp(long precision, long width) override;
    // The result file: the dominance model's blocks, then the epistasis
    // blocks of every trait with pairs.
    void output(std::ostream& os, long precision, long width, bool show_selection,
                bool show_scan) override;
};
