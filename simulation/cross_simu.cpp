// The simulated experiment's life and its parameter file: the output-file,
// design and crossing-scheme blocks and the checks of the scheme.
#include "simulation/cross_simu.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/OutputNames.h"
#include "foundation/StatFunc.h"
#include "foundation/StrFunc.h"
#include "population/data_text.h"
#include "simulation/ParamWordBlock.h"
#include "simulation/SimuText.h"

using Take = ParamWordBlock::Take;
using Values = std::vector<std::string>;

cross_simu::cross_simu() = default;

cross_simu::~cross_simu() = default;

void cross_simu::implement(const std::string& param_file, bool flag, bool read_seed)
{
    read_para_file(param_file, read_seed);
    check_output_names();
    // Proves the three names writable before the breeding; the files appear
    // only when all of them are complete.
    const auto files = open_outputs();
    gnrt_data(flag);
    write_outputs(*files[0], *files[1], *files[2]);
    CommitAll({files[0].get(), files[1].get(), files[2].get()});
}

void cross_simu::check_output_names() const
{
    const std::vector<std::string> inputs = input_files();
    OutputNames::RefuseInput(_map_file, "simulated map file", inputs);
    OutputNames::RefuseInput(_data_file, "simulated data file", inputs);
    OutputNames::RefuseInput(_eff_file, "effect file", inputs);
    const auto refuse = [](const std::string& a, const char* what_a, const std::string& b,
                           const char* what_b) {
        if (!OutputNames::SameFile(a, b)) return;
        std::ostringstream os;
        os << "The " << what_a << " and the " << what_b << " of the parameter file are one file \""
           << a << "\"; give each output file a name of its own!";
        throw os.str();
    };
    refuse(_map_file, "map file", _data_file, "data file");
    refuse(_map_file, "map file", _eff_file, "QTL effect file");
    refuse(_data_file, "data file", _eff_file, "QTL effect file");
}

void cross_simu::read_para_file(const std::string& file, bool read_seed)
{
    // Only a regular file is opened: a directory reads as empty and a named
    // pipe or a device would block.
    std::ifstream in;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) in.open(file);
    if (!in.is_open()) {
        std::ostringstream os;
        os << "Can not open the parameter setting file \"" << file << "\"!";
        throw os.str();
    }
    _param_file = file;
    read_file_name(in);
    read_exp_des_info(in, read_seed);
    read_popu_info(in);
    read_map_info(in);
    read_QTL_info(in);
    read_epi_info(in);
}

// ------------------------------------------------------------ block 1

void cross_simu::read_file_name(std::istream& in)
{
    _organism = 2;
    _no_rec_1st = _no_rec_2nd = false;
    ParamWordBlock block;
    block.Add("_ORGANISM", Take::NextWord, false, [this](const Values& v, const std::string&) {
        const std::string word = v.empty() ? std::string() : data_text::upper(v[0]);
        _organism = word == "SILKWORM" ? 0 : word == "DROSOPHILA" ? 1 : 2;
        _no_rec_2nd = _organism == 0;
        _no_rec_1st = _organism == 1;
    });
    const auto file_key = [&](const char* key, std::string& out, const char* missing) {
        block.Add(key, Take::RestOfLine, true, [&out, missing](const Values&, const std::string& line) {
            if (!StrFunc::str_within_quto(line, out)) throw missing;
        });
    };
    file_key("_MAP_FILE", _map_file, "No filename after the key word \"_map_file\"!");
    file_key("_DATA_FILE", _data_file, "No filename found after the key word \"_data_file\"!");
    file_key("_QTL_EFFECT_FILE", _eff_file,
             "No filename found after the key word \"_QTL_effect_file\"!");
    block.Read(in);
    if (!block.Seen("_MAP_FILE")) throw "Can not find the key word \"_map_file\"!";
    if (!block.Seen("_DATA_FILE")) throw "Can not find the key word \"_data_file\"!";
    if (!block.Seen("_QTL_EFFECT_FILE")) throw "Can not find the key word \"_QTL_effect_file\"!";
}

// ------------------------------------------------------------ block 2

void cross_simu::read_exp_des_info(std::istream& in, bool read_seed)
{
    ParamWordBlock block;
    block.Add("_SEED", read_seed ? Take::RestOfLine : Take::Nothing, true,
              [read_seed](const Values& v, const std::string&) {
                  if (!read_seed) return;
                  if (v.empty()) throw "No value found after the key word \"_seed\"!";
                  const long n = SimuText::Integer(v[0]);
                  if (n <= 0) throw "Invalid value of \"_seed\"!";
                  g_seed = -n;
                  // A seed read starts a fresh stream: the normal deviate an
                  // earlier experiment of this process may have left cached
                  // is dropped (a first call on a negative stream drops it and
                  // caches a new one, the second call takes that one), so the
                  // same file gives the same experiment in any process.
                  long fresh = -1;
                  StatFunc::gasdev(fresh);
                  StatFunc::gasdev(fresh);
              });
    block.Add("_ENVIRONMENT_IS_SEX", Take::NextWord, false,
              [this](const Values& v, const std::string&) {
                  _env_is_sex = !v.empty() && data_text::upper(v[0]) == "YES";
              });
    block.Add("_OUTLIER_POSITION", Take::RestOfLine, false,
              [this](const Values& v, const std::string&) {
                  if (v.empty()) throw "No number found after the key word \"_outlier_position\"!";
                  for (const std::string& t : v) _outlier_pos.push_back(SimuText::Integer(t));
              });
    block.Add("_OUTLIER_VALUE", Take::RestOfLine, false,
              [this](const Values& v, const std::string&) {
                  if (v.empty()) throw "No number found after the key word \"_outlier_value\"!";
                  if (v.size() != _outlier_pos.size())
                      throw "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!";
                  for (const std::string& t : v) _outlier_val.push_back(SimuText::Real(t));
              });
    const auto count_key = [&](const char* key, long& out, const char* missing,
                               const char* invalid, bool sex) {
        block.Add(key, Take::RestOfLine, true,
                  [this, &out, missing, invalid, sex](const Values& v, const std::string&) {
                      if (v.empty()) throw missing;
                      out = SimuText::Integer(v[0]);
                      if (out <= 0) throw invalid;
                      if (sex && _env_is_sex) out = 2;
                  });
    };
    count_key("_ENVIRONMENT_NUMBER", _env_n,
              "No number found after the key word \"_environment_number\"!",
              "Invalid value of \"_environment_number\"!", true);
    count_key("_REPLICATION_NUMBER", _rep_n,
              "No number found after the key word \"_replication_number\"!",
              "Invalid value of \"_replication_number\"!", false);
    // A share of environment or replication variance is read only when the
    // design has several environments or replications at that point.
    const auto share_key = [&](const char* key, double& out, const long* levels,
                               const char* missing, const char* invalid) {
        block.Add(key, Take::RestOfLine, true,
                  [&out, levels, missing, invalid](const Values& v, const std::string&) {
                      if (levels && *levels <= 1) {
                          out = 0;
                          return;
                      }
                      if (v.empty()) throw missing;
                      out = SimuText::Real(v[0]);
                      if (!(out >= 0 && out <= 0.99999999)) throw invalid;
                  });
    };
    share_key("_V(EN)/VP", _VEn_ratio, &_env_n, "No value found after the key word \"_V(En)/Vp\"!",
              "Invalid value of \"_V(En)/Vp\"!");
    share_key("_V(RP)/VP", _VRp_ratio, &_rep_n, "No value found after the key word \"_V(Rp)/Vp\"!",
              "Invalid value of \"_V(Rp)/Vp\"!");
    share_key("_V(ER)/VP", _VEr_ratio, nullptr, "No value found after the key word \"_V(Er)/Vp\"!",
              "Invalid value of \"_V(Er)/Vp\"!");
    block.Add("_TRAIT_MEAN", Take::RestOfLine, true, [this](const Values& v, const std::string&) {
        if (v.empty()) throw "No value found after the key word \"_trait_mean\"!";
        _mean = SimuText::Real(v[0]);
    });

    block.Read(in);
    if (!block.Seen("_SEED")) throw "Can not find the key word \"_seed\"!";
    if (!block.Seen("_ENVIRONMENT_NUMBER")) throw "Can not find the key word \"_environment_number\"!";
    if (!block.Seen("_REPLICATION_NUMBER")) throw "Can not find the key word \"_replication_number\"!";
    if (_env_n > 1 && !block.Seen("_V(EN)/VP"))
        throw "Can not find the key word \"_envrionment_variance\"!";
    if (_rep_n > 1 && !block.Seen("_V(RP)/VP"))
        throw "Can not find the key word \"_replication_variance\"!";
    if (!block.Seen("_V(ER)/VP")) throw "Can not find the key word \"_residual_variance\"!";
    // A number of environments or replications read again after its share
    // holds for the share too: one level has no variance to share out.
    if (_env_n <= 1) _VEn_ratio = 0;
    if (_rep_n <= 1) _VRp_ratio = 0;
    if (_VEn_ratio + _VRp_ratio + _VEr_ratio > 0.99999999)
        throw "Eror! _V(En)/Vp+_V(Rp)/Vp+_V(Er)/Vp must be less than 1.0!";
    if (!block.Seen("_TRAIT_MEAN")) throw "Can not find the key word \"_trait_mean\"!";
    // Every outlier position needs its value, also when a position line
    // follows the value line or no value line is given.
    if (_outlier_val.size() != _outlier_pos.size())
        throw "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!";
}

// ------------------------------------------------------------ block 3

void cross_simu::read_popu_info(std::istream& in)
{
    ParamWordBlock block;
    block.Add("_CROSS_INFORMATION", Take::RestOfLine, true,
              [this](const Values& v, const std::string&) {
                  if (v.empty())
                      throw "No information found after the keyword \"_cross_information\"!";
                  for (const std::string& t : v) {
                      if (t == "B1") _cross_code.push_back(1);
                      else if (t == "B2") _cross_code.push_back(2);
                      else if (t == "B3") _cross_code.push_back(3);
                      else if (t == "B4") _cross_code.push_back(4);
                      else if (t == "F") _cross_code.push_back(0);
                      else if (t == "D") _cross_code.push_back(-1);
                      else if (t[0] == 'I') _cross_code.push_back(5);
                  }
              });
    block.Add("_PROGENY_NUMBER", Take::RestOfLine, true,
              [this](const Values& v, const std::string&) {
                  if (v.empty())
                      throw "No population type found after the key word \"_progeny_number\"!";
                  if (v.size() != _cross_code.size())
                      throw "\"_cross_information\" and \"_progeny_number\" could not have "
                            "different generation number!";
                  _popu_size = 1;
                  for (std::size_t k = 0; k < v.size(); ++k) {
                      const long n = SimuText::Integer(v[k]);
                      std::ostringstream os;
                      if (n <= 0) {
                          os << "The " << (k + 1)
                             << "th number after the keyword \"_progeny_number\" is invalid!";
                          throw os.str();
                      }
                      // Tested before the product is formed, so that no count
                      // can overflow it.
                      if (n > 100000 / _popu_size) {
                          os << "Too large population size in the " << (k + 1) << "th generation!";
                          throw os.str();
                      }
                      _popu_size *= n;
                      _progeny_n.push_back(n);
                  }
              });
    block.Read(in);
    if (!block.Seen("_CROSS_INFORMATION")) throw "Can not find the key word \"_cross_information\"!";
    if (!block.Seen("_PROGENY_NUMBER")) throw "Can not find the key word \"_progeny_number\"!";
    check_cross_scheme();
}

void cross_simu::check_cross_scheme()
{
    VecL& code = _cross_code;
    const std::size_t G = code.size();
    if (_organism == 0 && !((G == 1 && code[0] == 0) || (G == 2 && code[0] == 0 && code[1] == 4)))
        throw "A silkworm population can only be simulated with the crossing scheme \"F\" (an F2) "
              "or \"F B4\" (FB4)!";
    for (std::size_t g = 0; g < G; ++g) {
        if (code[g] != 5) continue;
        bool selfings = g >= 9;
        for (std::size_t i = 0; i < g; ++i)
            if (code[i] != 0) selfings = false;
        const bool dh = g == 1 && code[0] == -1;
        if (g + 1 != G || !(selfings || dh))
            throw "The generation code \"I\" after the keyword \"_cross_information\" can only end "
                  "the scheme \"D I\" or a scheme of at least nine \"F\" codes!";
    }
    // A backcross to the kept parent is a backcross to P1 (B3) or P2 (B4)
    // where that parent is P1 or P2; it is written as such.
    for (std::size_t g = 0; g < G; ++g) {
        if (code[g] != 3 && code[g] != 4) continue;
        if (_organism == 0) continue;   // the silkworm design F B4
        const long plain = code[g] - 2;
        if (g == 0 || code[g - 1] == plain) {
            code[g] = plain;
            continue;
        }
        std::ostringstream os;
        os << "The generation code \"B" << code[g] << "\" of generation " << (g + 1)
           << " after the keyword \"_cross_information\" backcrosses to a parent other than "
           << (plain == 1 ? "P1" : "P2") << ": it can only begin the scheme or follow \"B"
           << plain << "\" or \"B" << code[g] << "\"!";
        throw os.str();
    }
}
