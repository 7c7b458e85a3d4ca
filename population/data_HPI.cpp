// A host and a pathogen population answered as one population object.
#include "population/data_HPI.h"

#include <algorithm>
#include <sstream>

data_HPI::data_HPI() = default;

data_HPI::~data_HPI()
{
    release();
}

void data_HPI::release()
{
    if (_pathogen != _host)
        delete _pathogen;
    delete _host;
    _host = nullptr;
    _pathogen = nullptr;
}

void data_HPI::init(data* host, data* pathogen)
{
    release();
    _host = host;
    _pathogen = pathogen;
    try {
        chk_HP_data();
    } catch (...) {
        release();
        throw;
    }
}

void data_HPI::chk_HP_data()
{
    if (_host == nullptr || _pathogen == nullptr)
        throw "The host or the pathogen population is missing! data_HPI::chk_HP_data";
    const data& H = *_host;
    const data& P = *_pathogen;

    // The own data reader averages replications by the genotype of its own
    // file, which would pair the averages of different combinations.
    if (H._rep_num > 1)
        throw "The host data file has replications, which host-pathogen analysis does not allow: give one record "
              "per host-pathogen combination and environment (average the replications beforehand)!";
    if (P._rep_num > 1)
        throw "The pathogen data file has replications, which host-pathogen analysis does not allow: give one "
              "record per host-pathogen combination and environment (average the replications beforehand)!";

    if (H._trait_num != P._trait_num)
        throw "Trait number mismatched in host and pathogen data file!";
    for (long i = 0; i < H._trait_num; ++i) {
        if (H._trait_name[i] != P._trait_name[i]) {
            std::ostringstream os;
            os << "The " << (i + 1) << "th trait name mismatched in the host and pathogen data file!";
            throw os.str();
        }
    }
    if (H._obs_num != P._obs_num)
        throw "Observation number mismatched in host and pathogen data file!";
    for (long j = 0; j < H._obs_num; ++j) {
        if (H._env_num != P._env_num)
            throw "The number of environments mismatched in the host and pathogen files!";
        if (H._env_num > 1 && H._obs_env[j] != P._obs_env[j]) {
            std::ostringstream os;
            os << "The environment data in line " << (j + 1) << " mismatched in the host and pathogen data file!";
            throw os.str();
        }
        if (H._rep_num != P._rep_num)
            throw "The number of replications mismatched in the host and pathogen files!";
        for (long k = 0; k < H._trait_num; ++k) {
            if (H._trait_data[k][j] != P._trait_data[k][j]) {
                std::ostringstream os;
                os << "The observation value of trait " << (k + 1) << " in line " << (j + 1)
                   << " mismatched in the host and pathogen data file!";
                throw os.str();
            }
        }
    }

    // One map function converts the distances of the whole joint genome.
    const std::string fh = H._map_func.empty() ? std::string("H") : H._map_func;
    const std::string fp = P._map_func.empty() ? std::string("H") : P._map_func;
    if (fh != fp) {
        std::ostringstream os;
        os << "The host map uses the map function \"" << fh << "\" and the pathogen map \"" << fp
           << "\": host and pathogen maps must use the same map function (\"_MapFunction\")!";
        throw os.str();
    }
}

long data_HPI::LG_num_H() const
{
    return _host->_LG_num;
}

long data_HPI::ttl_mk_num_H() const
{
    return _host->_ttl_mk_num;
}

// ------------------------------------------------------- routing by group

double data_HPI::M_dst(long lg, long i) const
{
    const long h = _host->_LG_num;
    return lg < h ? _host->M_dst(lg, i) : _pathogen->M_dst(lg - h, i);
}

double data_HPI::M0_M_dst(long lg, long i) const
{
    const long h = _host->_LG_num;
    return lg < h ? _host->M0_M_dst(lg, i) : _pathogen->M0_M_dst(lg - h, i);
}

double data_HPI::M_M_dst(long lg, long i, long j) const
{
    const long h = _host->_LG_num;
    return lg < h ? _host->M_M_dst(lg, i, j) : _pathogen->M_M_dst(lg - h, i, j);
}

long data_HPI::mk_itvl(long lg, const std::string& name) const
{
    const long h = _host->_LG_num;
    return lg < h ? _host->mk_itvl(lg, name) : _pathogen->mk_itvl(lg - h, name);
}

long data_HPI::mk_num_per_LG(long lg) const
{
    const long h = _host->_LG_num;
    return lg < h ? _host->mk_num_per_LG(lg) : _pathogen->mk_num_per_LG(lg - h);
}

void data_HPI::mk_name(long lg, long i, std::string& left, std::string& right) const
{
    const long h = _host->_LG_num;
    if (lg < h)
        _host->mk_name(lg, i, left, right);
    else
        _pathogen->mk_name(lg - h, i, left, right);
}

void data_HPI::xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    const long h = _host->_LG_num;
    if (lg < h)
        _host->xA(x, t, lg, mk, rL, rR);
    else
        _pathogen->xA(x, t, lg - h, mk, rL, rR);
}

void data_HPI::xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR)
{
    const long h = _host->_LG_num;
    if (lg < h)
        _host->xD(x, t, lg, mk, rL, rR);
    else
        _pathogen->xD(x, t, lg - h, mk, rL, rR);
}

bool data_HPI::SameRecords(long t1, long t2) const
{
    return _host != nullptr && _pathogen != nullptr && _host->SameRecords(t1, t2) &&
           _pathogen->SameRecords(t1, t2);
}

// ----------------------------------------------- routing by serial number

long data_HPI::LG(long sn) const
{
    const long h = _host->_ttl_mk_num;
    return sn <= h ? _host->LG(sn) : _pathogen->LG(sn - h) + _host->_LG_num;
}

long data_HPI::SN_to_mk(long sn) const
{
    const long h = _host->_ttl_mk_num;
    return sn <= h ? _host->SN_to_mk(sn) : _pathogen->SN_to_mk(sn - h);
}

bool data_HPI::left_LG_edge(long sn) const
{
    const long h = _host->_ttl_mk_num;
    return sn <= h ? _host->left_LG_edge(sn) : _pathogen->left_LG_edge(sn - h);
}

bool data_HPI::right_LG_edge(long sn) const
{
    const long h = _host->_ttl_mk_num;
    return sn <= h ? _host->right_LG_edge(sn) : _pathogen->right_LG_edge(sn - h);
}

const std::string& data_HPI::mk_name(long sn) const
{
    const long h = _host->_ttl_mk_num;
    return sn <= h ? _host->mk_name(sn) : _pathogen->mk_name(sn - h);
}

// ------------------------------------------------------- sums and maxima

long data_HPI::LG_num() const
{
    return _host->_LG_num + _pathogen->_LG_num;
}

long data_HPI::ttl_mk_num() const
{
    return _host->_ttl_mk_num + _pathogen->_ttl_mk_num;
}

double data_HPI::ttl_dst() const
{
    return _host->_ttl_dst + _pathogen->_ttl_dst;
}

double data_HPI::ave_dst() const
{
    return (_host->_ttl_dst + _pathogen->_ttl_dst) /
           static_cast<double>(_host->_ttl_mk_num + _pathogen->_ttl_mk_num - _host->_LG_num - _pathogen->_LG_num);
}

long data_HPI::popu_type() const
{
    return std::max(_host->_popu_type, _pathogen->_popu_type);
}

long data_HPI::MaxMkLength() const
{
    return std::max(_host->MaxMkLength(), _pathogen->MaxMkLength());
}

// ------------------------------------------------------------- the host's

long data_HPI::trait_num() const
{
    return _host->_trait_num;
}

std::string& data_HPI::trait_name(long t)
{
    return _host->_trait_name[t];
}

long data_HPI::env_num() const
{
    return _host->_env_num;
}

bool data_HPI::MapHetQTL()
{
    return _host->_het_QTL;
}

void data_HPI::Miu(long t, std::vector<std::string>& levels)
{
    _host->Miu(t, levels);
}

std::vector<std::string> data_HPI::env_data(long t)
{
    return _host->env_data(t);
}

std::shared_ptr<const data::PermuLists> data_HPI::permu_seqs(long t, long n)
{
    return _host->PermuSeqs(t, n);
}

void data_HPI::obs(long t, std::vector<double>& y)
{
    _host->obs(t, y);
}

// ---------------------------------------------------------- marker design

void data_HPI::X_mk_A(long t, std::vector<std::vector<double>>& X)
{
    X.clear();
    _host->X_mk_A(t, X);
    _pathogen->X_mk_A(t, _part_X);
    for (auto& col : _part_X)
        X.push_back(std::move(col));
    _part_X.clear();
}

void data_HPI::X_mk_D(long t, std::vector<std::vector<double>>& X)
{
    X.clear();
    _host->X_mk_D(t, X);
    _pathogen->X_mk_D(t, _part_X);
    for (auto& col : _part_X)
        X.push_back(std::move(col));
    _part_X.clear();
}
