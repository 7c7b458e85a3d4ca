// MkHetF_Test: the pair-selection routines offered beside the test (the
// test's own road is SlctMdl_Mk_2).  Every ANOVA holds the mean and the
// environments as its first background, and every selection takes the
// marker level g_SL_mk as its entry and stay level, without the
// false-discovery rule.

#include "heterosis/MkHetF_Test.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/GlobVarb.h"
#include "mixed_model/Hend3_ST.h"

namespace {

constexpr long Forward = 0;

// The distinct markers of the pairs, ascending.
std::vector<long> distinct_markers(const MkHetF_Test::PairList& pairs)
{
    std::vector<long> mk;
    for (const auto& side : pairs) mk.insert(mk.end(), side.begin(), side.end());
    std::sort(mk.begin(), mk.end());
    mk.erase(std::unique(mk.begin(), mk.end()), mk.end());
    return mk;
}

// The start of every routine: the input checked, both outputs emptied, and
// the distinct markers of the pairs, ascending (none: nothing to select).
std::vector<long> start_selection(const MkHetF_Test::PairList& pairs,
                                  std::vector<long>& markers_out, MkHetF_Test::PairList& pairs_out)
{
    if (pairs.size() != 2 || pairs[0].size() != pairs[1].size())
        throw "A pair list must hold two lists of equal length! MkHetF_Test";
    markers_out.clear();
    pairs_out.assign(2, {});
    return distinct_markers(pairs);
}

// The entries of list at the chosen positions, ascending.
std::vector<long> picked_ascending(const std::vector<long>& list, const std::vector<long>& chosen)
{
    std::vector<long> out;
    for (long c : chosen) out.push_back(list[static_cast<std::size_t>(c)]);
    std::sort(out.begin(), out.end());
    return out;
}

// The chosen pairs, in input order.
MkHetF_Test::PairList picked_pairs(const MkHetF_Test::PairList& pairs,
                                   const std::vector<long>& chosen)
{
    MkHetF_Test::PairList out(2);
    for (std::size_t i = 0; i < pairs[0].size(); ++i)
        if (std::find(chosen.begin(), chosen.end(), static_cast<long>(i)) != chosen.end()) {
            out[0].push_back(pairs[0][i]);
            out[1].push_back(pairs[1][i]);
        }
    return out;
}

void append_columns(Matrix& to, const Matrix& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

void MkHetF_Test::SlctModel()
{
    if (static_cast<long>(_pair.size()) != _trait_num)
        throw "The model selection needs the selected pairs of Implement! MkHetF_Test::SlctModel";
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _mdl_mk.assign(T, {});
    _mdl_pair.assign(T, PairList(2));
    for (long t = 0; t < _trait_num; ++t) {
        SlctMk_Q2QQ(t, _pair[t], _mdl_mk[t], _mdl_pair[t]);
        const PairList pairs = _mdl_pair[t];
        SlctMk_A2DD(t, pairs, _mdl_mk[t], _mdl_pair[t]);
        // The markers come from SlctMk_A2DD, the pairs from SlctMk_Q2QQ.
        _mdl_pair[t] = pairs;
    }
}

void MkHetF_Test::SlctMk_Q2QQ(long t, const PairList& pairs, std::vector<long>& markers_out,
                              PairList& pairs_out) const
{
    const std::vector<long> mk = start_selection(pairs, markers_out, pairs_out);
    if (mk.empty()) return;

    std::vector<Matrix> cand(mk.size());
    for (std::size_t i = 0; i < mk.size(); ++i) MkCoeffMat_Q(t, mk[i], cand[i]);
    std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
    markers_out = picked_ascending(mk, anova->ModelSlct(cand, g_SL_mk, g_SL_mk, Forward, false));

    anova.reset(InitHend3(t, 0));
    Matrix block;
    for (long b : markers_out) {
        MkCoeffMat_Q(t, b, block);
        anova->PushBackX(block);
    }
    std::vector<Matrix> pair_cand(pairs[0].size());
    for (std::size_t i = 0; i < pairs[0].size(); ++i)
        MkCoeffMat_QQ(t, pairs[0][i], pairs[1][i], pair_cand[i]);
    pairs_out = picked_pairs(pairs, anova->ModelSlct(pair_cand, g_SL_mk, g_SL_mk, Forward, false));
}

void MkHetF_Test::SlctMk_A2DD(long t, const PairList& pairs, std::vector<long>& markers_out,
                              PairList& pairs_out) const
{
    const std::vector<long> mk = start_selection(pairs, markers_out, pairs_out);
    if (mk.empty()) return;
    const std::size_t np = pairs[0].size();

    // Four forward selections; each stage's background holds the blocks that
    // the stages before it retained.
    std::vector<Matrix> A(mk.size()), D(mk.size()), AA(np), DD(np);
    for (std::size_t i = 0; i < mk.size(); ++i) {
        MkCoeffMat_A(t, mk[i], A[i]);
        MkCoeffMat_D(t, mk[i], D[i]);
    }
    for (std::size_t i = 0; i < np; ++i) {
        MkCoeffMat_AA(t, pairs[0][i], pairs[1][i], AA[i]);
        MkCoeffMat_DD(t, pairs[0][i], pairs[1][i], DD[i]);
    }
    std::vector<const Matrix*> retained;
    auto stage = [&](const std::vector<Matrix>& cand) {
        std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
        for (const Matrix* m : retained) anova->PushBackX(*m);
        const std::vector<long> chosen = anova->ModelSlct(cand, g_SL_mk, g_SL_mk, Forward, false);
        for (long c : chosen) retained.push_back(&cand[static_cast<std::size_t>(c)]);
        return chosen;
    };
    stage(A);
    markers_out = picked_ascending(mk, stage(D));
    stage(AA);
    pairs_out = picked_pairs(pairs, stage(DD));
}

namespace {

// The pairs of every marker, in input order; mk ascending.
std::vector<std::vector<std::size_t>> pairs_of(const std::vector<long>& mk,
                                               const MkHetF_Test::PairList& pairs)
{
    std::vector<std::vector<std::size_t>> own(mk.size());
    for (std::size_t i = 0; i < pairs[0].size(); ++i)
        for (long m : {pairs[0][i], pairs[1][i]}) {
            const std::size_t x = static_cast<std::size_t>(
                std::lower_bound(mk.begin(), mk.end(), m) - mk.begin());
            if (own[x].empty() || own[x].back() != i) own[x].push_back(i);   // not twice for (m, m)
        }
    return own;
}

// A marker-by-marker walk of the step-wise routines: what has been taken,
// in the order taken.
struct StepWalk {
    const MkHetF_Test::PairList& pairs;
    const std::vector<std::vector<std::size_t>>& own;
    std::vector<long>& markers_out;
    MkHetF_Test::PairList& pairs_out;
    std::vector<char> pair_taken;

    // Takes marker m (index x) and its pairs not yet taken.
    void take(std::size_t x, long m)
    {
        markers_out.push_back(m);
        for (std::size_t i : own[x])
            if (!pair_taken[i]) {
                pair_taken[i] = 1;
                pairs_out[0].push_back(pairs[0][i]);
                pairs_out[1].push_back(pairs[1][i]);
            }
    }
    // The partial F test of block, which has the marker's own columns and
    // gets those that pair_cols appends for each of its pairs not yet taken,
    // on the prepared background; takes the marker when its P value is below
    // g_SL_mk.
    template <typename PairCols>
    void test(Hend3_ST& anova, Matrix& block, std::size_t x, long m, PairCols pair_cols)
    {
        for (std::size_t i : own[x])
            if (!pair_taken[i]) pair_cols(i, block);
        double F = 0.0;
        if (anova.F_Test(block, F, true) < g_SL_mk) take(x, m);
    }
};

}  // namespace

void MkHetF_Test::SlctMkMdl_StepWise_Q(long t, const PairList& pairs,
                                       std::vector<long>& markers_out, PairList& pairs_out) const
{
    const std::vector<long> mk = start_selection(pairs, markers_out, pairs_out);
    if (mk.empty()) return;
    const std::vector<std::vector<std::size_t>> own = pairs_of(mk, pairs);

    // The score of a marker: for each of its pairs the integer part of the
    // score plus the pair's -log10 P.  Scores are held as doubles, so a pair
    // whose P underflowed to 0 (an infinite -log10 P) gives its markers the
    // top score instead of an undefined integer.
    std::vector<double> score(mk.size(), 0.0);
    for (std::size_t x = 0; x < mk.size(); ++x)
        for (std::size_t i : own[x])
            score[x] = std::trunc(score[x] + _log_p_pair[t][pairs[0][i]][pairs[1][i]]);
    // Ascending score, ties by ascending marker index.
    std::vector<std::size_t> order(mk.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return score[a] < score[b]; });

    StepWalk walk{pairs, own, markers_out, pairs_out, std::vector<char>(pairs[0].size(), 0)};
    // The top marker is taken without a test, its pairs are not.
    markers_out.push_back(mk[order.back()]);
    Matrix block, col;
    auto pair_cols = [&](std::size_t i, Matrix& b) {
        MkCoeffMat_AA(t, pairs[0][i], pairs[1][i], col);
        append_columns(b, col);
        MkCoeffMat_DD(t, pairs[0][i], pairs[1][i], col);
        append_columns(b, col);
    };
    for (std::size_t r = order.size() - 1; r-- > 0;) {
        std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
        for (long b : markers_out) {
            MkCoeffMat_A(t, b, col);
            anova->PushBackX(col);
            MkCoeffMat_D(t, b, col);
            anova->PushBackX(col);
        }
        for (std::size_t i = 0; i < pairs_out[0].size(); ++i) {
            MkCoeffMat_AA(t, pairs_out[0][i], pairs_out[1][i], col);
            anova->PushBackX(col);
            MkCoeffMat_DD(t, pairs_out[0][i], pairs_out[1][i], col);
            anova->PushBackX(col);
        }
        anova->PrepareF_Test();
        MkCoeffMat_Q(t, mk[order[r]], block);
        walk.test(*anova, block, order[r], mk[order[r]], pair_cols);
    }
}

void MkHetF_Test::SlctMkMdl_StepWise_D(long t, const PairList& pairs,
                                       std::vector<long>& markers_out, PairList& pairs_out) const
{
    const std::vector<long> mk = start_selection(pairs, markers_out, pairs_out);
    if (mk.empty()) return;
    const std::size_t np = pairs[0].size();
    const std::vector<std::vector<std::size_t>> own = pairs_of(mk, pairs);

    // The additive and additive-by-additive blocks of everything stay in the
    // background; the dominance side is taken marker by marker, from the
    // last marker down to the first.
    std::vector<Matrix> A(mk.size()), AA(np);
    for (std::size_t x = 0; x < mk.size(); ++x) MkCoeffMat_A(t, mk[x], A[x]);
    for (std::size_t i = 0; i < np; ++i) MkCoeffMat_AA(t, pairs[0][i], pairs[1][i], AA[i]);
    StepWalk walk{pairs, own, markers_out, pairs_out, std::vector<char>(np, 0)};
    Matrix block, col;
    auto pair_cols = [&](std::size_t i, Matrix& b) {
        MkCoeffMat_DD(t, pairs[0][i], pairs[1][i], col);
        append_columns(b, col);
    };
    for (std::size_t x = mk.size(); x-- > 0;) {
        std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
        for (const Matrix& m : A) anova->PushBackX(m);
        for (const Matrix& m : AA) anova->PushBackX(m);
        for (long b : markers_out) {
            MkCoeffMat_D(t, b, col);
            anova->PushBackX(col);
        }
        for (std::size_t i = 0; i < pairs_out[0].size(); ++i) {
            MkCoeffMat_DD(t, pairs_out[0][i], pairs_out[1][i], col);
            anova->PushBackX(col);
        }
        anova->PrepareF_Test();
        MkCoeffMat_D(t, mk[x], block);
        walk.test(*anova, block, x, mk[x], pair_cols);
    }
}
