// The linkage map of a simulated experiment: drawn from the parameter file's
// chromosome and marker numbers and interval distances, or adopted from a
// map file in the program's own format.
#include <cmath>
#include <sstream>

#include "foundation/StatFunc.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/data_text.h"
#include "simulation/ParamWordBlock.h"
#include "simulation/SimuText.h"
#include "simulation/cross_simu.h"

namespace {

using Take = ParamWordBlock::Take;
using Values = std::vector<std::string>;

// The map file writes lengths with one decimal; the breeding uses the same
// lengths, so that the map written is the map bred on.
double to_tenth(double cM)
{
    return std::round(cM * 10.0) / 10.0;
}

// The count check of a value line with one entry per chromosome.
void check_count(const Values& v, long nc, const char* absent, const char* too_many)
{
    const long n = static_cast<long>(v.size());
    if (n < nc) {
        std::ostringstream os;
        os << (nc - n) << absent;
        throw os.str();
    }
    if (n > nc) throw too_many;
}

}  // namespace

void cross_simu::read_map_info(std::istream& in)
{
    if (!StrFunc::goto_str(in, "_EXISTED_LINKAGE_MAP"))
        throw "Can not find the key word \"_existed_linkage_group\"!";
    std::string line;
    std::getline(in, line);
    Values tok;
    if (StrFunc::split_string(line, tok) == 0)
        throw "Can not find string after the key word \"_existed_linkage_group\"!";
    if (data_text::upper(tok[0]) == "NO") {
        read_simu_map(in);
        return;
    }
    std::string file;
    if (!StrFunc::str_within_quto(line, file))
        throw "Invalid filename after the key word \"_existed_linkage_group\"!";
    read_real_map(file);
}

void cross_simu::read_simu_map(std::istream& in)
{
    Vec dst, var;
    ParamWordBlock block;
    block.Add("_CHROMOSOME_NUMBER", Take::RestOfLine, true, [&](const Values& v, const std::string&) {
        if (v.empty()) throw "No number found after the key word \"_chromosome_number\"!";
        // The value lines read so far hold one entry per chromosome of the
        // number before: another number would leave them short.
        if (block.Seen("_MARKER_NUMBER") || block.Seen("_INTERVAL_DISTANCE"))
            throw "The key word \"_chromosome_number\" must come before the key words "
                  "\"_marker_number\" and \"_interval_distance\"!";
        _chs_n = SimuText::Integer(v[0]);
        if (_chs_n <= 0) throw "Invalid value of \"_chromosome_number\"!";
    });
    block.Add("_MARKER_NUMBER", Take::RestOfLine, true, [this](const Values& v, const std::string&) {
        check_count(v, _chs_n, " number(s) absent after \"_marker_number\"!",
                    "Too many marker numbers specified after \"_marker_number\"!");
        _mk_n.clear();
        _mk_ttl = 0;
        for (long c = 0; c < _chs_n; ++c) {
            const long m = SimuText::Integer(v[c]);
            // A chromosome of one marker has no interval to hold a QTL, and the
            // map file refuses it.
            if (m < 2) {
                std::ostringstream os;
                os << "The marker number \"" << v[c] << "\" of chromosome " << (c + 1)
                   << " after \"_marker_number\" is invalid: a chromosome needs at least two "
                      "markers!";
                throw os.str();
            }
            // Tested before the sum is formed, so that no count can overflow it.
            if (m > kMaxMarkers - _mk_ttl) {
                std::ostringstream os;
                os << "Too many markers after \"_marker_number\": chromosome " << (c + 1)
                   << " brings the total above " << kMaxMarkers << "!";
                throw os.str();
            }
            _mk_n.push_back(m);
            _mk_ttl += m;
        }
        _mk_name.clear();
        for (long i = 1; i <= _mk_ttl; ++i) _mk_name.push_back("MK" + std::to_string(i));
    });
    // Distances and variances are whole numbers; a negative one cannot give
    // a map.
    const auto whole_values = [this](const Values& v, Vec& out, const char* absent,
                                      const char* too_many, const char* what) {
        check_count(v, _chs_n, absent, too_many);
        out.clear();
        for (long c = 0; c < _chs_n; ++c) {
            const double d = static_cast<double>(SimuText::Integer(v[c]));
            if (d < 0) {
                std::ostringstream os;
                os << "The " << what << " \"" << v[c] << "\" of chromosome " << (c + 1)
                   << " is negative!";
                throw os.str();
            }
            out.push_back(d);
        }
    };
    block.Add("_INTERVAL_DISTANCE", Take::RestOfLine, true,
              [&](const Values& v, const std::string&) {
                  whole_values(v, dst, " value(s) absent after \"_interval_distance\"!",
                               "Too many interval distances specified after \"_interval_distance\"!",
                               "interval distance");
              });
    // The intervals are drawn as soon as the variances are read, from the
    // marker numbers and distances read before them.
    block.Add("_DISTANCE_VARIANCE", Take::RestOfLine, true,
              [&](const Values& v, const std::string&) {
                  whole_values(v, var, " value(s) absent after \"_distance_variance\"!",
                               "Too many interval distances specified after \"_distance_variance\"!",
                               "distance variance");
                  if (!block.Seen("_MARKER_NUMBER") || !block.Seen("_INTERVAL_DISTANCE"))
                      throw "The key word \"_distance_variance\" must follow the key words "
                            "\"_marker_number\" and \"_interval_distance\"!";
                  gnrt_itvl_dst(dst, var);
              });
    block.Read(in);
    if (!block.Seen("_CHROMOSOME_NUMBER")) throw "Can not find the key word \"_chromosome_number\"!";
    if (!block.Seen("_MARKER_NUMBER")) throw "Can not find the key word \"_marker_number\"!";
    if (!block.Seen("_INTERVAL_DISTANCE")) throw "Can not find the key word \"_interval_distance\"!";
    if (!block.Seen("_DISTANCE_VARIANCE")) throw "Can not find the key word \"_distance_variance\"!";
}

void cross_simu::gnrt_itvl_dst(const Vec& dst, const Vec& var)
{
    // A fixed seed of its own: the same parameters give the same map in
    // every run, whatever g_seed is.
    long seed = -2551949;
    _itvl_dst.assign(static_cast<std::size_t>(_chs_n), Vec());
    for (long c = 0; c < _chs_n; ++c) {
        Vec& len = _itvl_dst[c];
        StatFunc::gasdev_seq(seed, len, _mk_n[c] - 1, dst[c], var[c]);
        for (double& d : len)
            if (d < 0.1) d = StatFunc::UniformDev(1, 10, seed);
        for (std::size_t j = 0; j < len.size(); ++j) {
            len[j] = to_tenth(len[j]);
            if (!(len[j] <= 200)) {
                std::ostringstream os;
                os << "The simulated interval " << (j + 1) << " of chromosome " << (c + 1) << " is "
                   << len[j] << " cM long, more than the 200 cM a map file can hold: give chromosome "
                   << (c + 1) << " a smaller interval distance or distance variance!";
                throw os.str();
            }
        }
    }
    // A simulated map is bred and written with Haldane's map function.
    _map_func_word = "H";
    _breed_kosambi = false;
}

void cross_simu::read_real_map(const std::string& map_file)
{
    data holder;
    holder.read_map_file_TSL(map_file);
    _real_map_file = map_file;
    _chs_n = holder.LG_num();
    _mk_n.clear();
    _itvl_dst.assign(static_cast<std::size_t>(_chs_n), Vec());
    _mk_ttl = 0;
    for (long c = 0; c < _chs_n; ++c) {
        const long m = holder.mk_num_per_LG(c);
        _mk_n.push_back(m);
        _mk_ttl += m;
        for (long j = 1; j < m; ++j) _itvl_dst[c].push_back(to_tenth(holder.M_dst(c, j)));
    }
    _mk_name.clear();
    for (long i = 1; i <= _mk_ttl; ++i) _mk_name.push_back("Mk" + std::to_string(i));
    // Kosambi maps breed with Kosambi's function; Haldane-Waddington maps
    // describe lines after many meioses, so each meiosis of the breeding takes
    // Haldane's fraction, while the map file keeps the word it was given.
    _map_func_word = holder.get_map_func();
    _breed_kosambi = _map_func_word == "K";
}
