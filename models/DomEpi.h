// The parts that the four mapping models with dominance and epistasis
// (MCIM_DI_A, MCIM_DI_B and their environment forms MCIM_DIE_A, MCIM_DIE_B)
// have in common although they share no base beyond MCIM_D and MCIM_I: the
// order of their full model around the shared engine of MCIM, their
// variance-components text, their result-file writer and the heterosis of
// epistatic pairs.  A namespace of stateless free functions, owned by
// nobody; they work on the results kept in the model they are given, which
// must be a model with both a dominance part (MCIM_D) and an epistasis part
// (MCIM_I) that has mapped its traits.
#pragma once

#include <iosfwd>

#include "mapping/EffectPlan.h"

class MCIM;
class MCIM_D;
class data;

namespace DomEpi {

// The full model of every trait: the per-trait lists are sized, then for
// each trait the design of the plan is fitted, the virtual CalcuRC and
// DivVarComp split the variance, the QTL and pair header lines
// (O_QTLHeadLine, O_EpiHeadLine; virtual) and effect lines are written and
// the virtual CalcuHR gives the heterosis; after the last trait OutputRC,
// OutputVarComp, OutputHR and MCIM_D::OutputHeterosis build the texts.
// With pair_heterosis the pair lines get their kept flags and the pair
// heterosis lists are sized (the models with all four epistasis kinds).
// Throws when m has no epistasis part.
void FullModel(MCIM_D& m, const EffectPlan& plan, long precision, bool pair_heterosis);

// The "_variance_components" text of every trait: V(G)/V(P) [V(E)/V(P),
// V(GE)/V(P)] V(e)/V(P), then V(A)/V(P) [V(AE)/V(P)] V(D)/V(P) [V(DE)/V(P)]
// and for a trait with pairs V(I)/V(P) [V(IE)/V(P)] V(A+AA)/V(P)
// [V(AE+AAE)/V(P)]; the bracketed ones with two or more environments.
void VarCompText(MCIM_D& m, long precision, long width);

// The result file: that of the dominance model, with the "_plot_epistasis"
// block (g_2D_scan) and, for a trait with pairs, the two-dimensional peaks,
// the "_epistasis_effect" lines, the epistasis heritability block and, when
// the model filled them, the "_epistasis_heterosis" blocks.  Throws when m
// has no epistasis part.
void Write(MCIM_D& m, std::ostream& os, long precision, bool show_selection, bool show_scan);

// The whole-centimorgan distance between the loci (itvl1, pos1) and
// (itvl2, pos2) of one linkage group (intervals named by their left
// markers' serial numbers, positions in cM from the left marker): the
// marker distance and both positions truncated toward zero, never negative.
long PairDistance(const data& popu, long itvl1, double pos1, long itvl2, double pos2);

// c = 1 - 2r of pair k of trait t, with r the recombination fraction of the
// whole-cM distance between its loci (at most 0.5) under the map function
// in force, and r = 0.5 (c = 0) for loci on different linkage groups.
double PairC(const MCIM& m, long t, long k);

// Hr(qq) = (c/2 - 1) aa + (1 + c^2) dd / 4 of every pair of trait t into
// _Hr_qq[t], aa and dd counting as 0 when their P value exceeds g_SL_QTL;
// 0 for a pair whose line was not kept.
void PairFixHR(MCIM_D& m, long t);

// Hr(qqe) of every pair of trait t and every environment into _Hr_qqe[t],
// from the AAE and DDE predictions in the same way.
void PairRandHR(MCIM_D& m, long t);

// The heterosis sums and totals of trait t from the per-QTL and per-pair
// values: HMP and HBP of the QTL, Hr(qq) of the pairs, the totals (QTL plus
// pairs) and, with two or more environments, per environment the QTL and
// pair parts and the totals (general total plus both parts).
void TraitHR(MCIM_D& m, long t);

// The "_epistasis_heterosis" text of every trait: Hr(qq) (and Hr(qqe) for
// each environment with two or more) of every kept pair, "---" where both
// the AA and the DD (AAE and DDE) P values exceed g_SL_QTL.
void PairHRText(MCIM_D& m, long precision, long width);

}  // namespace DomEpi
