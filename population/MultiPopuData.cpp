// Several populations on one map, answered as one population object.
#include "population/MultiPopuData.h"

#include <algorithm>
#include <sstream>

#include "foundation/MatFunc.h"
#include "foundation/StrFunc.h"

namespace {

// Turns a zero-based index into the position shown to the user: 0 gives "1st" and 20 gives "21st".
// The last two digits are tested first because 11, 12 and 13 take "th" in every hundred, so 10
// gives "11th" and 110 gives "111th".
std::string ordinal(long i)
{
    const long n = i + 1;
    const long tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

}  // namespace

MultiPopuData::MultiPopuData() = default;

MultiPopuData::MultiPopuData(long format, const std::string& map, const std::vector<data*>& popus)
{
    if (popus.size() < 2)
        throw "More populations required!";
    for (std::size_t i = 0; i < popus.size(); ++i) {
        if (popus[i] == nullptr)
            throw "A population is missing! MultiPopuData::MultiPopuData";
        // The search covers only the entries before i, so a pointer never matches itself. A
        // repeated pointer has to be refused because the destructor deletes each entry, and would
        // delete the same object twice.
        if (std::find(popus.begin(), popus.begin() + static_cast<long>(i), popus[i]) != popus.begin() + static_cast<long>(i))
            throw "A population is given twice! MultiPopuData::MultiPopuData";
    }
    _popu_num = static_cast<long>(popus.size());
    _popu_data = popus;
    try {
        if (format == 0)
            read_map_file_TSL(map);
        else if (format == 1)
            read_map_file_Cart(map);
        else if (format == 2)
            read_map_file_Maker(map);
        // The order matters: the total distance is summed from the map just read, and
        // IntegrateData takes the marker names and count of population 0 for the whole composite,
        // which holds only once CheckData has found them equal everywhere.
        calcu_ttl_dst();
        CheckData();
        IntegrateData();
    } catch (...) {
        // The populations stay with the caller.
        _popu_data.clear();
        throw;
    }
}

MultiPopuData::~MultiPopuData()
{
    for (data* p : _popu_data)
        delete p;
}

void MultiPopuData::CheckData()
{
    const data& first = *_popu_data[0];
    for (long i = 1; i < _popu_num; ++i) {
        const data& prev = *_popu_data[i - 1];
        const data& cur = *_popu_data[i];
        // Each population is compared with the one before it. Equality carries along the chain, so
        // passing every neighbouring pair means that all populations agree with the first.
        if ((cur.env_num() > 1) != (prev.env_num() > 1))
            throw "Muliple-population analysis does not allow some data from multiple-environment and some from "
                  "single-enviornment!";
        if (cur.env_num() != prev.env_num()) {
            std::ostringstream os;
            os << "The " << ordinal(i - 1) << " data file has " << prev.env_num() << " environments and the "
               << ordinal(i) << " data file " << cur.env_num()
               << ": multiple-population analysis needs the same environments in all the data files!";
            throw os.str();
        }
        if (cur.env_num() > 1) {
            // Sorted copies are compared, so files that list the same environments in a different
            // order still match, and the populations keep their own order.
            std::vector<std::string> a = prev.get_env_level(), b = cur.get_env_level();
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b) {
                std::ostringstream os;
                os << "The environment labels of the " << ordinal(i - 1) << " and the " << ordinal(i)
                   << " data file differ: multiple-population analysis needs the same environments in all the "
                      "data files!";
                throw os.str();
            }
        }
    }
    for (long i = 1; i < _popu_num; ++i)
        if (_popu_data[i]->ttl_mk_num() != _popu_data[i - 1]->ttl_mk_num())
            throw "Total number in all the data files should be the same!";
    // The marker columns are stacked by position, so the markers must be the
    // same ones in the same order (names compared without regard to case, as
    // the own data reader upper-cases them in one layout).
    const std::vector<std::vector<std::string>>& names0 = first.get_mk_name();
    for (long i = 1; i < _popu_num; ++i) {
        const std::vector<std::vector<std::string>>& names = _popu_data[i]->get_mk_name();
        // A difference in the number of chromosomes, or of markers on one, ends the loops and is
        // reported after them, while a differing name throws on the spot. Equal totals do not rule
        // out the first case: 6 + 4 and 5 + 5 markers both make 10 and fail here at the first
        // chromosome.
        bool same = names.size() == names0.size();
        for (std::size_t lg = 0; same && lg < names0.size(); ++lg) {
            same = names[lg].size() == names0[lg].size();
            for (std::size_t k = 0; same && k < names0[lg].size(); ++k) {
                if (!StrFunc::StrEqual(names[lg][k], names0[lg][k], true)) {
                    std::ostringstream os;
                    os << "Marker " << (k + 1) << " of chromosome " << (lg + 1) << " is \"" << names0[lg][k]
                       << "\" in the 1st data file but \"" << names[lg][k] << "\" in the " << ordinal(i)
                       << " data file: all the data files must give the same markers in the same order!";
                    throw os.str();
                }
            }
        }
        if (!same) {
            std::ostringstream os;
            os << "The markers of the " << ordinal(i)
               << " data file lie on other chromosomes than those of the 1st: all the data files must give the "
                  "same markers in the same order!";
            throw os.str();
        }
    }
    for (long i = 1; i < _popu_num; ++i)
        if (_popu_data[i]->trait_num() != _popu_data[i - 1]->trait_num())
            throw "Trait number in all the data files should be the same!";
    // The trait counts are already known to be equal, so t is a valid index in both populations.
    // Unlike the marker names, trait names must match in case as well.
    for (long i = 1; i < _popu_num; ++i)
        for (long t = 0; t < _popu_data[i]->trait_num(); ++t)
            if (_popu_data[i]->trait_name(t) != _popu_data[i - 1]->trait_name(t))
                throw "Trait name in all the data files should be the same!";
}

void MultiPopuData::IntegrateData()
{
    // The total has to be complete before any weight is formed. Populations of 100 and 300
    // genotypes give a total of 400 and weights 0.25 and 0.75; the casts keep the division from
    // truncating these to 0.
    _gen_num = 0;
    for (const data* p : _popu_data)
        _gen_num += p->get_gen_num();
    _popu_weight.clear();
    for (const data* p : _popu_data)
        _popu_weight.push_back(static_cast<double>(p->get_gen_num()) / static_cast<double>(_gen_num));
    // The composite's own map answers the map queries; the own map format
    // holds no marker names, so they (and the marker total) come from the
    // first population.
    _mk_name = _popu_data[0]->get_mk_name();
    _ttl_mk_num = _popu_data[0]->ttl_mk_num();
}

// ------------------------------------------------- answers of population 0

const std::string& MultiPopuData::mk_name(long sn) const
{
    return _popu_data[0]->mk_name(sn);
}

void MultiPopuData::mk_name(long lg, long i, std::string& left, std::string& right) const
{
    _popu_data[0]->mk_name(lg, i, left, right);
}

long MultiPopuData::ttl_mk_num() const
{
    return _popu_data[0]->ttl_mk_num();
}

long MultiPopuData::MaxMkLength() const
{
    return _popu_data[0]->MaxMkLength();
}

long MultiPopuData::trait_num() const
{
    return _popu_data[0]->trait_num();
}

std::string& MultiPopuData::trait_name(long t)
{
    // The reference leads into population 0, so a change made through it does not reach the same
    // trait's name in the other populations.
    return _popu_data[0]->trait_name(t);
}

long MultiPopuData::env_num() const
{
    return _popu_data[0]->env_num();
}

bool MultiPopuData::MapHetQTL()
{
    return _popu_data[0]->MapHetQTL();
}

// ------------------------------------------------------- weighted answers

double MultiPopuData::AddCoeff() const
{
    // The weights sum to 1, so this is a mean over genotypes: coefficients 1 and 2 with weights
    // 0.25 and 0.75 give 1.75.
    double s = 0.0;
    for (long i = 0; i < _popu_num; ++i)
        s += _popu_weight[i] * _popu_data[i]->AddCoeff();
    return s;
}

double MultiPopuData::DomiCoeff() const
{
    double s = 0.0;
    for (long i = 0; i < _popu_num; ++i)
        s += _popu_weight[i] * _popu_data[i]->DomiCoeff();
    return s;
}

long MultiPopuData::popu_type() const
{
    // Dominance can be estimated only where a population has heterozygotes
    // beside both homozygotes, as the F2 family, the immortalised F2 and the
    // crosses between inbred lines have.
    bool dominance = false;
    for (const data* p : _popu_data) {
        const long code = p->popu_type();
        if (code == 5 || code == 6 || code == 9)
            dominance = true;
    }
    // The limit lies just under 0.25, the default of data::DomiCoeff, so a weighted mean of such
    // values still passes if rounding leaves it slightly below 0.25. Mixing in enough genotypes
    // with a smaller coefficient turns the answer to 0: coefficients 0.25 and 0 at equal weights
    // give 0.125.
    return (dominance && DomiCoeff() > 0.249) ? 5 : 0;
}

// --------------------------------------------------- concatenated answers

void MultiPopuData::Miu(long t, std::vector<std::string>& levels)
{
    // Population 0 fills the caller's list directly and the others are appended in index order.
    // The other stacked answers use the same order, so entry k means the same observation in all
    // of them.
    _popu_data[0]->Miu(t, levels);
    std::vector<std::string> part;
    for (long i = 1; i < _popu_num; ++i) {
        _popu_data[i]->Miu(t, part);
        levels.insert(levels.end(), part.begin(), part.end());
    }
}

std::vector<std::string> MultiPopuData::env_data(long t)
{
    std::vector<std::string> env = _popu_data[0]->env_data(t);
    for (long i = 1; i < _popu_num; ++i) {
        const std::vector<std::string> part = _popu_data[i]->env_data(t);
        env.insert(env.end(), part.begin(), part.end());
    }
    return env;
}

std::shared_ptr<const data::PermuLists> MultiPopuData::permu_seqs(long t, long n)
{
    // Counts the observations left once each population has dropped its own missing ones for trait
    // t, which is the length of the list obs builds. With 100 observations of which 5 are missing,
    // and 80 with none missing, m is 175 and the shuffled indexes run from 0 to 174 across both
    // populations.
    long m = 0;
    for (const data* p : _popu_data)
        m += p->get_obs_num() - static_cast<long>(p->get_miss_obs()[t].size());
    return permu_lists(m, n);
}

void MultiPopuData::obs(long t, std::vector<double>& y)
{
    _popu_data[0]->obs(t, y);
    for (long i = 1; i < _popu_num; ++i) {
        // _part is overwritten for each population, so its values must be appended before the next
        // one is asked. Being a member, it keeps its capacity from call to call.
        _popu_data[i]->obs(t, _part);
        y.insert(y.end(), _part.begin(), _part.end());
    }
}

void MultiPopuData::X_mk_A(long t, std::vector<std::vector<double>>& X)
{
    _popu_data[0]->X_mk_A(t, X);
    // X is indexed by marker first, so X[k] is the whole column of marker k and stacking lengthens
    // each column. One column count serves every population because CheckData has required equal
    // marker totals.
    const std::size_t cols = static_cast<std::size_t>(_popu_data[0]->ttl_mk_num());
    for (long i = 1; i < _popu_num; ++i) {
        _popu_data[i]->X_mk_A(t, _part_X);
        for (std::size_t k = 0; k < cols; ++k)
            X[k].insert(X[k].end(), _part_X[k].begin(), _part_X[k].end());
    }
}

void MultiPopuData::X_mk_D(long t, std::vector<std::vector<double>>& X)
{
    _popu_data[0]->X_mk_D(t, X);
    // Stacked in the same way as X_mk_A, so row r of the two matrices belongs to the same
    // observation.
    const std::size_t cols = static_cast<std::size_t>(_popu_data[0]->ttl_mk_num());
    for (long i = 1; i < _popu_num; ++i) {
        _popu_data[i]->X_mk_D(t, _part_X);
        for (std::size_t k = 0; k < cols; ++k)
            X[k].insert(X[k].end(), _part_X[k].begin(), _part_X[k].end());
    }
}

void MultiPopuData::xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    // The same chromosome, marker and fractions go to every population. They denote the same place
    // in each because CheckData has matched the markers by chromosome and position.
    _popu_data[0]->xA(x, t, lg, mk, rL, rR);
    for (long i = 1; i < _popu_num; ++i) {
        _popu_data[i]->xA(_part, t, lg, mk, rL, rR);
        x.insert(x.end(), _part.begin(), _part.end());
    }
}

void MultiPopuData::xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    // Follows the population order of xA, so the two columns line up row by row for a given trait.
    _popu_data[0]->xD(x, t, lg, mk, rL, rR);
    for (long i = 1; i < _popu_num; ++i) {
        _popu_data[i]->xD(_part, t, lg, mk, rL, rR);
        x.insert(x.end(), _part.begin(), _part.end());
    }
}

bool MultiPopuData::SameRecords(long t1, long t2) const
{
    for (const data* p : _popu_data)
        if (!p->SameRecords(t1, t2)) return false;
    // Without populations the loop finds no difference, so a default-constructed object would
    // otherwise claim that any two traits share their records.
    return !_popu_data.empty();
}
