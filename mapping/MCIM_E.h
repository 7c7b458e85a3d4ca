// The environment-interaction model: maps additive QTL and their interaction
// with environments in populations without heterozygotes (doubled haploids,
// recombinant inbred lines, backcrosses, general crossing histories) measured
// in two or more environments.  Each scan point is tested with the additive
// column crossed with every environment column; each QTL is fitted with a
// fixed additive effect and a random block of additive-by-environment (AE)
// effects, one per environment; the report gives per QTL the additive effect
// and one AE effect per environment, the additive and AE variance shares and
// heritabilities, and superior lines for every environment (G+GE).
//
// MCIM_E derives virtually from MCIM, which holds the population, the
// selector (owned) and all results; it has no fields of its own.  The
// combined models with environments join it over the one MCIM part and use
// its helpers for random-effect blocks.  The factory gives it the
// environment selector (mk_slct_E).
//
// Environment columns: the AE effects, their P values, the AE heritabilities
// and the per-environment predictions have one entry per environment of the
// population, in the population's order (the order in which the data file
// first names them), whatever order or subset of environments a trait's own
// observations have (see the environment columns of MCIM).  An environment
// in which a trait has no observation gets effect 0, standard error 0, P
// value 1 and heritability 0 for that trait.  Not copyable; a model maps its
// population once.
//
// Other documents name the random-block helpers of the full-model engine
// after this class: DivRandRC, CalcuRandRC and OutputRandEff here are
// MCIM::DivBlockRC, MCIM::CalcuBlockRC and MCIM::OutputEnvEff.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "mapping/MCIM.h"

class MCIM_E : public virtual MCIM {
public:
    // The complete object: builds the shared MCIM part with the population
    // and the selector (which the model owns from now on).
    MCIM_E(data* popu, mk_slct* slct);
    // The base-object form used by the combined models.
    MCIM_E();
    ~MCIM_E() override;

    // ------------------------------------------------ virtual operations

    // Q := the additive column crossed with every environment column of the
    // trait (one column per environment the trait is observed in).
    void constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const override;
    // Fits every QTL with its additive column and its AE block.
    void full_mdl(long precision) override;
    // The effect-table header with the A triple and one AE triple per
    // environment.
    void O_QTLHeadLine(long t, long name_width, long number_width) override;
    // V(A)/V(P), then V(AE)/V(P) on top of the additive columns and the
    // environment design.
    void DivVarComp(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // V(G)/V(P), V(E)/V(P), V(GE)/V(P), V(e)/V(P), h^2(a) and the AE
    // heritabilities.
    void CalcuRC(long t, Matrix& Q, std::vector<Matrix>& Q_env) override;
    // The "_QTL_heritability" texts with h^2(a), h^2(ae) and h^2(ae1) ...
    void OutputRC(long precision, long width) override;
    // The general (G) and the per-environment (G+GE) prediction.
    void SupGenPre() override;

    // ------------------------------------------------ random-effect blocks
    // (the names the combined models with environments call; the work is
    // done by the environment-block helpers of the full-model engine)

    // Pushes blocks[first] ... blocks[first + count - 1] onto obj (they stay)
    // and sets share (also returned) to their gain in explained sum of
    // squares over den: MCIM::DivBlockRC.
    double DivRandRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks, long first,
                     long count, double& share);
    // Appends to h2, for every block of the range, the gain of the whole
    // block and then of each of its columns alone, all over den and against
    // the same base (a zero column, an environment the trait is not observed
    // in, gains 0); afterwards the blocks stay pushed: MCIM::CalcuBlockRC.
    void CalcuRandRC(long t, double den, Hend3_ST* obj, std::vector<Matrix>& blocks, long first,
                     long count, std::vector<double>& h2);
    // For every environment the prediction and its standard error in the
    // width and the P value with 6 decimals; true when some P value is below
    // g_SL_QTL: MCIM::OutputEnvEff.
    bool OutputRandEff(const std::vector<double>& est, const std::vector<double>& se,
                       const std::vector<double>& p, std::ostream& os, long precision,
                       long width) const;
    // Gives each of _de, _aae, _ade, _dae, _dde (and _ae) that is empty one
    // empty entry per trait, so that models without these effects are
    // predicted like the others.
    void InitRandEff();
    // Sets every environment effect whose P value exceeds g_SL_effect (or
    // that has no P value) to 0.
    void AdjRandEff();
    // out := F with the environment-k effect of R added to every entry (the
    // effects in environment k, G+GE); an entry without an environment-k
    // value keeps its fixed effect.
    void GetFixPlusRandEff(long k, const std::vector<std::vector<double>>& F,
                           const std::vector<std::vector<std::vector<double>>>& R,
                           std::vector<std::vector<double>>& out) const;
};
