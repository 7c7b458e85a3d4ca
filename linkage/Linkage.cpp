/*
 * Estimates how far apart markers lie, going from raw genotype codes to a matrix of distances in
 * cM. Initialize copies data and settings, DetectMarType and Selectmarker settle which rows
 * survive, and MLAlgrithm recodes them, counts joint classes for each pair and picks the likeliest
 * r from a table computed beforehand. A population model writes _pair_pro through ProRem and the
 * _seg ratios through Pro, so these members hold whatever the last call left there. f, maxf,
 * MarLink and EmAlgrithm handle one pair at a time and overwrite the same _pair_pro.
 */
#include "linkage/Linkage.h"

#include <sstream>

#include "foundation/GlobVarb.h"
#include "linkage/mk_data.h"
#include "population/data_text.h"

// A codominant marker has three codes and a dominant one two, which gives 3 x 3, 3 x 2 or 2 x 2
// classes. The order has to match the numbers PairType returns.
const std::vector<long> Linkage::kClassNum = {9, 6, 6, 4, 4, 4, 4};

namespace {

// At most this many EM steps; a pair that has not settled by then keeps the
// last estimate.
constexpr long kMaxEmSteps = 10000;

bool within(double x, double v)
{
    return v - 1e-6 < x && x < v + 1e-6;
}

Linkage::Matrix sized_tables()
{
    Linkage::Matrix t;
    for (long n : Linkage::kClassNum) t.emplace_back(static_cast<std::size_t>(n), 0.0);
    return t;
}

}  // namespace

Linkage::Linkage() = default;
Linkage::~Linkage() = default;

void Linkage::Run() {}
void Linkage::Putoutfile() {}
void Linkage::ProRem(double) {}
void Linkage::Pro() {}

bool Linkage::AllowedLevel(double level)
{
    return within(level, 0.05) || within(level, 0.025) || within(level, 0.01) || within(level, 0.005);
}

double Linkage::ChiCritical(double level, long df)
{
    // Any df other than 1 reads the column for 2; that is enough for single markers, which have at
    // most three classes.
    if (within(level, 0.05)) return df == 1 ? 3.841 : 5.991;
    if (within(level, 0.025)) return df == 1 ? 5.024 : 7.378;
    if (within(level, 0.01)) return df == 1 ? 6.635 : 9.21;
    return df == 1 ? 7.879 : 10.597;
}

bool Linkage::f1(double x, long) const
{
    return x > ChiCritical(_SL_filter, 1);
}

bool Linkage::f2(double x, long) const
{
    return x > ChiCritical(_SL_filter, 2);
}

void Linkage::Initialize(mk_data* mk, const std::string& map_file, const std::string& data_file)
{
    _mk_data = mk;
    _marker_file = mk->file_name();
    _map_file = map_file;
    _data_file = data_file;
    _cross_over = mk->HaveCrossOver();
    _popu_type = mk->PopuType();
    // ReadConfig reads _cross_over, _popu_type and _mk_data, so all three have to be set before
    // this call.
    ReadConfig();
    _mk_name = mk->get_mk_name();
    _indi_sex = mk->get_indi_sex();
    _mk_codon = mk->get_mk_codon();
    _indi_indx = mk->get_indi_indx();
    _mk_genotype = mk->get_mk_genotype();
    _mk_num = static_cast<long>(_mk_genotype.size());
    // The tables need their full size and zeros here, because FixedLineClasses and FixedLineRatios
    // write by index and leave the impossible classes untouched.
    _pair_pro = sized_tables();
    _pair_rec = sized_tables();
    _seg_cod.assign(3, 0.0);
    _seg_F1P1.assign(2, 0.0);
    _seg_F1P2.assign(2, 0.0);
    _mk_data = nullptr;   // not used after this point
}

void Linkage::ReadConfig()
{
    _eps = 1e-6;
    _tol = 0.001;
    _cross_hist.clear();
    if (_cross_over) {
        // An entry is {step code, generations}, with 1 for selfing, 2 for a backcross to P1 and 3
        // for a backcross to P2, as CrossElse reads them.
        if (_popu_type == 3) _cross_hist = {{1, 1}};
        if (_popu_type == 4) _cross_hist = {{2, 1}};
        if (_popu_type == 5) _cross_hist = {{3, 1}};
        if (_popu_type == 6) {
            std::vector<long> codes;
            _mk_data->BCxFyPopuCode(codes);
            for (long c : codes) {
                // Equal neighbouring codes merge into one run and the order of generations is
                // kept: 2, 2, 1 becomes {2, 2}, {1, 1}.
                if (!_cross_hist.empty() && _cross_hist.back()[0] == c)
                    ++_cross_hist.back()[1];
                else
                    _cross_hist.push_back({c, 1});
            }
        }
        const std::string name = _mk_data ? data_text::upper(_mk_data->popu_name()) : std::string();
        _line_cross = _popu_type == 3 && (name == "IF2RI" || name == "RIX");
    }
    _SL_filter = g_LG_SL_FltMk;
    if (!AllowedLevel(_SL_filter)) throw "Invalid significant level for filter markers!";
    _est_mtd = 0;
    _map_func = g_LG_MapFunc;
    if (_map_func != 0 && _map_func != 1) throw "Invalid map function for linkage grouping!";
    _group_crit = g_LG_GroupCrit;
    if (_group_crit != 0 && _group_crit != 1) throw "Invalid grouping criteria!";
    if (_group_crit == 0) {
        _SL_group = g_LG_SL_Group;
        if (!AllowedLevel(_SL_group)) throw "Invalid significant level for grouping!";
    } else {
        _group_dst = g_LG_GroupDistance;
        // The negated range also refuses a NaN. The upper bound equals the cap that
        // TransGenDistance puts on distances.
        if (!(_group_dst >= 0.0 && _group_dst <= 120.0)) throw "Invalid critical distance for grouping!";
    }
    _order_mtd = 0;
    _join_frac = 0.1;
    if (!_cross_over && _popu_type == 3) _SL_sex = g_LG_SL_FltMk;
}

long Linkage::RowKind(long i) const
{
    const std::size_t at = RowsMapped() ? static_cast<std::size_t>(_mk_idx[static_cast<std::size_t>(i)])
                                        : static_cast<std::size_t>(i);
    return _mk_kind[at];
}

const std::string& Linkage::RowName(long i) const
{
    const std::size_t at = RowsMapped() ? static_cast<std::size_t>(_mk_idx[static_cast<std::size_t>(i)])
                                        : static_cast<std::size_t>(i);
    return _mk_name[at];
}

void Linkage::DetectMarType()
{
    const char f1p1 = Code(3), f1p2 = Code(4);
    _mk_kind.assign(_mk_genotype.size(), 0);
    for (std::size_t m = 0; m < _mk_genotype.size(); ++m) {
        // Kind 1 is the default, so a row without a dominant code, even a wholly missing one,
        // counts as codominant. Otherwise the first dominant code met decides. A code the file did
        // not give is '\0' and matches nothing.
        long kind = 1;
        for (char g : _mk_genotype[m]) {
            if (f1p1 != '\0' && g == f1p1) {
                kind = 2;
                break;
            }
            if (f1p2 != '\0' && g == f1p2) {
                kind = 3;
                break;
            }
        }
        _mk_kind[m] = kind;
    }
}

void Linkage::Selectmarker()
{
    // The expected ratios must be filled before any row is tested against them.
    Pro();
    const std::size_t rows = _mk_genotype.size();
    std::vector<bool> removed(rows, false);
    for (std::size_t i = 0; i < rows; ++i) {
        const long kind = RowKind(static_cast<long>(i));
        std::vector<char> codes;
        const std::vector<double>* ratio = nullptr;
        if (kind == 1) {
            // The codes stand in the order of the ratio entries, P1, F1, P2; for the dominant
            // kinds it is the dominant code, then the other homozygote. RecodeRow uses the same
            // order.
            codes = {Code(0), Code(2), Code(1)};
            ratio = &_seg_cod;
        } else if (kind == 2) {
            codes = {Code(3), Code(1)};
            ratio = &_seg_F1P1;
        } else {
            codes = {Code(4), Code(0)};
            ratio = &_seg_F1P2;
        }
        std::vector<double> count(codes.size(), 0.0);
        for (char g : _mk_genotype[i])
            for (std::size_t c = 0; c < codes.size(); ++c)
                if (codes[c] != '\0' && g == codes[c]) {
                    count[c] += 1.0;
                    break;
                }
        double n = 0.0;
        for (double c : count) n += c;
        long k = 0;
        // Chi-square of observed against expected counts. In an F2, counts of 40, 40, 20 stand
        // against 25, 50, 25 and give 9 + 2 + 1 = 12, above 5.991 for two degrees of freedom at
        // 0.05, so the marker goes.
        double x2 = 0.0;
        for (std::size_t c = 0; c < codes.size(); ++c) {
            const double p = (*ratio)[c];
            // A class expected at zero would divide by zero. Skipping it also lowers the degrees
            // of freedom, while individuals seen in it still count in n.
            if (p > -_eps && p < _eps) continue;
            ++k;
            const double e = n * p;
            x2 += (count[c] - e) * (count[c] - e) / e;
        }
        // With fewer than two expected classes the marker cannot segregate in this population and
        // is removed whatever its counts. A row without a usable code has n = 0 and passes the
        // second test.
        if (k < 2)
            removed[i] = true;
        else if (n > 0.0 && x2 > ChiCritical(_SL_filter, k - 1))
            removed[i] = true;
    }

    // Compact the rows and the lists they point into, keeping their order.
    std::vector<std::vector<char>> genotype;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows; ++i)
        if (!removed[i]) {
            genotype.push_back(std::move(_mk_genotype[i]));
            ++kept;
        }
    _mk_num -= static_cast<long>(rows - kept);
    if (!RowsMapped()) {
        std::vector<long> kind;
        std::vector<std::string> name;
        for (std::size_t i = 0; i < rows; ++i)
            if (!removed[i]) {
                kind.push_back(_mk_kind[i]);
                name.push_back(std::move(_mk_name[i]));
            }
        _mk_kind.swap(kind);
        _mk_name.swap(name);
    } else {
        // List entries of removed rows go; every stored list index moves
        // down by the number of removed entries below it.
        std::vector<bool> gone(_mk_name.size(), false);
        for (std::size_t i = 0; i < rows; ++i)
            if (removed[i]) gone[static_cast<std::size_t>(_mk_idx[i])] = true;
        // With four list entries and entry 1 removed, shift becomes 0, 0, 1, 1, so a stored index
        // 3 turns into 2 and still names the same marker.
        std::vector<long> shift(_mk_name.size(), 0);
        long below = 0;
        std::vector<long> kind;
        std::vector<std::string> name;
        for (std::size_t x = 0; x < _mk_name.size(); ++x) {
            shift[x] = below;
            if (gone[x]) {
                ++below;
                continue;
            }
            kind.push_back(_mk_kind[x]);
            name.push_back(std::move(_mk_name[x]));
        }
        std::vector<long> idx;
        for (std::size_t i = 0; i < rows; ++i)
            if (!removed[i]) idx.push_back(_mk_idx[i] - shift[static_cast<std::size_t>(_mk_idx[i])]);
        // Sex-linked rows are not filtered here, but they index the same list, so their indices
        // have to move as well.
        for (long& s : _sex_mk_idx) s -= shift[static_cast<std::size_t>(s)];
        _mk_idx.swap(idx);
        _mk_kind.swap(kind);
        _mk_name.swap(name);
    }
    _mk_genotype.swap(genotype);
    _linked.assign(kept, std::vector<long>(kept, 0));
}

long Linkage::PairType(long ki, long kj, bool& swapped)
{
    swapped = false;
    if (ki == 1 && kj == 1) return 0;
    if (ki == 1 || kj == 1) {
        // Kinds 2 and 1 give type 1 with swapped set, which tells CountClasses to put the second
        // marker's code first.
        swapped = kj == 1;
        const long dom = ki == 1 ? kj : ki;
        return dom == 2 ? 1 : 2;
    }
    if (ki == 2 && kj == 2) return 3;
    if (ki == 3 && kj == 3) return 4;
    return ki == 2 ? 5 : 6;
}

std::vector<std::uint8_t> Linkage::RecodeRow(const std::vector<char>& row, long kind) const
{
    char code[3] = {'\0', '\0', '\0'};
    if (kind == 1) {
        code[0] = Code(0);
        code[1] = Code(2);
        code[2] = Code(1);
    } else if (kind == 2) {
        code[0] = Code(3);
        code[1] = Code(1);
    } else {
        code[0] = Code(4);
        code[1] = Code(0);
    }
    // Everything starts as 3, the mark for missing, and only a matching code replaces it. For
    // dominant kinds code[2] stays '\0', so the value 2 does not occur.
    std::vector<std::uint8_t> out(row.size(), 3);
    for (std::size_t k = 0; k < row.size(); ++k)
        for (std::uint8_t v = 0; v < 3; ++v)
            if (code[v] != '\0' && row[k] == code[v]) {
                out[k] = v;
                break;
            }
    return out;
}

void Linkage::CountClasses(const std::vector<std::uint8_t>& ci, const std::vector<std::uint8_t>& cj, long type,
                           bool swapped, std::vector<double>& counts, const std::vector<std::uint8_t>* group,
                           std::uint8_t which)
{
    // Four values per marker make 16 cells, so missing codes can be tallied without a test. The
    // loops below stop before 3 and thereby drop an individual missing at either marker. Values
    // above 3 would break the indexing.
    long hist[16] = {0};
    const std::size_t n = ci.size();
    if (group) {
        for (std::size_t k = 0; k < n; ++k)
            if ((*group)[k] == which) ++hist[ci[k] * 4 + cj[k]];
    } else {
        for (std::size_t k = 0; k < n; ++k) ++hist[ci[k] * 4 + cj[k]];
    }
    const long base = type == 0 ? 3 : 2;
    counts.assign(static_cast<std::size_t>(kClassNum[static_cast<std::size_t>(type)]), 0.0);
    for (long a = 0; a < 3; ++a)
        for (long b = 0; b < 3; ++b) {
            const long h = hist[a * 4 + b];
            if (h == 0) continue;
            // For a dominant first marker with code 1 and a codominant second one with code 2,
            // swapped gives 2 * 2 + 1 = class 5, the same class as in the opposite order.
            const long cls = swapped ? base * b + a : base * a + b;
            counts[static_cast<std::size_t>(cls)] += static_cast<double>(h);
        }
}

std::vector<double> Linkage::Candidates(double lo, double hi, double tol)
{
    std::vector<std::pair<double, double>> level = {{lo, hi}};
    // Intervals on one level have equal width, so the first stands for all. From [0, 0.5] with tol
    // 0.001, nine halvings leave 512 intervals of about 0.00098, with midpoints from about 0.0005
    // to 0.4995; r is thus never exactly 0 or 0.5.
    while (level.front().second - level.front().first > tol) {
        std::vector<std::pair<double, double>> next;
        next.reserve(level.size() * 2);
        for (const auto& iv : level) {
            const double mid = (iv.first + iv.second) / 2;
            next.push_back({iv.first, mid});
            next.push_back({mid, iv.second});
        }
        level.swap(next);
    }
    std::vector<double> mids;
    mids.reserve(level.size());
    for (const auto& iv : level) mids.push_back((iv.first + iv.second) / 2);
    return mids;
}

std::size_t Linkage::Knockout(const std::vector<double>& value, double eps)
{
    std::vector<std::size_t> win(value.size());
    for (std::size_t m = 0; m < win.size(); ++m) win[m] = m;
    while (win.size() > 1) {
        // Halving drops the last entry of an odd list, so the number of values has to be a power
        // of two, as Candidates delivers.
        std::vector<std::size_t> next(win.size() / 2);
        for (std::size_t k = 0; k < next.size(); ++k) {
            const std::size_t a = win[2 * k], b = win[2 * k + 1];
            // Near ties go to the right, towards larger r. A pair without any jointly scored
            // individual has a flat likelihood and so ends at the last candidate, practically
            // unlinked.
            next[k] = value[b] + eps >= value[a] ? b : a;
        }
        win.swap(next);
    }
    return win.empty() ? 0 : win[0];
}

double Linkage::ClassTerm(double count, double p, bool never, double (*log)(double))
{
    // The test for an empty class also prevents 0 times minus infinity, a NaN that would spoil the
    // whole sum.
    if (never || count == 0.0) return 0.0;
    return p > 0.0 ? count * log(p) : -HUGE_VAL;
}

const std::vector<std::vector<char>>& Linkage::NeverClasses()
{
    // Building the table runs ProRem over all candidates and leaves _pair_pro at r = 0.5, so
    // callers fetch these flags before they set their own r.
    if (_never.empty()) _never = BuildTable([this](double r) { ProRem(r); }, _pair_pro).never;
    return _never;
}

double Linkage::f(double r, long type, std::vector<double> counts)
{
    const std::vector<char>& never = NeverClasses()[static_cast<std::size_t>(type)];
    ProRem(r);
    const std::vector<double>& p = _pair_pro[static_cast<std::size_t>(type)];
    double sum = 0.0;
    // The multinomial constant is left out: it does not depend on r and cannot change which
    // candidate wins.
    for (std::size_t c = 0; c < p.size(); ++c) sum += ClassTerm(counts[c], p[c], never[c] != 0, std::log);
    return sum;
}

double Linkage::maxf(double lo, double hi, long type, const std::vector<double>& counts)
{
    const std::vector<double> cand = Candidates(lo, hi, _tol);
    std::vector<double> value(cand.size());
    // Each candidate costs a ProRem call here, whereas MLAlgrithm reads the same logarithms from
    // its table.
    for (std::size_t m = 0; m < cand.size(); ++m) value[m] = f(cand[m], type, counts);
    return cand[Knockout(value, _eps)];
}

double Linkage::EmAlgrithm(std::vector<double> counts, long type)
{
    // This reference is kept across the ProRem calls below, so a model has to fill _pair_rec in
    // place and not rebuild it the way CrossElse rebuilds _pair_pro.
    const std::vector<double>& rec = _pair_rec[static_cast<std::size_t>(type)];
    double total = 0.0;
    for (double c : counts) total += c;
    double r_old = 0.25;
    ProRem(r_old);
    bool offered = false;
    // Checked only after a ProRem call, since the model fills _pair_rec there. An all-zero row
    // means that it offers no recombinant counts, as with CrossRI and CrossElse.
    for (double x : rec) offered = offered || x != 0.0;
    if (!offered) throw "The EM estimate is not available for this population! Linkage::EmAlgrithm";
    if (total <= 0.0) return 0.5 - _eps;
    double r_new = r_old;
    for (long step = 0; step < kMaxEmSteps; ++step) {
        double sum = 0.0;
        for (std::size_t c = 0; c < counts.size(); ++c) sum += counts[c] * rec[c];
        // The new r is the expected share of recombinant gametes. With 20 recombinants among 100
        // doubled haploids the first step gives 0.2 and the second repeats it, which ends the
        // loop.
        r_new = sum / total;
        ProRem(r_new);
        if (std::fabs(r_new - r_old) <= 1e-6) break;
        r_old = r_new;
    }
    return r_new;
}

bool Linkage::MarLink(std::vector<double> counts, long type, double r)
{
    // Fetched before sum_at, because the first build of the flags overwrites _pair_pro.
    const std::vector<char>& never = NeverClasses()[static_cast<std::size_t>(type)];
    auto sum_at = [&](double x) {
        ProRem(x);
        const std::vector<double>& p = _pair_pro[static_cast<std::size_t>(type)];
        double s = 0.0;
        for (std::size_t c = 0; c < p.size(); ++c) s += ClassTerm(counts[c], p[c], never[c] != 0, std::log10);
        return s;
    };
    const double at_r = sum_at(r);
    // The gain in log10 likelihood over free recombination. Twenty doubled haploids without a
    // recombinant give about 20 * log10(2) = 6.02 at r near 0.
    const double lod = at_r - sum_at(0.5);
    return lod > ChiCritical(_SL_group, 1);
}

void Linkage::CandidateLogLik(const CandidateTable& table, long type, const std::vector<double>& counts,
                              std::vector<double>& out)
{
    const std::size_t n = table.r.size();
    out.assign(n, 0.0);
    double* o = out.data();
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const double w = counts[c];
        // The skip is also needed for correctness: a logarithm in the table may be minus infinity,
        // and zero times that is NaN.
        if (w == 0.0) continue;   // adds exactly nothing
        const double* l = table.ln[static_cast<std::size_t>(type)][c].data();
        for (std::size_t m = 0; m < n; ++m) o[m] += w * l[m];
    }
}

void Linkage::MLAlgrithm(std::vector<std::vector<char>>& rows)
{
    const std::size_t R = rows.size();
    _rec_frac.assign(R, std::vector<double>(R, 0.0));
    if (_group_crit == 0) _linked.assign(R, std::vector<long>(R, 0));
    std::vector<std::vector<std::uint8_t>> code(R);
    std::vector<long> kind(R);
    for (std::size_t i = 0; i < R; ++i) {
        kind[i] = RowKind(static_cast<long>(i));
        code[i] = RecodeRow(rows[i], kind[i]);
    }
    // The likelihood depends on r alone: the class logarithms of every
    // candidate are computed once, and each pair sums them in the order f
    // sums them, so the knockout sees the same values as with f.
    CandidateTable table;
    if (_est_mtd == 0) {
        table = BuildTable([this](double r) { ProRem(r); }, _pair_pro);
        // Keeping the flags spares NeverClasses a second build of the same table.
        _never = table.never;
    }
    const double crit = ChiCritical(_SL_group, 1);
    std::vector<double> counts, loglik;
    for (std::size_t i = 0; i < R; ++i) {
        for (std::size_t j = i + 1; j < R; ++j) {
            bool swapped = false;
            const long type = PairType(kind[i], kind[j], swapped);
            // Individuals missing at either marker are already left out of counts, so each pair
            // rests on its own set of individuals.
            CountClasses(code[i], code[j], type, swapped, counts);
            double r = 0.0;
            bool linked = false;
            if (_est_mtd == 0) {
                CandidateLogLik(table, type, counts, loglik);
                const std::size_t m = Knockout(loglik, _eps);
                r = table.r[m];
                if (_group_crit == 0) {
                    // The linkage test of MarLink from the same table.
                    double at_r = 0.0, at_half = 0.0;
                    for (std::size_t c = 0; c < counts.size(); ++c) {
                        // As in CandidateLogLik, an empty class must not meet an infinite
                        // logarithm.
                        if (counts[c] == 0.0) continue;
                        at_r += counts[c] * table.log10[static_cast<std::size_t>(type)][c][m];
                    }
                    for (std::size_t c = 0; c < counts.size(); ++c) {
                        if (counts[c] == 0.0) continue;
                        at_half += counts[c] * table.half[static_cast<std::size_t>(type)][c];
                    }
                    linked = at_r - at_half > crit;
                }
            } else {
                r = EmAlgrithm(counts, type);
                // Keeps r below 0.5 before the linkage test; the later cap covers the value after
                // the line conversion.
                if (r > 0.5 - _eps) r = 0.5 - _eps;
                if (_group_crit == 0) linked = MarLink(counts, type, r);
            }
            // Inverts R = 2r / (1 + 2r): an estimated line fraction of 0.2 becomes 0.2 / 1.6 =
            // 0.125. It comes after the linkage test, which needs the fraction the model was
            // fitted with.
            if (_line_cross) r = r / (2.0 - 2.0 * r);
            if (r > 0.5 - _eps) r = 0.5 - _eps;
            // Both halves are filled, so later steps may index a pair in either order; the
            // diagonal keeps its 0.
            _rec_frac[i][j] = _rec_frac[j][i] = r;
            if (_group_crit == 0) _linked[i][j] = _linked[j][i] = linked ? 1 : 0;
        }
    }
}

Linkage::Matrix Linkage::TransGenDistance(const Matrix& rf) const
{
    Matrix d(rf.size());
    for (std::size_t i = 0; i < rf.size(); ++i) {
        d[i].resize(rf[i].size());
        for (std::size_t j = 0; j < rf[i].size(); ++j) {
            // For r = 0.2 the Haldane function (0) gives -50 * ln(0.6) = 25.5 cM and the Kosambi
            // function 25 * ln(1.4 / 0.6) = 21.2 cM. Both grow without bound towards 0.5, so r
            // above 0.499 is set to 120 directly, before a logarithm is taken.
            const double r = rf[i][j];
            double x;
            if (r > 0.5 - 0.001)
                x = 120.0;
            else if (std::fabs(r) < 1e-6)
                x = 0.0;
            else if (_map_func == 0)
                x = -50.0 * std::log(1.0 - 2.0 * r);
            else
                x = 25.0 * std::log((1.0 + 2.0 * r) / (1.0 - 2.0 * r));
            // Unlinked pairs stand at 120 cM; a nearly unlinked pair is never
            // placed farther apart.
            d[i][j] = x > 120.0 ? 120.0 : x;
        }
    }
    return d;
}

std::vector<double> Linkage::MatrixMultiply(const std::vector<double>& v, const Matrix& m) const
{
    std::vector<double> out(v.size(), 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        double s = 0.0;
        // A row vector times the matrix: state j before the generation passes its share m[j][i] to
        // state i. The matrix needs at least as many rows and columns as v has entries.
        for (std::size_t j = 0; j < v.size(); ++j) s += v[j] * m[j][i];
        out[i] = s;
    }
    return out;
}

void Linkage::RequireMarkers() const
{
    if (!_mk_genotype.empty()) return;
    std::ostringstream os;
    os << "Marker data file \"" << _marker_file
       << "\": no marker passed the segregation filter, so no map can be built!";
    // Thrown as a std::string, while ReadConfig throws string literals, so a caller has to catch
    // both types.
    throw os.str();
}

void Linkage::RequireGroups(std::size_t extra_groups) const
{
    // Groups written beside _LG_ord also count, so a builder that has only those does not stop
    // here.
    if (!_LG_ord.empty() || extra_groups > 0) return;
    std::ostringstream os;
    os << "Marker data file \"" << _marker_file << "\": no linkage group of at least "
       << (g_LG_CrtMkNum < 2 ? 2 : g_LG_CrtMkNum) << " markers was found, so no map can be built!";
    throw os.str();
}
