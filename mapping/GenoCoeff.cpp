/*
 * Serves genotype coefficient columns from three sources, tried in this order: the trait's
 * prefetched batch, the columns kept for its record group, and the population's walk. Get notes
 * which kinds a trait asks for, and Prefetch reads those notes to decide what to compute. The
 * public calls that touch the stores take the mutex, which is not recursive; reset and walk take
 * no lock and expect the caller to hold it.
 */
#include "mapping/GenoCoeff.h"

#include <cstring>

#include "population/data.h"

namespace {

std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

std::size_t GenoCoeff::KeyHash::operator()(const Key& k) const
{
    std::uint64_t h = static_cast<std::uint64_t>(k.kind) * 0x9e3779b97f4a7c15ULL;
    // Folds in every field that Key's equality compares, one after another, so equal keys hash
    // alike and swapping rL and rR normally changes the hash.
    for (std::uint64_t v : {static_cast<std::uint64_t>(k.group), static_cast<std::uint64_t>(k.lg),
                            static_cast<std::uint64_t>(k.mk), k.rL, k.rR})
        h = (h ^ v) * 0x100000001b3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
}

std::size_t GenoCoeff::PointKeyHash::operator()(const PointKey& k) const
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::uint64_t v : {static_cast<std::uint64_t>(k.lg), static_cast<std::uint64_t>(k.mk), k.rL,
                            k.rR})
        h = (h ^ v) * 0x100000001b3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
}

// Batches, asked kinds and kept columns all belong to one population and are dropped together. If
// traits 0 and 2 share their records and trait 1 does not, _group becomes 0, 1, 0 and _group_size
// 2, 1.
void GenoCoeff::reset(data* popu)
{
    _popu = popu;
    _batch.clear();
    _asked.clear();
    _cols.clear();
    _kept_values = 0;
    _group.clear();
    _group_size.clear();
    if (popu == nullptr) return;
    const long T = popu->trait_num();
    // Each trait joins the group of the first trait before it with the same
    // records.
    std::vector<long> first;   // per group its first trait
    for (long t = 0; t < T; ++t) {
        long g = -1;
        for (std::size_t k = 0; k < first.size() && g < 0; ++k)
            if (popu->SameRecords(first[k], t)) g = static_cast<long>(k);
        if (g < 0) {
            g = static_cast<long>(first.size());
            first.push_back(t);
            _group_size.push_back(0);
        }
        _group.push_back(g);
        ++_group_size[static_cast<std::size_t>(g)];
    }
}

bool GenoCoeff::KindsKnown(const data* popu, long t)
{
    std::lock_guard<std::mutex> lock(_m);
    // The notes in _asked describe the current population, so they say nothing about another one.
    if (popu != _popu) return false;
    const auto asked = _asked.find(t);
    return asked != _asked.end() && asked->second != 0;
}

long GenoCoeff::Group(long t) const
{
    return t >= 0 && t < static_cast<long>(_group.size()) ? _group[static_cast<std::size_t>(t)] : -1;
}

void GenoCoeff::walk(Kind kind, long t, long lg, long mk, double rL, double rR,
                     std::vector<double>& column)
{
    if (kind == Additive)
        _popu->xA(column, t, lg, mk, rL, rR);
    else
        _popu->xD(column, t, lg, mk, rL, rR);
}

void GenoCoeff::Get(data* popu, Kind kind, long t, long lg, long mk, double rL, double rR,
                    std::vector<double>& column)
{
    std::lock_guard<std::mutex> lock(_m);
    if (popu == nullptr) throw "The genotype coefficients have no population! GenoCoeff::Get";
    if (popu != _popu) reset(popu);
    // Additive sets bit 1 and Dominance bit 2, the masks that Prefetch tests.
    _asked[t] |= 1u << kind;
    const auto b = _batch.find(t);
    if (b != _batch.end() && b->second.has[kind]) {
        // A column of the batch is handed out once (moved, not copied); a
        // second request for it takes the road below.
        auto& at = b->second.at[kind];
        const auto it = at.find(PointKey{lg, mk, bits(rL), bits(rR)});
        if (it != at.end()) {
            // The swap leaves the caller's old buffer in the batch slot, so the index entry has to
            // go or a repeated request would return that buffer.
            column.swap(b->second.cols[kind][it->second]);
            at.erase(it);
            return;
        }
    }
    const long g = Group(t);
    // A trait outside the groups, or alone in its group, takes the walk.
    if (g < 0 || _group_size[static_cast<std::size_t>(g)] < 2) {
        walk(kind, t, lg, mk, rL, rR, column);
        return;
    }
    const Key key{static_cast<int>(kind), g, lg, mk, bits(rL), bits(rR)};
    const auto it = _cols.find(key);
    if (it != _cols.end()) {
        column = it->second;
        return;
    }
    walk(kind, t, lg, mk, rL, rR, column);
    // The budget counts doubles, 16777216 of them at 8 bytes each. A column that does not fit is
    // still returned, just not kept.
    if (_kept_values + column.size() <= BudgetValues) {
        _cols.emplace(key, column);
        _kept_values += column.size();
    }
}

void GenoCoeff::Prefetch(data* popu, long t, const std::vector<data::ScanPoint>& points)
{
    std::lock_guard<std::mutex> lock(_m);
    if (popu == nullptr)
        throw "The genotype coefficients have no population! GenoCoeff::Prefetch";
    if (popu != _popu) reset(popu);
    Batch& b = _batch[t];
    // Emptied before the new columns are made, because the old indices point into the previous
    // batch.
    b.at[Additive].clear();
    b.at[Dominance].clear();
    const auto asked = _asked.find(t);
    const unsigned kinds = asked == _asked.end() || asked->second == 0 ? 1u : asked->second;
    b.has[Additive] = (kinds & 1u) != 0;
    b.has[Dominance] = (kinds & 2u) != 0;
    const std::size_t P = points.size();
    auto key_of = [&](int kind, long g, const data::ScanPoint& pt) {
        return Key{kind, g, pt.lg, pt.mk, bits(pt.rL), bits(pt.rR)};
    };
    // A trait that shares its records with others takes the columns kept
    // for its group and has only the other points computed, whose columns
    // are then kept for the group as Get keeps them.
    const long g = Group(t);
    const bool shared = g >= 0 && _group_size[static_cast<std::size_t>(g)] >= 2;
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < P; ++i) {
        bool kept = shared;
        for (int kind : {Additive, Dominance})
            if (kept && b.has[kind]) kept = _cols.count(key_of(kind, g, points[i])) != 0;
        if (!kept) todo.push_back(i);
    }
    std::vector<data::ScanPoint> part;
    part.reserve(todo.size());
    for (std::size_t i : todo) part.push_back(points[i]);
    std::vector<std::vector<double>> computed[2];
    try {
        popu->PointCoeffs(t, part, b.has[Additive] ? &computed[Additive] : nullptr,
                          b.has[Dominance] ? &computed[Dominance] : nullptr);
    } catch (...) {
        // Removes the half-built batch so that later Get calls fall back to the kept columns or
        // the walk. The reference b is dead from here on.
        _batch.erase(t);
        throw;
    }
    for (int kind : {Additive, Dominance}) {
        b.cols[kind].clear();
        if (!b.has[kind]) continue;
        b.cols[kind].resize(P);
        std::size_t next = 0;
        for (std::size_t i = 0; i < P; ++i) {
            std::vector<double>& col = b.cols[kind][i];
            if (next < todo.size() && todo[next] == i) {
                col.swap(computed[kind][next++]);
                // emplace refuses a key already kept, so a repeated point or a kind computed again
                // is not counted twice against the budget.
                if (shared && _kept_values + col.size() <= BudgetValues &&
                    _cols.emplace(key_of(kind, g, points[i]), col).second)
                    _kept_values += col.size();
            } else {
                // The key is certain to be there: it was found above, and nothing leaves _cols
                // while the lock is held.
                col = _cols.at(key_of(kind, g, points[i]));
            }
            b.at[kind].emplace(
                PointKey{points[i].lg, points[i].mk, bits(points[i].rL), bits(points[i].rR)}, i);
        }
    }
}

void GenoCoeff::Forget(long t)
{
    std::lock_guard<std::mutex> lock(_m);
    _batch.erase(t);
}
