// The description of a mapping model's full model: which effect kinds it
// fits (the QTL kinds A and D, the pair kinds AA, AD, DA and DD) and whether
// every kind also has a random block of its interaction with the
// environments (AE, DE, AAE, ...).  The full-model engine of MCIM (FitTrait,
// QTLEffLines, EpiEffLines, PlanRC, PlanVarComp and the header and
// heritability writers) is driven by it, so that the models of the family
// differ only in the plan they pass.  A plain value, made by a model for the
// duration of a call and owned by it; it must hold at least one kind.
#pragma once

#include <initializer_list>

class EffectPlan {
public:
    // The kinds in the order of the design: A and D of every QTL, then AA,
    // AD, DA and DD of every pair.
    enum Kind { A = 0, D, AA, AD, DA, DD };
    static constexpr int KindNum = 6;

    // The additive model: A alone, no environment blocks.
    EffectPlan();
    // The kinds listed (in any order; the design keeps the order above),
    // with env the environment block of every one.  An empty list throws.
    explicit EffectPlan(std::initializer_list<Kind> kinds, bool env = false);

    bool Has(Kind k) const { return _has[k]; }
    bool Env() const { return _env; }
    // True for A and D, the kinds of a single QTL.
    static bool IsQTLKind(Kind k) { return k == A || k == D; }
    // Present kinds of single QTL (0 to 2) and of pairs (0 to 4).
    long QTLKindNum() const;
    long PairKindNum() const;
    bool HasPairs() const { return PairKindNum() > 0; }
    // "A", "D", "AA", "AD", "DA", "DD": the effect-table labels.
    static const char* Label(Kind k);
    // "a", "d", "aa", "ad", "da", "dd": the heritability labels h^2(a), ...
    static const char* LowLabel(Kind k);

private:
    bool _has[KindNum] = {false, false, false, false, false, false};
    bool _env = false;
};
