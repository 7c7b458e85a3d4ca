// The population data object: construction, loading, map queries and the
// per-observation lists.  The readers live in data_read_*.cpp, the QTL
// genotype probabilities in data_qtl_prob.cpp.
#include "population/data.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <sstream>

#include "foundation/MatFunc.h"
#include "population/data_text.h"

// The order is that of the marker code table _mk_codon. The allows masks in
// read_impossible_calls_as_missing follow it too, so the three have to be changed together.
const std::vector<std::string> data::_mk_type = {"P1", "P2", "F1", "F1P1", "F1P2"};

data::data(long format, long popu_type, const std::vector<long>& cross)
    : _format(format),
      _popu_type(popu_type),
      _step_num(static_cast<long>(cross.size())),
      _cross_step(cross)
{
}

data::data() = default;

data::~data() = default;

void data::init(const std::string& map, const std::string& data_file)
{
    // Refused before any file is read, so in the branches below the last else can only mean format
    // 2.
    if (_format < 0 || _format > 2) {
        std::ostringstream os;
        os << "Unknown input format " << _format << " for the map file \"" << map
           << "\" and the data file \"" << data_file
           << "\" (0 own format, 1 QTL Cartographer, 2 MapMaker/QTL)!";
        throw os.str();
    }
    if (_format == 0)
        read_map_file_TSL(map);
    else if (_format == 1)
        read_map_file_Cart(map);
    else
        read_map_file_Maker(map);

    calcu_ttl_dst();

    if (_format == 0)
        read_data_file_TSL(data_file);
    else if (_format == 1)
        read_data_file_Cart(data_file);
    else
        read_data_file_Maker(data_file);

    // calcu_qk has to run first, since the next step judges the marker codes by the frequencies in
    // _qk. The probability cache is reset last, when the marker codes have their final values.
    calcu_qk();
    read_impossible_calls_as_missing(data_file);
    reset_prob_cache();
}

void data::read_impossible_calls_as_missing(const std::string& data_file)
{
    _calls_as_missing.clear();
    // The genotypes (bit 0 P1P1, 1 F1, 2 P2P2) each marker type allows, in
    // the order of the code table: P1, P2, F1, F1P1, F1P2.
    const unsigned allows[5] = {1u, 4u, 2u, 3u, 6u};
    // Collects the genotypes with a positive frequency as bits. Frequencies 0.5, 0, 0.5 give
    // carried = 1 + 4 = 5; the F1 mask 2 shares no bit with 5 and is impossible, while F1P1 with
    // mask 3 shares bit 0 and stays.
    unsigned carried = 0;
    for (std::size_t j = 0; j < 3 && j < _qk.size(); ++j)
        if (_qk[j] > 0)
            carried |= 1u << j;
    // With no positive frequency every code would look impossible and all the marker data would be
    // blanked, so nothing is judged.
    if (carried == 0)
        return;
    // A character counts by its first entry in the table.
    std::vector<char> impossible(256, 0);
    std::vector<char> decided(256, 0);
    std::vector<std::string> types;
    for (std::size_t k = 0; k < _mk_codon.size() && k < 5; ++k) {
        const unsigned char c = static_cast<unsigned char>(_mk_codon[k]);
        // Empty table entries and the missing mark itself are not genotype calls, and a character
        // already decided keeps its first meaning.
        if (c == '\0' || c == '.' || decided[c])
            continue;
        decided[c] = 1;
        if ((allows[k] & carried) == 0) {
            impossible[c] = 1;
            types.push_back(_mk_type[k]);
        }
    }
    if (types.empty())
        return;

    long calls = 0;
    std::vector<std::vector<long>> count(static_cast<std::size_t>(_LG_num));
    for (long lg = 0; lg < _LG_num && lg < static_cast<long>(_mk_gen.size()); ++lg) {
        count[lg].assign(static_cast<std::size_t>(_mk_num[lg]), 0);
        for (std::vector<char>& codes : _mk_gen[lg]) {
            for (std::size_t i = 0; i < codes.size() && i < count[lg].size(); ++i) {
                if (!impossible[static_cast<unsigned char>(codes[i])])
                    continue;
                // The call is overwritten in place, so later users of _mk_gen see an ordinary
                // missing marker. The count per marker is the only trace of it.
                codes[i] = '.';
                ++count[lg][i];
                ++calls;
            }
        }
    }
    // _calls_as_missing was cleared at the start, so an empty list tells that nothing was changed.
    if (calls == 0)
        return;
    _calls_as_missing = std::move(count);

    long markers = 0;
    std::ostringstream names;
    const long shown = 5;
    for (long lg = 0; lg < _LG_num; ++lg) {
        for (long i = 0; i < _mk_num[lg]; ++i) {
            if (_calls_as_missing[lg][i] == 0)
                continue;
            // Only the first five markers are named and the sixth adds the dots once, but all are
            // counted: seven affected markers print five names, ", ..." and the number 7.
            if (markers < shown)
                names << (markers ? ", " : "") << _mk_name[lg][i];
            else if (markers == shown)
                names << ", ...";
            ++markers;
        }
    }
    std::ostringstream os;
    os << "The data file \"" << data_file << "\": " << calls << " marker call(s) of type ";
    for (std::size_t k = 0; k < types.size(); ++k)
        os << (k ? " or " : "") << types[k];
    os << ", which this " << _popu_name << " population cannot carry, at " << markers << " marker(s) ("
       << names.str() << ") are read as missing.";
    std::cout << os.str() << "\n" << std::endl;
}

void data::init(data*, data*)
{
}

// ---------------------------------------------------------------- map

double data::M_dst(long lg, long i) const
{
    return _dst[lg][i];
}

double data::M0_M_dst(long lg, long i) const
{
    // Entry 0 is the distance in front of the first marker and is part of the sum, so marker 0
    // lies at _dst[lg][0], not necessarily at 0.
    double s = 0.0;
    for (long k = 0; k <= i; ++k)
        s += _dst[lg][k];
    return s;
}

double data::M_M_dst(long lg, long i, long j) const
{
    // _dst[lg][k] is the distance from marker k - 1 to marker k, so the sum starts one past the
    // lower marker. With distances 0, 5, 7, 4, markers 1 and 3 are 7 + 4 = 11 apart in either
    // order; a marker is 0 from itself.
    const long lo = std::min(i, j);
    const long hi = std::max(i, j);
    double s = 0.0;
    for (long k = lo + 1; k <= hi; ++k)
        s += _dst[lg][k];
    return s;
}

double data::ttl_dst() const
{
    return _ttl_dst;
}

double data::ave_dst() const
{
    // A chromosome with n markers has n - 1 intervals, so the divisor is the number of intervals:
    // 6 and 4 markers on two chromosomes give 10 - 2 = 8.
    return _ttl_dst / static_cast<double>(_ttl_mk_num - _LG_num);
}

// Returns the marker's position counted from 1, or -1 if the chromosome has no such name. The
// comparison is exact, including case.
long data::mk_itvl(long lg, const std::string& name) const
{
    const std::vector<std::string>& names = _mk_name[lg];
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<long>(i) + 1;
    return -1;
}

long data::mk_num_per_LG(long lg) const
{
    return _mk_num[lg];
}

long data::LG_num() const
{
    return _LG_num;
}

long data::LG(long sn) const
{
    // Serial numbers count from 1 through all chromosomes. With 3 and 2 markers, sn 3 gives
    // chromosome 0 and sn 4 gives 1; sn 6 lies past the end and gives _LG_num, which is not a
    // valid index.
    long total = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        total += _mk_num[lg];
        if (total >= sn)
            return lg;
    }
    return _LG_num;
}

long data::SN_to_mk(long sn) const
{
    long before = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        if (before + _mk_num[lg] >= sn)
            break;
        before += _mk_num[lg];
    }
    // Turns the serial number into a zero-based index on its chromosome: with 3 and 2 markers, sn
    // 4 has 3 markers before it and gives 4 - 3 - 1 = 0.
    return sn - before - 1;
}

bool data::left_LG_edge(long sn) const
{
    long before = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        // With 3 and 2 markers the left edges are sn 1 and 4, and the right edges found by
        // right_LG_edge are 3 and 5.
        if (sn == before + 1)
            return true;
        before += _mk_num[lg];
    }
    return false;
}

bool data::right_LG_edge(long sn) const
{
    long total = 0;
    for (long lg = 0; lg < _LG_num; ++lg) {
        total += _mk_num[lg];
        if (sn == total)
            return true;
    }
    return false;
}

const std::string& data::mk_name(long sn) const
{
    return _mk_name[LG(sn)][SN_to_mk(sn)];
}

void data::mk_name(long lg, long i, std::string& left, std::string& right) const
{
    left = _mk_name[lg][i];
    // i names the left marker of an interval, so it must not be the last marker of its chromosome.
    right = _mk_name[lg][i + 1];
}

double data::M0_M_dst(long sn) const
{
    return M0_M_dst(LG(sn), SN_to_mk(sn));
}

double data::M_M_dst(long sn1, long sn2) const
{
    // Distances are kept per chromosome, so two markers on different ones have no distance to
    // return.
    if (LG(sn1) != LG(sn2))
        throw "Two markers are not in the same linkage group! double data::M_M_dst";
    return M_M_dst(LG(sn1), SN_to_mk(sn1), SN_to_mk(sn2));
}

void data::calcu_ttl_dst()
{
    _ttl_dst = 0.0;
    for (long lg = 0; lg < _LG_num; ++lg)
        for (long i = 0; i < _mk_num[lg]; ++i)
            if (_dst[lg][i] > 0)
                _ttl_dst += _dst[lg][i];
}

// ------------------------------------------------------ kind coefficients

double data::AddCoeff() const
{
    return 1.0;
}

double data::DomiCoeff() const
{
    return 0.25;
}

long data::popu_type() const
{
    return _popu_type;
}

long data::ttl_mk_num() const
{
    return _ttl_mk_num;
}

long data::MaxMkLength() const
{
    std::size_t len = 0;
    for (const auto& group : _mk_name)
        for (const auto& name : group)
            len = std::max(len, name.size());
    return static_cast<long>(len);
}

// -------------------------------------------------------------- traits

long data::trait_num() const
{
    return _trait_num;
}

std::string& data::trait_name(long t)
{
    return _trait_name[t];
}

void data::Miu(long t, std::vector<std::string>& levels)
{
    levels.assign(_gen_idx[t].size(), _popu_name);
}

long data::env_num() const
{
    return _env_num;
}

std::vector<std::string> data::env_data(long t)
{
    std::vector<std::string> env;
    const std::vector<long>& miss = _miss_obs[t];
    env.reserve(static_cast<std::size_t>(_obs_num) - miss.size());
    // Without an environment column every observation belongs to the one
    // environment, labelled "1".
    const bool labelled = _has_env && static_cast<long>(_obs_env.size()) == _obs_num;
    // Walks the rows and the missing list together, which needs the list in ascending order. With
    // 5 rows and missing rows 1 and 3, rows 0, 2 and 4 are kept.
    std::size_t m = 0;
    for (long r = 0; r < _obs_num; ++r) {
        if (m < miss.size() && miss[m] == r) {
            ++m;
            continue;
        }
        env.push_back(labelled ? _obs_env[r] : std::string("1"));
    }
    return env;
}

namespace {

// The permutation lists kept for the next request: at most this many
// indexes (16 MB), so that large samples do not hold their lists for the
// whole job.
constexpr std::size_t KeptPermuValues = (16u << 20) / sizeof(long);
// The lists kept, for g_permu_m observations and g_permu_n lists; traits
// may ask side by side.
std::mutex g_permu_mutex;
std::shared_ptr<const data::PermuLists> g_permu;
long g_permu_m = -1, g_permu_n = -1;

}  // namespace

std::shared_ptr<const data::PermuLists> data::permu_lists(long m, long n)
{
    // The shuffles start from a fixed seed, so the lists depend only on the
    // number of observations and of lists: the selection, the scans and the
    // traits on the same records of a job ask for the same ones, which are
    // made once while they are small.
    {
        // The lock covers only the lookup, so a long shuffle does not hold up other traits. Two
        // threads may then build the same lists, which does no harm as they come out equal. A
        // caller's shared pointer keeps its lists alive after they are replaced here.
        std::lock_guard<std::mutex> lock(g_permu_mutex);
        if (g_permu && g_permu_m == m && g_permu_n == n) return g_permu;
    }
    std::vector<long> v(static_cast<std::size_t>(std::max(m, 0L)));
    for (long i = 0; i < m; ++i)
        v[i] = i;
    auto seqs = std::make_shared<PermuLists>();
    MatFunc::ShuffleVec(v, n, *seqs);
    // The product is taken in double so that it cannot overflow. With an 8-byte long the limit is
    // 2097152 indexes: 200 observations by 1000 lists are kept, 500 by 10000 are not, and the
    // lists kept earlier then remain.
    if (static_cast<double>(std::max(m, 0L)) * static_cast<double>(std::max(n, 0L)) <=
        static_cast<double>(KeptPermuValues)) {
        std::lock_guard<std::mutex> lock(g_permu_mutex);
        g_permu = seqs;
        g_permu_m = m;
        g_permu_n = n;
    }
    return seqs;
}

std::shared_ptr<const data::PermuLists> data::PermuSeqs(long t, long n)
{
    // Answered here for every kind of population, so permu_seqs is reached from here only with a
    // positive n, and the caller gets an empty list, not a null pointer.
    if (n <= 0) return std::make_shared<const PermuLists>();
    return permu_seqs(t, n);
}

std::shared_ptr<const data::PermuLists> data::permu_seqs(long t, long n)
{
    return permu_lists(_obs_num - static_cast<long>(_miss_obs[t].size()), n);
}

void data::GenertPermuSeq(long t, std::vector<std::vector<long>>& seqs, long n)
{
    // The shared lists are const and may serve other callers, so this one gets a copy it can
    // change.
    seqs = *PermuSeqs(t, n);
}

void data::obs(long t, std::vector<double>& y)
{
    y.clear();
    const std::vector<long>& miss = _miss_obs[t];
    const std::vector<std::string>& values = _trait_data[t];
    y.reserve(static_cast<std::size_t>(_obs_num) - miss.size());
    // Skips the same rows as env_data, so entry k of both lists comes from the same record.
    std::size_t m = 0;
    for (long r = 0; r < _obs_num; ++r) {
        if (m < miss.size() && miss[m] == r) {
            ++m;
            continue;
        }
        y.push_back(data_text::leading_double(values[r]));
    }
}

bool data::MapHetQTL()
{
    return _het_QTL;
}

bool data::IsRIX()
{
    // This changes the object as well as answering: popu_type() returns 9 from here on, a code
    // MultiPopuData::popu_type counts as showing dominance.
    _popu_type = 9;
    return true;
}

void data::calcu_H(std::vector<std::vector<double>>&, double, char) const
{
}

// Leaves _qk as it stands. If that has no positive entry, read_impossible_calls_as_missing blanks
// nothing.
void data::calcu_qk()
{
}

bool data::SameRecords(long t1, long t2) const
{
    // The shorter of the two lists sets the bound, so a trait number that passes is a valid index
    // in both.
    const long T = static_cast<long>(std::min(_miss_obs.size(), _gen_idx.size()));
    if (t1 < 0 || t2 < 0 || t1 >= T || t2 >= T) return false;
    return _miss_obs[t1] == _miss_obs[t2] && _gen_idx[t1] == _gen_idx[t2];
}
