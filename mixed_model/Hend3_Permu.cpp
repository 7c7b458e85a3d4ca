/*
 * Replaces a trait by its residual on the background and by reordered copies of that residual,
 * ready for one multi-response F test. PermuY needs the response and the background in place, and
 * PrepareF_Test then discards both and pushes the residuals as the new responses. From there the
 * inherited F tests give the observed F first and one F per permutation after it.
 */
#include "mixed_model/Hend3_Permu.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

Hend3_Permu::Hend3_Permu() : _permu_num(0), _permuted(false) {}

Hend3_Permu::Hend3_Permu(long permutations) : _permu_num(permutations), _permuted(false)
{
    if (permutations < 0)
        throw "The number of permutations can not be negative! Hend3_Permu::Hend3_Permu";
}

Hend3_Permu::~Hend3_Permu() = default;

void Hend3_Permu::check_seqs(const std::vector<std::vector<long>>& seqs) const
{
    if (static_cast<long>(seqs.size()) != _permu_num) {
        std::ostringstream os;
        os << "There are " << seqs.size() << " permutation sequences for " << _permu_num
           << " permutations! Hend3_Permu::PermuY";
        throw os.str();
    }
    std::vector<char> seen(static_cast<std::size_t>(_n), 0);
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        const std::vector<long>& s = seqs[i];
        if (static_cast<long>(s.size()) != _n) {
            std::ostringstream os;
            os << "Permutation sequence " << i + 1 << " holds " << s.size()
               << " indexes, but there are " << _n << " observations! Hend3_Permu::PermuY";
            throw os.str();
        }
        // The marks are shared by all sequences and must be wiped before each one, or the second
        // would seem to repeat the indexes of the first.
        std::fill(seen.begin(), seen.end(), 0);
        for (long v : s) {
            if (v < 0 || v >= _n) {
                std::ostringstream os;
                os << "Permutation sequence " << i + 1 << " holds the index " << v
                   << ", outside 0 .. " << _n - 1 << "! Hend3_Permu::PermuY";
                throw os.str();
            }
            // _n indexes, all in range and none repeated, must cover 0 .. _n - 1 exactly once.
            if (seen[static_cast<std::size_t>(v)]) {
                std::ostringstream os;
                os << "Permutation sequence " << i + 1 << " holds the index " << v
                   << " twice, so it is no permutation! Hend3_Permu::PermuY";
                throw os.str();
            }
            seen[static_cast<std::size_t>(v)] = 1;
        }
    }
}

void Hend3_Permu::PermuY(const std::vector<std::vector<long>>& seqs)
{
    if (_Y_num == 0) throw "No response has been given! Hend3_Permu::PermuY";
    check_seqs(seqs);
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<double> y0(n);
    for (std::size_t j = 0; j < n; ++j) y0[j] = y_at(0, static_cast<long>(j));
    std::vector<double> r;
    EstResidue(y0.data(), r);

    _res.clear();
    _res.reserve(seqs.size() + 1);
    _res.push_back(r);
    for (const std::vector<long>& s : seqs) {
        std::vector<double> p(n);
        // The sequence 2 0 1 turns the residuals a b c into c a b.
        for (std::size_t j = 0; j < n; ++j) p[j] = r[static_cast<std::size_t>(s[j])];
        _res.push_back(std::move(p));
    }
}

void Hend3_Permu::PrepareF_Test(const std::vector<std::vector<long>>& seqs)
{
    if (_permuted)
        throw "A permutation test object can be prepared with sequences only once! "
              "Hend3_Permu::PrepareF_Test";
    PermuY(seqs);

    // Only now may the design and the trait go, because PermuY has just used both for the
    // residual.
    clear_design();
    clear_responses();
    for (std::size_t i = 0; i < _res.size(); ++i) {
        PushBackY(_res[i]);
        // Each residual response is held once, in the response store.
        std::vector<double>().swap(_res[i]);
    }
    std::vector<std::vector<double>>().swap(_res);
    // Stands in for the background fit, which would throw on an empty design. An empty model
    // explains nothing and has rank 0, so a tested block's numerator degrees of freedom are its
    // own rank.
    _SSM_rs.assign(static_cast<std::size_t>(_Y_num), 0.0);
    _rank_r = 0.0;
    // Set last, so sequences refused by check_seqs do not use up the one preparation.
    _permuted = true;
}
