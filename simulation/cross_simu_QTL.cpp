// The QTL and epistasis blocks of the parameter file.
#include <algorithm>
#include <numeric>
#include <sstream>

#include "foundation/StrFunc.h"
#include "simulation/ParamEntryBlock.h"
#include "simulation/SimuText.h"
#include "simulation/cross_simu.h"

namespace {

using Tokens = std::vector<std::string>;

// The count after a block's count key: the rest of its line, or the text
// for a line without a value.
bool count_line(std::istream& in, Tokens& tok)
{
    // Only the rest of the current line is read, so a count written on the following line is
    // reported as absent.
    std::string line;
    std::getline(in, line);
    tok.clear();
    return StrFunc::split_string(line, tok) > 0;
}

// The result is a std::string, so "throw of(...)" throws that type while the bare literals
// elsewhere throw const char*. A handler needs both types to see every message of these readers.
std::string of(const char* head, const std::string& name, const char* tail = "!")
{
    return head + name + tail;
}

// An effect or variance key of an entry: the list whose last entry it
// fills, the key as messages write it, and for a variance the text of a
// negative value (nullptr for an effect).
struct ValueKey {
    // Compared exactly with the first token of a line, hence the upper-case spelling beside the
    // mixed-case one in text.
    const char* key;
    const char* text;
    std::vector<double>* list;
    const char* negative;
};

// Takes t when its key is one of keys and returns true.  kind: "QTL " or
// "epitasis ", as the messages of an entry without a value name the entry.
// A variance means nothing in one environment (the line is ignored) and is
// never negative.
bool value_key(const Tokens& t, const std::vector<ValueKey>& keys, const char* kind,
               const std::string& name, long env_n)
{
    // Writes through back(), so the caller must have appended this entry's slot to each list
    // before any of its key lines arrives. An unlisted key gives false, which both readers ignore.
    for (const ValueKey& k : keys) {
        if (t[0] != k.key) continue;
        // Tested before the value is looked at: with one environment even a variance line that has
        // no value or a negative one is accepted, and the entry keeps its 0.
        if (k.negative && env_n <= 1) return true;
        if (t.size() < 2)
            throw std::string("No value found after the key word \"") + k.text + "\" of " + kind +
                name + "!";
        const double v = SimuText::Real(t[1]);
        if (k.negative && v < 0) throw k.negative + name + "!";
        k.list->back() = v;
        return true;
    }
    return false;
}

// Element k of the result is v[order[k]]: {a, b, c} with order {2, 0, 1} becomes {c, a, b}.
// Elements are moved out, so order must name each index exactly once; a repeated index would fetch
// a moved-from value.
template <class T>
void permute(std::vector<T>& v, const std::vector<std::size_t>& order)
{
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i : order) out.push_back(std::move(v[i]));
    v.swap(out);
}

}  // namespace

// Needs the linkage map and _env_n beforehand: entries are checked against _chs_n, _mk_n and
// _itvl_dst, and variances depend on the number of environments. Entries are appended to the
// lists, so these must be empty on entry.
void cross_simu::read_QTL_info(std::istream& in)
{
    if (!StrFunc::goto_str(in, "_QTL_NUMBER"))
        throw "Can not find the key word \"_QTL_number\" in parameter file!";
    Tokens tok;
    if (!count_line(in, tok))
        throw "No value found after the key word \"_QTL_number\" in parameter file!";
    const long n = SimuText::Integer(tok[0]);
    // At least one QTL is required, unlike the epistasis count, which may be 0.
    if (n <= 0) throw "Invalid value of \"_QTL_num\"!";

    // The lists grow entry by entry, so a count far beyond the file's
    // entries sizes nothing before it is reported.
    std::string name;
    // State of the entry being read. The callbacks below share it by reference, and the first of
    // them resets it, so nothing carries over from one QTL to the next.
    bool have_chs = false, have_itvl = false;
    long chs = 0, itvl = 0;
    double dst = 0;
    bool have_dst = false;
    const auto interval_length = [&]() { return _itvl_dst[chs - 1][itvl - 1]; };
    // A chromosome of 5 markers has intervals 1 to 4. The check indexes _mk_n with chs - 1, so chs
    // must have been validated first.
    const auto check_interval = [&]() {
        if (itvl < 1 || itvl > _mk_n[chs - 1] - 1)
            throw of("Invalid number of \"_mark_interval\" for QTL ", name);
    };
    // The QTL may sit on the left marker but not on the right one: in an interval of 10 cM, 0 and
    // 9.9 pass and 10 is refused. The negated form also refuses a NaN, for which both comparisons
    // are false.
    const auto check_distance = [&]() {
        if (!(dst >= 0 && dst <= interval_length() - 1e-8))
            throw of("The distance between QTL ", name,
                     " and its left marker exceed the distance of the marker interval!");
    };
    // The table points to the lists, not to their elements, so it stays valid when push_back
    // reallocates them.
    const std::vector<ValueKey> values = {
        {"_A_EFFECT", "_A_effect", &_QTL_a, nullptr},
        {"_D_EFFECT", "_D_effect", &_QTL_d, nullptr},
        {"_AE_VARIANCE", "_AE_variance", &_QTL_ae_var, "Invalid AE variance of QTL "},
        {"_DE_VARIANCE", "_DE_variance", &_QTL_de_var, "Invalid DE variance of QTL "},
    };

    ParamEntryBlock block({"_QTL", "_QTL_END", "_QTL", "_QTL_end", "QTL",
                           "Invalid serial number of the QTL "});
    // The three callbacks open an entry, take one of its key lines, and close it.
    block.Read(
        in, n,
        [&](long, const std::string& entry) {
            name = entry;
            have_chs = have_itvl = have_dst = false;
            chs = itvl = 0;
            dst = 0;
            // Name, effects and variances get their slot at the start, with 0 standing for a key
            // that is not given. Chromosome, interval, distance and site are appended only when
            // the entry closes, so the lists have equal lengths only between entries.
            _QTL_name.push_back(entry);
            _QTL_a.push_back(0);
            _QTL_d.push_back(0);
            _QTL_ae_var.push_back(0);
            _QTL_de_var.push_back(0);
        },
        [&](const Tokens& t) {
            const std::string& key = t[0];
            if (key == "_IN_CHROMOSOME") {
                if (t.size() < 2)
                    throw of("No value found after the key word \"_in_chromosome\" of QTL ", name);
                chs = SimuText::Integer(t[1]);
                if (chs < 1 || chs > _chs_n)
                    throw of("Invalid number of \"_in_chromosome\" for QTL ", name);
                have_chs = true;
            } else if (key == "_MARKER_INTERVAL") {
                if (t.size() < 2)
                    throw of("No number found after the key word \"_marker_interval\" of QTL ", name);
                // Without a chromosome chs is still 0, and check_interval would index _mk_n at -1.
                if (!have_chs)
                    throw of("The key word \"_in_chromosome\" must come before \"_marker_interval\" "
                             "in QTL ", name);
                itvl = SimuText::Integer(t[1]);
                check_interval();
                have_itvl = true;
            } else if (key == "_DISTANCE") {
                if (t.size() < 2)
                    throw of("No value found after the key word \"_distance\" of QTL ", name);
                // interval_length needs both numbers; have_itvl alone proves them, because the
                // interval is accepted only after a chromosome.
                if (!have_itvl)
                    throw of("The key words \"_in_chromosome\" and \"_marker_interval\" must come "
                             "before \"_distance\" in QTL ", name);
                dst = SimuText::Real(t[1]);
                check_distance();
                have_dst = true;
            } else {
                value_key(t, values, "QTL ", name, _env_n);
            }
        },
        [&]() {
            if (!have_chs) throw of("Can not find the key word \"_in_chromosome\" of QTL ", name);
            if (!have_itvl) throw of("Can not find the key word \"_marker_interval\" of QTL ", name);
            // A chromosome named again after the interval must still hold it.
            check_interval();
            // The chromosome or interval may also have been given again after the distance, so the
            // distance is tested against the final interval. Without "_distance" the QTL stays at
            // 0, on its left marker.
            if (have_dst) check_distance();
            double site = dst;
            // Adds the intervals left of the QTL's own to get the position from the chromosome's
            // first marker. With intervals 10, 20 and 15, interval 3 and distance 5, the site is
            // 10 + 20 + 5 = 35.
            for (long j = 0; j + 1 < itvl; ++j) site += _itvl_dst[chs - 1][j];
            _QTL_chs.push_back(chs);
            _QTL_mk_itvl.push_back(itvl);
            _QTL_dst.push_back(dst);
            _QTL_site.push_back(site);
        });
    _QTL_n = n;
    // Has to wait until the last entry is closed, since value_key fills the last element of each
    // list and the lists must be of equal length to be permuted.
    sort_QTL();
}

void cross_simu::sort_QTL()
{
    // Breeding places the QTL on the loci in list order, so the list must
    // run in map order; entries at one position keep their file order.
    std::vector<std::size_t> order(_QTL_name.size());
    std::iota(order.begin(), order.end(), 0);
    // init_cross walks the map with a single cursor into these lists. A QTL behind its place would
    // never match, and the cursor would stop there, leaving it and all later QTL without a locus.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        if (_QTL_chs[a] != _QTL_chs[b]) return _QTL_chs[a] < _QTL_chs[b];
        if (_QTL_mk_itvl[a] != _QTL_mk_itvl[b]) return _QTL_mk_itvl[a] < _QTL_mk_itvl[b];
        return _QTL_dst[a] < _QTL_dst[b];
    });
    // These lists are parallel, one element per QTL. Any further list filled by read_QTL_info must
    // be permuted here too, or its values would end up with other QTL.
    permute(_QTL_name, order);
    permute(_QTL_chs, order);
    permute(_QTL_mk_itvl, order);
    permute(_QTL_dst, order);
    permute(_QTL_site, order);
    permute(_QTL_a, order);
    permute(_QTL_d, order);
    permute(_QTL_ae_var, order);
    permute(_QTL_de_var, order);
}

// Must run after read_QTL_info, because each partner is looked up among the QTL names. The
// epistasis lists are appended to and keep file order.
void cross_simu::read_epi_info(std::istream& in)
{
    if (!StrFunc::goto_str(in, "_EPISTASIS_NUMBER"))
        throw "Can not find the key word \"_epistasis_number\" in parameter file!";
    Tokens tok;
    if (!count_line(in, tok))
        throw "No value found after the key word \"_epistasis_number\" in parameter file!";
    const long n = SimuText::Integer(tok[0]);
    if (n < 0) throw "Invalid value of \"_epistasis_num\"!";
    _epi_n = n;
    if (n == 0) return;

    std::string name;
    bool have_i = false, have_j = false;
    // Stores the partner's name rather than its index, so the pair does not depend on the order
    // sort_QTL gave the list. A name that matches no QTL exactly is refused.
    const auto qtl = [&](const Tokens& t, const char* missing, const char* invalid,
                         std::string& out) {
        if (t.size() < 2) throw of(missing, name);
        if (std::find(_QTL_name.begin(), _QTL_name.end(), t[1]) == _QTL_name.end())
            throw of(invalid, name);
        out = t[1];
    };
    // As for the QTL: a variance is ignored in one environment, never negative.
    const std::vector<ValueKey> values = {
        {"_AA_EFFECT", "_AA_effect", &_epi_aa, nullptr},
        {"_AD_EFFECT", "_AD_effect", &_epi_ad, nullptr},
        {"_DA_EFFECT", "_DA_effect", &_epi_da, nullptr},
        {"_DD_EFFECT", "_DD_effect", &_epi_dd, nullptr},
        {"_AAE_VARIANCE", "_AAE_variance", &_epi_aae_var, "Invalid AAE variance of epistasis "},
        {"_ADE_VARIANCE", "_ADE_variance", &_epi_ade_var, "Invalid ADE variance of epistasis "},
        {"_DAE_VARIANCE", "_DAE_variance", &_epi_dae_var, "Invalid DAE variance of epistasis "},
        {"_DDE_VARIANCE", "_DDE_variance", &_epi_dde_var, "Invalid DDE variance of epistasis "},
    };

    ParamEntryBlock block({"_EPISTASIS", "_EPISTASIS_END", "_epistasis", "_epistasis_end",
                           "epistasis", "Invalid name of epi "});
    block.Read(
        in, n,
        [&](long, const std::string& entry) {
            name = entry;
            have_i = have_j = false;
            _epi_name.push_back(entry);
            _epi_QTL_i.emplace_back();
            _epi_QTL_j.emplace_back();
            // Each of the eight lists gets its 0 here, so that value_key finds this entry at
            // back() and an effect not given counts as 0.
            for (Vec* v : {&_epi_aa, &_epi_ad, &_epi_da, &_epi_dd, &_epi_aae_var, &_epi_ade_var,
                           &_epi_dae_var, &_epi_dde_var})
                v->push_back(0);
        },
        [&](const Tokens& t) {
            const std::string& key = t[0];
            if (key == "_QTL_I") {
                qtl(t, "No QTL found after the key word \"_QTL_i\" of epitasis ",
                    "Invalid serial number QTL_i for epistasis ", _epi_QTL_i.back());
                have_i = true;
            } else if (key == "_QTL_J") {
                qtl(t, "No QTL serial number found after the key word \"_QTL_j\" of epitasis ",
                    "Invalid serial number QTL_j for epistasis ", _epi_QTL_j.back());
                have_j = true;
            } else {
                value_key(t, values, "epitasis ", name, _env_n);
            }
        },
        [&]() {
            // The empty partner names appended at the start must not survive, so both keys are
            // mandatory, in either order.
            if (!have_i) throw of("Can not find the key word \"_QTL_i\" of epistasis ", name);
            if (!have_j) throw of("Can not find the key word \"_QTL_j\" of epistasis ", name);
        });
}
