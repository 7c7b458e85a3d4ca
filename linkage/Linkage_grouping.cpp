// Linkage groups and marker order of the map builder.
#include <algorithm>
#include <deque>
#include <iostream>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "linkage/Linkage.h"

namespace {

// Greater than every distance the builder produces (at most 120 cM).
constexpr double kFar = 1300.0;
// The exhaustive order visits n! orders of an n-marker group.
constexpr std::size_t kMaxExhaustive = 10;

}  // namespace

void Linkage::Grouping()
{
    auto linked = [this](long a, long b) {
        const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
        return _group_crit == 0 ? _linked[i][j] == 1 : _gen_dst[i][j] < _group_dst;
    };
    std::vector<long> pool(_mk_genotype.size());
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<long>(i);
    while (!pool.empty()) {
        const long seed = pool.front();
        std::vector<long> group = {seed}, rest;
        for (std::size_t k = 1; k < pool.size(); ++k)
            (linked(seed, pool[k]) ? group : rest).push_back(pool[k]);
        // One pass over the rest: a candidate linked to at least the joining
        // fraction of the group (as it has grown so far) joins it.
        for (std::size_t k = 0; k < rest.size();) {
            long hits = 0;
            for (long member : group) hits += linked(rest[k], member) ? 1 : 0;
            if (static_cast<double>(hits) / static_cast<double>(group.size()) >= _join_frac) {
                group.push_back(rest[k]);
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
        _LG.push_back(group);
        pool.swap(rest);
    }
}

Linkage::Groups Linkage::Ordering(const Groups& groups, const Matrix& dst) const
{
    Groups out;
    out.reserve(groups.size());
    for (const std::vector<long>& group : groups) {
        if (group.size() < 2) {   // an empty group included
            out.push_back(group);
            continue;
        }
        auto d = [&dst](long a, long b) {
            return dst[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
        };
        std::size_t p0 = 0, q0 = 1;
        double best = kFar;
        for (std::size_t p = 0; p < group.size(); ++p)
            for (std::size_t q = p + 1; q < group.size(); ++q)
                if (d(group[p], group[q]) < best) {
                    best = d(group[p], group[q]);
                    p0 = p;
                    q0 = q;
                }
        std::deque<long> order = {group[p0], group[q0]};
        long left = group[p0], right = group[q0];
        std::vector<long> unplaced;
        for (std::size_t k = 0; k < group.size(); ++k)
            if (k != p0 && k != q0) unplaced.push_back(group[k]);

        // Places the unplaced marker nearest to the end: in front when it is
        // nearer the left end than the right one, else at the back.
        auto place_nearest = [&](long end) {
            std::size_t at = 0;
            double near = kFar;
            for (std::size_t k = 0; k < unplaced.size(); ++k)
                if (d(end, unplaced[k]) < near) {
                    near = d(end, unplaced[k]);
                    at = k;
                }
            const long x = unplaced[at];
            unplaced.erase(unplaced.begin() + static_cast<std::ptrdiff_t>(at));
            if (d(right, x) > d(left, x)) {
                order.push_front(x);
                left = x;
            } else {
                order.push_back(x);
                right = x;
            }
        };
        while (!unplaced.empty()) {
            place_nearest(left);
            if (!unplaced.empty()) place_nearest(right);
        }
        out.emplace_back(order.begin(), order.end());
    }
    return out;
}

Linkage::Groups Linkage::Order(const Groups& groups, const Matrix& dst) const
{
    Groups out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<long>& group = groups[g];
        if (group.size() > kMaxExhaustive) {
            std::ostringstream os;
            os << "Linkage group " << (g + 1) << " holds " << group.size()
               << " markers; the exhaustive marker order takes at most " << kMaxExhaustive << "!";
            throw os.str();
        }
        auto length = [&dst](const std::vector<long>& o) {
            double s = 0.0;
            for (std::size_t k = 1; k < o.size(); ++k)
                s += dst[static_cast<std::size_t>(o[k - 1])][static_cast<std::size_t>(o[k])];
            return s;
        };
        std::vector<long> best = group, cur = group;
        double best_len = length(best);
        while (std::next_permutation(cur.begin(), cur.end())) {
            const double len = length(cur);
            if (len < best_len) {
                best_len = len;
                best = cur;
            }
        }
        out.push_back(best);
    }
    return out;
}

void Linkage::Grouperase()
{
    for (std::size_t g = 0; g < _LG_ord.size();) {
        const std::size_t size = _LG_ord[g].size();
        // A map group needs two markers: a lone marker is dropped even where
        // the critical marker number admits it, and then said so.
        if (size < static_cast<std::size_t>(g_LG_CrtMkNum) || size < 2) {
            if (size == 1 && g_LG_CrtMkNum < 2)
                std::cout << "The marker \"" << RowName(_LG_ord[g][0])
                          << "\" forms a linkage group of its own and is left out of the map.\n"
                          << std::endl;
            _mk_num -= static_cast<long>(size);
            _LG_ord.erase(_LG_ord.begin() + static_cast<std::ptrdiff_t>(g));
        } else {
            ++g;
        }
    }
}
