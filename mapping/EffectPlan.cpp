/*
 * Keeps one flag per effect kind and derives the counts and labels from them; the flags and both
 * label tables are indexed by Kind, so their order must follow the enum.
 */
#include "mapping/EffectPlan.h"

EffectPlan::EffectPlan()
{
    _has[A] = true;
}

EffectPlan::EffectPlan(std::initializer_list<Kind> kinds, bool env) : _env(env)
{
    if (kinds.size() == 0) throw "A full model needs at least one effect kind! EffectPlan";
    for (Kind k : kinds) _has[k] = true;
}

long EffectPlan::QTLKindNum() const
{
    return (_has[A] ? 1 : 0) + (_has[D] ? 1 : 0);
}

long EffectPlan::PairKindNum() const
{
    long n = 0;
    // Relies on AA to DD being consecutive in Kind.
    for (int k = AA; k <= DD; ++k) n += _has[k] ? 1 : 0;
    return n;
}

const char* EffectPlan::Label(Kind k)
{
    static const char* const labels[KindNum] = {"A", "D", "AA", "AD", "DA", "DD"};
    return labels[k];
}

const char* EffectPlan::LowLabel(Kind k)
{
    static const char* const labels[KindNum] = {"a", "d", "aa", "ad", "da", "dd"};
    return labels[k];
}
