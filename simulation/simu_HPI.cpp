/*
 * Simulates an experiment on pairs of genotypes from two separately bred species, each held in a
 * cross_simu object. One parameter file supplies the shared design, both species and the
 * interactions between their QTL. Both populations are bred first, then joined by a list of
 * distinct pairs, so that observation o means the same pair in both objects. The host's mean,
 * residuals and outliers, both species' genetic values and the interaction terms are summed into
 * one phenotype vector stored in both. The generation steps must keep their order, since each uses
 * sizes, coefficients or partial sums left by earlier ones. Results go to five files that are
 * committed together.
 */
#include "simulation/simu_HPI.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/OutputNames.h"
#include "foundation/StatFunc.h"
#include "foundation/StrFunc.h"
#include "mapping/ResultText.h"
#include "simulation/ParamEntryBlock.h"
#include "simulation/ParamWordBlock.h"
#include "simulation/SimuText.h"

using Take = ParamWordBlock::Take;
using Values = std::vector<std::string>;

simu_HPI::simu_HPI() = default;

simu_HPI::~simu_HPI() = default;

// The flag reaches only the draws of environment interaction effects: when set they start from
// g_seed, otherwise from fixed seeds. read_seed is passed on to the reading of the design block.
void simu_HPI::implement(const std::string& param_file, bool flag, bool read_seed)
{
    read_para_file(param_file, read_seed);
    // Must stand before the AtomicOutFile objects below are built, so that a name clash with an
    // input or between two outputs is reported before an output is touched.
    check_output_names();
    // Proves the five names writable before the breeding; the files appear
    // only when all of them are complete.
    AtomicOutFile hmap(_host_map_file), pmap(_pathogen_map_file), hdata(_host_data_file),
        pdata(_pathogen_data_file), eff(_HPI_eff_file);
    gnrt_data(flag);
    modify_mk_name();
    write_outputs(hmap, pmap, hdata, pdata, eff);
    CommitAll({&hmap, &pmap, &hdata, &pdata, &eff});
}

// ------------------------------------------------------------ reading

void simu_HPI::read_para_file(const std::string& param_file, bool read_seed)
{
    // Only a regular file is opened: a directory reads as empty, and a named
    // pipe or a device would block or never end.
    std::ifstream in;
    std::error_code ec;
    // The overload with an error code returns false for a missing or unreadable path instead of
    // throwing, so such cases end in the message below.
    if (std::filesystem::is_regular_file(param_file, ec)) in.open(param_file);
    if (!in.is_open()) {
        std::ostringstream os;
        os << "Can not open the file \"" << param_file << "\"!";
        // Composed messages are thrown as std::string while the fixed ones are thrown as const
        // char*, so a caller has to catch both types.
        throw os.str();
    }
    _param_file = param_file;
    read_file_name(in);
    // The host: the design block, then its own blocks behind "_host".
    _host.read_exp_des_info(in, read_seed);
    // Checking the host covers the pathogen too, because the pathogen reads the same design block
    // of the same stream further down.
    check_design(_host);
    if (!StrFunc::goto_str(in, "_HOST")) throw "Can not find the key word \"_host\" in parameter file!";
    _host.read_popu_info(in);
    check_scheme(_host, "host");
    _host.read_map_info(in);
    _host.read_QTL_info(in);
    _host.read_epi_info(in);
    // The pathogen: the same design block, read again from the start.
    StrFunc::rewind_if(in);
    _pathogen.read_exp_des_info(in, read_seed);
    if (!StrFunc::goto_str(in, "_PATHOGEN"))
        throw "Can not find the key word \"_pathogen\" in parameter file!";
    _pathogen.read_popu_info(in);
    check_scheme(_pathogen, "pathogen");
    _pathogen.read_map_info(in);
    _pathogen.read_QTL_info(in);
    _pathogen.read_epi_info(in);
    // Has to come after both read_QTL_info calls: the QTL names of an interaction are looked up in
    // the lists of the host and of the pathogen.
    read_PHI_info(in);
}

void simu_HPI::read_file_name(std::istream& in)
{
    ParamWordBlock block;
    // The handler runs during block.Read, after this helper has returned. It therefore refers to
    // the member string itself and copies the pointer to the message literal, both of which are
    // still alive then.
    const auto file_key = [&](const char* key, std::string& out, const char* missing) {
        block.Add(key, Take::RestOfLine, true,
                  [&out, missing](const Values&, const std::string& line) {
                      if (!StrFunc::str_within_quto(line, out)) throw missing;
                  });
    };
    file_key("_HOST_MAP_FILE", _host_map_file,
             "No filename after the key word \"_host_map_file\"!");
    file_key("_HOST_DATA_FILE", _host_data_file,
             "No file name found after the key word \"_host_data_file\"!");
    file_key("_PATHOGEN_MAP_FILE", _pathogen_map_file,
             "No file name after the key word \"_pathogen_map_file\"!");
    file_key("_PATHOGEN_DATA_FILE", _pathogen_data_file,
             "No file name found after the key word \"_pathogen_data_file\"!");
    file_key("_QTL_EFFECT_FILE", _HPI_eff_file,
             "No file name found after the key word \"_QTL_effect_file\"!");
    block.Read(in);
    // These checks report a key that is absent altogether; a key present without a quoted name has
    // already thrown in its handler.
    if (!block.Seen("_HOST_MAP_FILE")) throw "Can not find the key word \"_host_map_file\"!";
    if (!block.Seen("_HOST_DATA_FILE")) throw "Can not find the key word \"_host_data_file\"!";
    if (!block.Seen("_PATHOGEN_MAP_FILE"))
        throw "Can not find the key word \"_pathogen_map_file\"!";
    if (!block.Seen("_PATHOGEN_DATA_FILE"))
        throw "Can not find the key word \"_pathogen_data_file\"!";
    if (!block.Seen("_QTL_EFFECT_FILE")) throw "Can not find the key word \"_QTL_effect_file\"!";
}

void simu_HPI::check_design(const cross_simu& s) const
{
    // Each combination is observed once: the observation index of a
    // combination is its number, and the data files list no environments.
    std::ostringstream os;
    if (s._env_n != 1)
        os << "The host-pathogen simulation has one environment, but the parameter file \""
           << _param_file << "\" gives " << s._env_n << " (\"_environment_number\""
           << (s._env_is_sex ? ", \"_environment_is_sex\"" : "") << ")!";
    else if (s._rep_n != 1)
        os << "The host-pathogen simulation has one replication, but the parameter file \""
           << _param_file << "\" gives " << s._rep_n << " (\"_replication_number\")!";
    else
        return;
    throw os.str();
}

void simu_HPI::check_scheme(const cross_simu& s, const char* species) const
{
    // The pairing draws among the product of the progeny numbers, which an
    // intercross of lines does not breed.
    if (std::find(s._cross_code.begin(), s._cross_code.end(), 5) == s._cross_code.end()) return;
    std::ostringstream os;
    os << "The " << species << " of the parameter file \"" << _param_file
       << "\" has an intercross code \"I\" in \"_cross_information\", which the host-pathogen "
          "simulation does not support!";
    throw os.str();
}

// Reads the number of pairs to observe, then the list of interactions. Only a positive pair count
// is demanded here; gnrt_gen_indx applies the full limits, which depend on both population sizes.
// An interaction count of 0 is valid and leaves all the lists empty.
void simu_HPI::read_PHI_info(std::istream& in)
{
    std::vector<std::string> tok;
    std::string line;
    if (!StrFunc::goto_str(in, "_HPC_NUMBER"))
        throw "Can not find the key word \"_HPC_number\" in parameter file!";
    std::getline(in, line);
    if (StrFunc::split_string(line, tok) == 0)
        throw "No value found after the key word \"_HPC_number\"!";
    _HPC_n = SimuText::Integer(tok[0]);
    if (_HPC_n <= 0) throw "Invalid value of \"_HPC_number\"!";

    // The search restarts at the top, so the two counts may stand in either order in the file.
    StrFunc::rewind_if(in);
    if (!StrFunc::goto_str(in, "_HPQI_NUMBER"))
        throw "Can not find the key word \"_HPQI_number\" in parameter file!";
    std::getline(in, line);
    // Without this, a token left from the first count could be taken for the second one.
    tok.clear();
    if (StrFunc::split_string(line, tok) == 0)
        throw "No value found after the key word \"_HPQI_number\"!";
    const long n = SimuText::Integer(tok[0]);
    if (n < 0) throw "Invalid value of \"_HPQI_number\"!";
    _HPQI_n = n;
    // The lists grow entry by entry (an entry's missing effect or variance
    // is 0), so a count far beyond the file's entries sizes nothing before
    // it is reported.
    for (VecS* v : {&_HPQI_name, &_HPQI_QTL_H, &_HPQI_QTL_P}) v->clear();
    _HPQI_eff.clear();
    _HPQIE_var.clear();
    if (n == 0) return;

    const bool envs = _host._env_n > 1;
    // k and name are the state shared by the three callbacks below: the first sets them for the
    // entry that begins, the others use them to address its slots and to name it in error
    // messages.
    long k = 0;
    std::string name;
    const auto has = [](const VecS& names, const std::string& q) {
        return std::find(names.begin(), names.end(), q) != names.end();
    };
    const auto fail = [&](const std::string& head, const char* tail) {
        std::ostringstream os;
        os << head << name << tail;
        throw os.str();
    };
    ParamEntryBlock block({"_HPQI", "_HPQI_END", "_HPQI", "_HPQI_end", "HPQI", "Invalid name of HPQI "});
    // The first callback opens an entry, the second takes one split line of it and the third
    // closes it. The five vectors are extended together and then indexed by k, so entry numbers
    // must count up from 0 in step with them.
    block.Read(
        in, n,
        [&](long entry, const std::string& entry_name) {
            k = entry;
            name = entry_name;
            _HPQI_name.push_back(entry_name);
            _HPQI_QTL_H.emplace_back();
            _HPQI_QTL_P.emplace_back();
            _HPQI_eff.push_back(0.0);
            _HPQIE_var.push_back(0.0);
        },
        [&](const std::vector<std::string>& t) {
            const std::size_t i = static_cast<std::size_t>(k);
            const std::string& key = t[0];
            if (key == "_QTL_H") {
                if (t.size() < 2) fail("No QTL found after the key word \"_QTL_H\" of HPQI ", "!");
                // Rejecting unknown names here is what lets place_of look a name up later without
                // testing for a failed search. The same holds for the pathogen's QTL below.
                if (!has(_host._QTL_name, t[1])) fail("Invalid QTL_H for HPQI ", "!");
                _HPQI_QTL_H[i] = t[1];
            } else if (key == "_QTL_P") {
                if (t.size() < 2) fail("No QTL found after the key word \"_QTL_P\" of HPQI ", "!");
                if (!has(_pathogen._QTL_name, t[1])) fail("Invalid QTL_P for HPQI ", "!");
                _HPQI_QTL_P[i] = t[1];
            } else if (key == "_HPQI_EFFECT") {
                if (t.size() < 2)
                    fail("No value found after the key word \"_HPQI_effect\" of epitasis ", "!");
                _HPQI_eff[i] = SimuText::Real(t[1]);
            } else if (key == "_HPQIE_VARIANCE") {
                if (t.size() < 2)
                    fail("No value found after the key word \"_HPQIE_variance\" of epitasis ", "!");
                // The sign is checked before the environment count is considered, so a negative
                // variance is an error even where the value would be replaced by 0.
                const double v = SimuText::Real(t[1]);
                if (v < 0) fail("Invalid HPQIE variance of HPQI ", "!");
                // With one environment no interaction effect is drawn, so
                // the variance is no part of the genetic variance.
                _HPQIE_var[i] = envs ? v : 0.0;
            }
        },
        [&]() {
            const std::size_t i = static_cast<std::size_t>(k);
            // An empty string is the mark of a QTL that was never given. Both QTL are mandatory,
            // whereas effect and variance keep their initial 0 when their lines are absent.
            if (_HPQI_QTL_H[i].empty()) fail("Can not find the key word \"_QTL_H\" of HPQI ", "!");
            if (_HPQI_QTL_P[i].empty()) fail("Can not find the key word \"_QTL_P\" of HPQI ", "!");
        });
}

// Lists the parameter file first, then the input files that each species reports.
// check_output_names uses the list to keep results from overwriting what was read.
std::vector<std::string> simu_HPI::input_files() const
{
    std::vector<std::string> files{_param_file};
    for (const cross_simu* s : {&_host, &_pathogen})
        for (const std::string& f : s->input_files()) files.push_back(f);
    return files;
}

std::vector<std::string> simu_HPI::files() const
{
    std::vector<std::string> files = input_files();
    files.insert(files.end(), {_host_map_file, _pathogen_map_file, _host_data_file,
                               _pathogen_data_file, _HPI_eff_file});
    return files;
}

// Tests each output name against all inputs and against the outputs before it, so the five names
// are compared in 5 x 4 / 2 = 10 pairs, each once. The arrays names and what are parallel and must
// keep the same order, or the messages would name the wrong file.
void simu_HPI::check_output_names() const
{
    const std::string* names[] = {&_host_map_file, &_pathogen_map_file, &_host_data_file,
                                  &_pathogen_data_file, &_HPI_eff_file};
    const char* const what[] = {"host map file", "pathogen map file", "host data file",
                                "pathogen data file", "QTL effect file"};
    const std::vector<std::string> inputs = input_files();
    for (std::size_t i = 0; i < 5; ++i) {
        OutputNames::RefuseInput(*names[i], what[i], inputs);
        for (std::size_t j = 0; j < i; ++j)
            if (OutputNames::SameFile(*names[i], *names[j])) {
                std::ostringstream os;
                os << "The " << what[j] << " and the " << what[i]
                   << " of the parameter file are one file \"" << *names[i]
                   << "\"; give each output file a name of its own!";
                throw os.str();
            }
    }
}

// ------------------------------------------------------------ generation

void simu_HPI::gnrt_data(bool flag)
{
    _host.init_cross();
    _pathogen.init_cross();
    _host.gnrt_popu();
    _pathogen.gnrt_popu();
    // Sets _n_obs in both objects, which malloc_obs needs to size the phenotype vectors. It also
    // draws from g_seed before the residuals do, so moving it would change the data produced from
    // a given seed.
    gnrt_gen_indx();
    _host.malloc_obs();
    _pathogen.malloc_obs();
    // The host alone draws the mean, the residuals and the outliers, scaled
    // to the genetic variance of the whole system; the pathogen's phenotypes
    // hold its genetic values only.
    _host.gnrt_exp_rand_eff(CalcuVg());
    _host.gnrt_QTL_rand_eff(flag);
    _pathogen.gnrt_QTL_rand_eff(flag);
    gnrt_HPIE(flag);
    gnrt_obs();
    // The host's _Vp serves both species, since gnrt_exp_rand_eff, which sets it, runs for the
    // host alone.
    CalcuCtrbu(_host._Vp);
}

// Draws _HPC_n distinct pairs in rounds that spread them over both species. In round r, each host
// with fewer than r partners draws a random pathogen, then each pathogen with fewer than r
// partners draws a random host, until enough pairs exist. With 2 hosts, 3 pathogens and 4 pairs,
// round 1 might give (0,1) and (1,1) from the hosts, then (0,0) for pathogen 0 and (1,2) for
// pathogen 2, while pathogen 1 is passed over.
void simu_HPI::gnrt_gen_indx()
{
    const long H = _host._popu_size, P = _pathogen._popu_size;
    // Every combination is distinct, so no more than H x P can be drawn; and
    // no more observations than a single experiment may lay out.
    const long most = std::min(H * P, cross_simu::kMaxObservations);
    // The upper limit also lets the drawing loop end: with more pairs requested than distinct ones
    // exist, c could never reach _HPC_n.
    if (_HPC_n < 2 || _HPC_n > most) {
        std::ostringstream os;
        os << "Invalid value of \"_HPC_number\": " << _HPC_n << " host-pathogen combinations of "
           << H << " hosts and " << P << " pathogens; give at least 2 and at most " << most
           << "!";
        throw os.str();
    }
    std::vector<std::vector<long>> host_partners(static_cast<std::size_t>(H));
    std::vector<long> path_count(static_cast<std::size_t>(P), 0);
    std::unordered_set<long long> paired;
    long c = 0;
    const auto draw = [](long n) {
        const long i = static_cast<long>(n * StatFunc::UniformDev(0.0, 1.0, g_seed));
        // Guards the upper end of the range: for n = 8, a deviate of 0.99 gives 7, but one of
        // exactly 1 would give 8, one past the last index.
        return std::min(i, n - 1);
    };
    const auto record = [&](long h, long p) {
        // h * P + p is unique because p is below P: with P = 5, the pair (2,3) becomes 13. A
        // repeated pair is dropped without a new draw; a partner count left short by it is tried
        // again in the next round.
        if (!paired.insert(static_cast<long long>(h) * P + p).second) return;
        host_partners[static_cast<std::size_t>(h)].push_back(p);
        ++path_count[static_cast<std::size_t>(p)];
        ++c;
    };
    for (std::size_t round = 1; c < _HPC_n; ++round) {
        for (long h = 0; h < H && c < _HPC_n; ++h)
            if (host_partners[static_cast<std::size_t>(h)].size() < round) record(h, draw(P));
        for (long p = 0; p < P && c < _HPC_n; ++p)
            if (static_cast<std::size_t>(path_count[static_cast<std::size_t>(p)]) < round)
                record(draw(H), p);
    }
    // Both objects get the same observation count and a single environment and replication, index
    // 0 throughout, as check_design requires.
    for (cross_simu* s : {&_host, &_pathogen}) {
        s->_n_obs = _HPC_n;
        s->_geno_idx.clear();
        s->_env_idx.assign(static_cast<std::size_t>(_HPC_n), 0);
        s->_rep_idx.assign(static_cast<std::size_t>(_HPC_n), 0);
    }
    // Lays the pairs out grouped by host, pushing to both lists in the same step so that entry o
    // of each belongs to the same pair. The pairs (0,1), (1,1), (0,0), (1,2) become hosts 0 0 1 1
    // and pathogens 1 0 1 2.
    for (long h = 0; h < H; ++h)
        for (long p : host_partners[static_cast<std::size_t>(h)]) {
            _host._geno_idx.push_back(h);
            _pathogen._geno_idx.push_back(p);
        }
}

// Gives each interaction a row of environment deviations: E values when there are several
// environments, otherwise a single 0 so that gnrt_obs can always read index 0. The seed is a local
// copy, so these draws do not advance g_seed.
void simu_HPI::gnrt_HPIE(bool flag)
{
    long seed = flag ? g_seed : -25051949;
    const long E = _host._env_n;
    _HPQIE.assign(static_cast<std::size_t>(_HPQI_n), Vec());
    for (long h = 0; h < _HPQI_n; ++h) {
        Vec& row = _HPQIE[static_cast<std::size_t>(h)];
        if (E <= 1)
            row.assign(1, 0.0);
        else if (_HPQIE_var[static_cast<std::size_t>(h)] > 0)
            StatFunc::gasdev_seq(seed, row, E, _HPQIE_var[static_cast<std::size_t>(h)]);
        else
            row.assign(static_cast<std::size_t>(E), 0.0);
    }
}

namespace {

// Where to find a QTL in the genotypes of an experiment, and its additive
// code in one genotype: 1 when both alleles come from P1, -1 when both come
// from P2, 0 otherwise (the code the experiment's own effects use).
struct QTLPlace {
    std::size_t chs = 0;
    long locus = 0;
};

// Requires a name that is in the list, as read_PHI_info has made sure. If a name occurs twice the
// first one counts, as in the pair lookup of cross_simu::gnrt_QTL_rand_eff.
QTLPlace place_of(const cross_simu& s, const std::string& name)
{
    const auto it = std::find(s._QTL_name.begin(), s._QTL_name.end(), name);
    const std::size_t q = static_cast<std::size_t>(it - s._QTL_name.begin());
    // _QTL_chs counts from 1 and _popu is indexed from 0, so a stored 3 becomes index 2; the locus
    // is already an index.
    return {static_cast<std::size_t>(s._QTL_chs[q] - 1), s._QTL_locus[q]};
}

double additive_code(const cross_simu& s, long genotype, const QTLPlace& at)
{
    const auto& chs = s._popu[static_cast<std::size_t>(genotype)][at.chs];
    double x = 0.0, z = 0.0;
    // genotype_code yields both codes, but the interaction is additive by additive, so z is
    // discarded.
    cross_simu::genotype_code(chs[0][static_cast<std::size_t>(at.locus)],
                              chs[1][static_cast<std::size_t>(at.locus)], x, z);
    return x;
}

}  // namespace

void simu_HPI::gnrt_obs()
{
    const std::size_t n = static_cast<std::size_t>(_HPC_n);
    Vec y(n);
    for (std::size_t o = 0; o < n; ++o) y[o] = _host._pheno[o] + _pathogen._pheno[o];
    for (long h = 0; h < _HPQI_n; ++h) {
        const std::size_t i = static_cast<std::size_t>(h);
        const QTLPlace at_H = place_of(_host, _HPQI_QTL_H[i]);
        const QTLPlace at_P = place_of(_pathogen, _HPQI_QTL_P[i]);
        for (std::size_t o = 0; o < n; ++o) {
            const std::size_t e = _HPQIE[i].size() > 1 ? static_cast<std::size_t>(_host._env_idx[o]) : 0;
            y[o] += additive_code(_host, _host._geno_idx[o], at_H) *
                    additive_code(_pathogen, _pathogen._geno_idx[o], at_P) *
                    (_HPQI_eff[i] + _HPQIE[i][e]);
        }
    }
    _host._pheno = y;
    _pathogen._pheno = y;
}

// The variance of the whole system: both species' own parts plus, for each interaction, its
// squared effect and its environment variance with weight 1. An effect of 1.5 without variance
// adds 2.25. CalcuCtrbu divides these same terms by Vp, so the two must be changed together for
// the contributions to keep adding up to Vg / Vp.
double simu_HPI::CalcuVg()
{
    double Vg = _host.CalcuVg() + _pathogen.CalcuVg();
    for (long h = 0; h < _HPQI_n; ++h)
        Vg += _HPQI_eff[static_cast<std::size_t>(h)] * _HPQI_eff[static_cast<std::size_t>(h)] +
              _HPQIE_var[static_cast<std::size_t>(h)];
    return Vg;
}

void simu_HPI::CalcuCtrbu(double Vp)
{
    _host.CalcuCtrbu(Vp);
    _pathogen.CalcuCtrbu(Vp);
    _HPQI_rc.assign(static_cast<std::size_t>(_HPQI_n), 0.0);
    _HPQIE_rc = _HPQI_rc;
    for (std::size_t h = 0; h < _HPQI_rc.size(); ++h) {
        // The division relies on gnrt_exp_rand_eff having refused a zero genetic variance earlier.
        // An effect of 1.5 under Vp = 9 contributes 2.25 / 9 = 0.25.
        _HPQI_rc[h] = _HPQI_eff[h] * _HPQI_eff[h] / Vp;
        _HPQIE_rc[h] = _HPQIE_var[h] / Vp;
    }
}

// Keeps equal names of the two species apart: M1 turns into M1_H and M1_P. Each call appends
// again, so it belongs exactly once between generation and writing.
void simu_HPI::modify_mk_name()
{
    for (std::string& name : _host._mk_name) name += "_H";
    for (std::string& name : _pathogen._mk_name) name += "_P";
}

// ------------------------------------------------------------ files

void simu_HPI::output() const
{
    // Writes the files from the results already held in memory. The names are checked again, but
    // modify_mk_name is not called, so names that implement has already extended are not extended
    // twice.
    check_output_names();
    AtomicOutFile hmap(_host_map_file), pmap(_pathogen_map_file), hdata(_host_data_file),
        pdata(_pathogen_data_file), eff(_HPI_eff_file);
    write_outputs(hmap, pmap, hdata, pdata, eff);
    CommitAll({&hmap, &pmap, &hdata, &pdata, &eff});
}

// Fills the five streams without committing them; implement and output share it and call CommitAll
// themselves once everything is written. The contributions must have been calculated before.
void simu_HPI::write_outputs(AtomicOutFile& host_map, AtomicOutFile& pathogen_map,
                             AtomicOutFile& host_data, AtomicOutFile& pathogen_data,
                             AtomicOutFile& eff) const
{
    const auto head = [](std::ostream& out, const std::string& contents) {
        out << "// Result file of Tessellan\n"
               "// Monte Carlo simulation for host-pathogen interaction QTL mapping experiment\n"
               "// Contents: "
            << contents << "\n\n";
    };
    head(host_map.stream(), "linkage map file of host");
    _host.output_map(host_map.stream(), 4);
    head(pathogen_map.stream(), "linkage map file of pathogen");
    _pathogen.output_map(pathogen_map.stream(), 4);
    head(host_data.stream(), "data file of host");
    _host.output_data(host_data.stream(), 4);
    head(pathogen_data.stream(), "data file of pathogen");
    _pathogen.output_data(pathogen_data.stream(), 4);
    std::ostream& out = eff.stream();
    head(out, "QTL effect parameters");
    // The design part is printed from the host only, as it is the object that drew the mean,
    // residuals and outliers.
    _host.output_exp_des_eff(out, 4);
    out << "# Host\n";
    _host.output_QTL_eff(out, 4);
    out << "\n# Pathogen\n";
    _pathogen.output_QTL_eff(out, 4);
    out << "\n# Host-pathogen QTL interaction\n";
    output_HPQI_eff(out, 4);
}

// Prints one row per interaction, or nothing at all when there are none. One environment gives 4
// columns; three would give 4 + 3 + 1 = 8, the last being the contribution of the environment
// interaction. Headings and rows test the same E, which keeps them aligned.
void simu_HPI::output_HPQI_eff(std::ostream& out, long precision) const
{
    using ResultText::Field;
    using ResultText::Number;
    if (_HPQI_n == 0) return;
    const long E = _host._env_n;
    for (const char* label : {"QTL_H", "QTL_P", "HPQI", "R.C."}) Field(out, label, 10);
    if (E > 1) {
        for (long e = 1; e <= E; ++e) Field(out, "HPQIE" + std::to_string(e), 10);
        Field(out, "R.C.", 10);
    }
    out << "\n";
    for (std::size_t h = 0; h < static_cast<std::size_t>(_HPQI_n); ++h) {
        Field(out, _HPQI_QTL_H[h], 10);
        Field(out, _HPQI_QTL_P[h], 10);
        Number(out, _HPQI_eff[h], precision, 10);
        Number(out, _HPQI_rc[h], precision, 10);
        if (E > 1) {
            // With E above 1, gnrt_HPIE has given the row exactly E values, one under each
            // numbered heading.
            for (double v : _HPQIE[h]) Number(out, v, precision, 10);
            Number(out, _HPQIE_rc[h], precision, 10);
        }
        out << "\n";
    }
}
