// Breeding of the simulated population: loci and recombination fractions,
// gametes, birth events, the generation loop, the intercross of recombinant
// inbred lines and the observation layout.  Every step is linear in
// genotypes x loci x generations: families are written straight into their
// places and a crossover switches the homologue copied from, instead of
// exchanging the tails of the two homologues.
#include <algorithm>
#include <sstream>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "simulation/cross_simu.h"

void cross_simu::init_cross()
{
    const long NC = _chs_n;
    _rec_frac.assign(static_cast<std::size_t>(NC), Vec());
    _is_QTL_locus.assign(static_cast<std::size_t>(NC), std::vector<char>());
    _QTL_locus.assign(static_cast<std::size_t>(_QTL_n), 0);
    const auto r = [this](double d) {
        return _breed_kosambi ? GenetFunc::kosambi(d) : GenetFunc::haldance(d);
    };
    long q = 0;
    for (long c = 0; c < NC; ++c) {
        Vec& frac = _rec_frac[c];
        std::vector<char>& is_qtl = _is_QTL_locus[c];
        is_qtl.push_back(0);   // locus 0: the first marker
        bool prev_qtl = false;
        for (long j = 1; j < _mk_n[c];) {
            double d;
            if (q < _QTL_n && _QTL_chs[q] == c + 1 && _QTL_mk_itvl[q] == j) {
                d = prev_qtl ? _QTL_dst[q] - _QTL_dst[q - 1] : _QTL_dst[q];
                _QTL_locus[q] = static_cast<long>(frac.size()) + 1;
                ++q;
                prev_qtl = true;
                is_qtl.push_back(1);
            } else {
                const double len = _itvl_dst[c][j - 1];
                d = prev_qtl ? len - _QTL_dst[q - 1] : len;
                prev_qtl = false;
                ++j;
                is_qtl.push_back(0);
            }
            frac.push_back(r(d));
        }
    }
    const auto genome = [&](Allele h0, Allele h1) {
        Genome g(static_cast<std::size_t>(NC));
        for (long c = 0; c < NC; ++c) {
            g[c][0].assign(_rec_frac[c].size() + 1, h0);
            g[c][1].assign(_rec_frac[c].size() + 1, h1);
        }
        return g;
    };
    _P1_genome = genome(0, 0);
    _P2_genome = genome(1, 1);
    _F1_genome = genome(0, 1);
}

void cross_simu::pick_one_chs(const std::array<Homologue, 2>& chs, long c, bool no_rec,
                              Homologue& out, Draws& draws) const
{
    const Vec& frac = _rec_frac[c];
    const std::size_t L = frac.size() + 1;
    std::vector<std::size_t>& sw = draws.switches;
    sw.clear();
    // The deviates come from the shared uniform generator on the stream
    // itself.  UniformDev(0, 1) would rebuild the generator's shuffle table
    // from the stream on every call, which doubles the share of deviates
    // below 1/32 (and below 0.01): crossovers in short intervals would come
    // about twice as often as their fractions say.
    if (!no_rec)
        for (std::size_t i = 0; i + 1 < L; ++i)
            if (StatFunc::ran1(draws.seed) < frac[i]) sw.push_back(i + 1);
    // A crossover between loci i and i+1 exchanges the homologues from i+1
    // on, so the gamete copies from one homologue up to each crossover and
    // from the other after it, starting with the homologue picked.
    std::size_t h = StatFunc::ran1(draws.seed) < 0.5 ? 0 : 1;
    out.resize(L);
    std::size_t from = 0;
    for (std::size_t to : sw) {
        std::copy(chs[h].begin() + from, chs[h].begin() + to, out.begin() + from);
        h ^= 1;
        from = to;
    }
    std::copy(chs[h].begin() + from, chs[h].end(), out.begin() + from);
}

void cross_simu::DoubleHaploid(const Genome& parent, Genome* out, long n, Draws& draws) const
{
    for (long k = 0; k < n; ++k) {
        Genome& g = out[k];
        g.resize(static_cast<std::size_t>(_chs_n));
        for (long c = 0; c < _chs_n; ++c) {
            pick_one_chs(parent[c], c, false, g[c][0], draws);
            g[c][1] = g[c][0];
        }
    }
}

void cross_simu::cross(const Genome& first, const Genome& second, Genome* out, long n,
                       Draws& draws) const
{
    for (long k = 0; k < n; ++k) {
        Genome& g = out[k];
        g.resize(static_cast<std::size_t>(_chs_n));
        for (long c = 0; c < _chs_n; ++c) {
            pick_one_chs(first[c], c, _no_rec_1st, g[c][0], draws);
            pick_one_chs(second[c], c, _no_rec_2nd, g[c][1], draws);
        }
    }
}

void cross_simu::GiveBirth(const Genome& first, const Genome& second, long code, Genome* out,
                           long n, Draws& draws) const
{
    if (code == -1)
        DoubleHaploid(first, out, n, draws);
    else
        cross(first, second, out, n, draws);
}

void cross_simu::gnrt_popu()
{
    _popu.clear();
    _rix_name.clear();
    const std::size_t G = _cross_code.size();
    if (G == 0) return;
    // No generation is larger than the product of the progeny numbers (an
    // intercross of lines makes at most its partners per line times the
    // lines); with the loci it bounds the memory of the breeding.
    double genotypes = 1, loci = 0;
    for (long n : _progeny_n) genotypes *= static_cast<double>(n);
    for (const Vec& frac : _rec_frac) loci += static_cast<double>(frac.size() + 1);
    if (genotypes * loci > kMaxGenotypeLoci) {
        std::ostringstream os;
        os << "A generation of up to " << static_cast<long>(genotypes) << " genotypes of "
           << static_cast<long>(loci) << " loci (markers and QTL) is more than the "
           << static_cast<long>(kMaxGenotypeLoci) << " genotype loci one simulation can breed!";
        throw os.str();
    }
    Draws draws(g_seed);

    // The kept pair: the two parents of the last birth event.
    Genome keep1, keep2;
    const long n0 = _progeny_n[0];
    switch (_cross_code[0]) {
    case 5:
        return;
    case 1:
    case 3:
        _popu.resize(static_cast<std::size_t>(n0));
        GiveBirth(_P1_genome, _F1_genome, 1, _popu.data(), n0, draws);
        keep1 = _P1_genome;
        keep2 = _F1_genome;
        break;
    case 2:
    case 4:
        _popu.resize(static_cast<std::size_t>(n0));
        GiveBirth(_F1_genome, _P2_genome, 2, _popu.data(), n0, draws);
        keep1 = _F1_genome;
        keep2 = _P2_genome;
        break;
    default:   // D or F: doubled haploids or selfing of the F1
        _popu.resize(static_cast<std::size_t>(n0));
        GiveBirth(_F1_genome, _F1_genome, _cross_code[0], _popu.data(), n0, draws);
        keep1 = keep2 = _F1_genome;
        break;
    }

    for (std::size_t g = 1; g < G; ++g) {
        const long code = _cross_code[g];
        const long n = _progeny_n[g];
        // The new generation reuses the storage of the one before the last.
        std::swap(_prev_popu, _popu);
        if (code == 5) {
            _popu.clear();
            OutBreed(_prev_popu, n, _rix_name, draws);
            return;
        }
        const std::size_t K = _prev_popu.size();
        _popu.resize(K * static_cast<std::size_t>(n));
        for (std::size_t j = 0; j < K; ++j) {
            const Genome& parent = _prev_popu[j];
            const Genome* first = &parent;
            const Genome* second = &parent;
            if (code == 1) first = &_P1_genome;
            else if (code == 2) second = &_P2_genome;
            else if (code == 3) first = &keep1;
            else if (code == 4) second = &keep2;
            // Each family stands before the families of the parents before
            // its own, in its birth order.
            Genome* place = _popu.data() + (K - 1 - j) * static_cast<std::size_t>(n);
            GiveBirth(*first, *second, code, place, n, draws);
            if (j + 1 == K) {
                // The kept pair after the generation; copies, because the
                // parents' storage is reused by the next generation.
                const Genome f = *first, s = *second;
                keep1 = f;
                keep2 = s;
            }
        }
    }
}

void cross_simu::OutBreed(Popu& lines, long n, VecS& names, Draws& draws)
{
    const long K = static_cast<long>(lines.size());
    const long allowed = std::min(n, K - 1);
    names.clear();
    // The partners come from a fixed seed of their own, started afresh.
    long seed = -25051949;
    std::vector<long> chosen(static_cast<std::size_t>(K), -1);   // line i that chose p
    for (long i = 0; i + 1 < K; ++i) {
        const long target = std::min(allowed, K - i - 1);
        long count = 0;
        while (count < target) {
            const long p = static_cast<long>(static_cast<double>(K) * StatFunc::ran1(seed));
            if (p <= i || p >= K || chosen[p] == i) continue;
            chosen[p] = i;
            ++count;
            _popu.emplace_back();
            cross(lines[i], lines[p], &_popu.back(), 1, draws);
            names.push_back(std::to_string(i + 1) + "x" + std::to_string(p + 1));
        }
    }
}

void cross_simu::gnrt_gen_indx()
{
    const long G = static_cast<long>(_popu.size());
    _popu_size = G;
    const long E = _env_n, R = _rep_n;
    // With the environments as the sexes genotype k is observed in
    // environment k mod E only: an environment beyond the genotypes would
    // have no observation, yet its effects are drawn and written.
    if (_env_is_sex && E > G) {
        std::ostringstream os;
        os << "The " << E << " environments of the sexes exceed the " << G
           << " genotypes: an environment would have no observation!";
        throw os.str();
    }
    // A design larger than any list can hold is refused before it is laid
    // out (the product is formed in floating point, so it cannot overflow).
    const double total = static_cast<double>(G) * static_cast<double>(_env_is_sex ? 1 : E) *
                         static_cast<double>(R);
    if (total > static_cast<double>(kMaxObservations)) {
        std::ostringstream os;
        os << "The design of " << G << " genotypes, " << E << " environments and " << R
           << " replications gives more than " << kMaxObservations << " observations!";
        throw os.str();
    }
    _n_obs = static_cast<long>(total);
    for (long r = 0; r < R; ++r) {
        if (_env_is_sex) {
            for (long k = 0; k < G; ++k) {
                _rep_idx.push_back(r);
                _env_idx.push_back(k % E);
                _geno_idx.push_back(k);
            }
        } else {
            for (long e = 0; e < E; ++e)
                for (long k = 0; k < G; ++k) {
                    _rep_idx.push_back(r);
                    _env_idx.push_back(e);
                    _geno_idx.push_back(k);
                }
        }
    }
}
