// Crosses between recombinant inbred lines.
#include "population/data_RIX.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "foundation/MatFunc.h"
#include "foundation/StrFunc.h"
#include "population/data_text.h"

namespace {

using data_text::upper;

// Codes the crosses use for the heterozygote and the two dominant types.
constexpr char kF1 = 'H';
constexpr char kF1P1 = '4';
constexpr char kF1P2 = '5';

}  // namespace

data_RIX::data_RIX(long format, long popu_type, const std::vector<long>& cross)
    : data_IF2(format, popu_type, cross)
{
}

data_RIX::data_RIX() = default;

data_RIX::~data_RIX() = default;

void data_RIX::obs(long t, std::vector<double>& y)
{
    data::obs(t, y);
}

void data_RIX::RemoveMissObs()
{
    // Strains by name without regard to case (the reader may have upper-cased
    // either the strain names or the labels); the first of equal names wins.
    std::unordered_map<std::string, long> strain;
    for (long g = 0; g < static_cast<long>(_gen_name.size()); ++g)
        strain.emplace(upper(_gen_name[g]), g);
    auto find_strain = [&](const std::string& name) {
        const auto it = strain.find(upper(name));
        if (it == strain.end()) {
            std::ostringstream os;
            os << "No pre-defined strain name " << name << "!";
            throw os.str();
        }
        return it->second;
    };

    const std::size_t nrec = static_cast<std::size_t>(_obs_num);
    std::vector<std::string> mothers, fathers;
    std::vector<long> mother(nrec), father(nrec);
    mothers.reserve(nrec);
    fathers.reserve(nrec);
    std::vector<std::string> parts;
    for (std::size_t r = 0; r < nrec; ++r) {
        parts.clear();
        if (StrFunc::split_string(_obs_gen[r], parts, "xX-") != 2) {
            std::ostringstream os;
            os << _obs_gen[r] << " is an invalid name of RIX strain!";
            throw os.str();
        }
        mother[r] = find_strain(parts[0]);
        mothers.push_back(parts[0]);
        father[r] = find_strain(parts[1]);
        fathers.push_back(parts[1]);
    }

    std::vector<char> codon = _mk_codon;
    if (codon.size() < 5)
        codon.resize(5, '\0');
    // A strain code equal to one of the crosses' codes would make a
    // heterozygous cross read as a homozygote.
    for (int k = 0; k < 2; ++k) {
        const char c = codon[k];
        if (c == kF1 || c == kF1P1 || c == kF1P2) {
            std::ostringstream os;
            os << "The " << data::_mk_type[k] << " code '" << c
               << "' of the RIX strains in data file is one of the codes 'H', '4' and '5' that"
                  " their crosses take for F1, F1P1 and F1P2; please choose other codes!";
            throw os.str();
        }
    }
    codon[2] = kF1;
    codon[3] = kF1P1;
    codon[4] = kF1P2;
    const char P1 = codon[0];
    const char P2 = codon[1];
    auto cross_code = [&](char m, char f) {
        if (m == f)
            return m;
        if ((m == P1 && f == P2) || (m == P2 && f == P1))
            return kF1;
        if ((m == P1 && f == kF1) || (m == kF1 && f == P1))
            return kF1P1;
        if ((m == kF1 && f == P2) || (m == P2 && f == kF1))
            return kF1P2;
        return '.';
    };

    std::vector<std::vector<std::vector<char>>> cross_gen(static_cast<std::size_t>(_LG_num));
    for (long lg = 0; lg < _LG_num; ++lg) {
        const std::size_t nmk = static_cast<std::size_t>(_mk_num[lg]);
        std::vector<std::vector<char>>& rows = cross_gen[lg];
        rows.assign(nrec, std::vector<char>(nmk));
        for (std::size_t r = 0; r < nrec; ++r) {
            const std::vector<char>& m = _mk_gen[lg][mother[r]];
            const std::vector<char>& f = _mk_gen[lg][father[r]];
            for (std::size_t i = 0; i < nmk; ++i)
                rows[r][i] = cross_code(m[i], f[i]);
        }
    }

    // Everything checked: the strains become the parents, the crosses the
    // genotypes, and record r genotype r.
    _obs_mother = std::move(mothers);
    _obs_father = std::move(fathers);
    _mk_codon = std::move(codon);
    _parent_mk_gen = std::move(_mk_gen);
    _parent_name = std::move(_gen_name);
    _parent_num = _gen_num;
    _mk_gen = std::move(cross_gen);
    _gen_name = _obs_gen;
    _gen_num = _obs_num;

    _gen_idx.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    _miss_obs.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
    for (long r = 0; r < _obs_num; ++r) {
        for (long t = 0; t < _trait_num; ++t) {
            if (_trait_data[t][r] == ".")
                _miss_obs[t].push_back(r);
            else
                _gen_idx[t].push_back(r);
        }
    }
    reset_prob_cache();
}

std::shared_ptr<const data::PermuLists> data_RIX::permu_seqs(long t, long n)
{
    // Without formed crosses (a file format whose reader does not form them)
    // there are no father groups to keep together.
    if (static_cast<long>(_obs_father.size()) != _obs_num) return data::permu_seqs(t, n);
    // Fathers of the observations of trait t, in record order.
    const std::vector<long>& miss = _miss_obs[t];
    std::vector<const std::string*> F;
    F.reserve(static_cast<std::size_t>(_obs_num));
    std::size_t m = 0;
    for (long r = 0; r < _obs_num; ++r) {
        if (m < miss.size() && miss[m] == r) {
            ++m;
            continue;
        }
        F.push_back(&_obs_father[r]);
    }

    // One level per father strain (names compared without regard to case),
    // the levels in ascending byte order of the name as first written.
    std::unordered_map<std::string, std::string> first_spelling;
    for (const std::string* f : F)
        first_spelling.emplace(upper(*f), *f);
    std::vector<std::string> levels;
    levels.reserve(first_spelling.size());
    for (const auto& kv : first_spelling)
        levels.push_back(kv.second);
    std::sort(levels.begin(), levels.end());
    std::unordered_map<std::string, long> level_of;
    for (long l = 0; l < static_cast<long>(levels.size()); ++l)
        level_of.emplace(upper(levels[l]), l);

    std::vector<std::vector<long>> group(levels.size());
    for (long k = 0; k < static_cast<long>(F.size()); ++k) {
        const auto it = level_of.find(upper(*F[k]));
        if (it == level_of.end())
            throw "Can not find Father! data_RIX::GenertPermuSeq";
        group[it->second].push_back(k);
    }

    std::vector<long> order(levels.size());
    for (long l = 0; l < static_cast<long>(order.size()); ++l)
        order[l] = l;
    std::vector<std::vector<long>> P;
    MatFunc::ShuffleVec(order, n, P);
    std::vector<std::vector<std::vector<long>>> W(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l)
        MatFunc::ShuffleVec(group[l], n, W[l]);

    auto seqs = std::make_shared<PermuLists>(P.size());
    for (std::size_t j = 0; j < P.size(); ++j) {
        std::vector<long>& s = (*seqs)[j];
        s.reserve(F.size());
        for (long l : P[j])
            s.insert(s.end(), W[l][j].begin(), W[l][j].end());
    }
    return seqs;
}
