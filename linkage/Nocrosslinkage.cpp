/*
 * Builds a map in which the sex-linked markers form one group beside the ordinary linkage groups.
 * FindSexMarker splits the genotype rows into two sets, each with an index back to the input
 * order, and estimation, distances and ordering then run once for each set. For a sex-linked pair
 * the log likelihoods of the two sexes are combined at each candidate r before the best one is
 * picked. Putoutfile reads the orders, distances and rows that Run leaves in the members, so Run
 * must come first.
 */
#include "linkage/Nocrosslinkage.h"

#include <iostream>
#include <sstream>

Nocrosslinkage::Nocrosslinkage() = default;
Nocrosslinkage::~Nocrosslinkage() = default;

// The default leaves the sex tables as they are, at 0 after setsize; a class with a sex model
// overrides it.
void Nocrosslinkage::SexProRem(double) {}

// Gives each pair type its row of classes. SexProRem assigns rows by index, so the tables must
// have this shape before its first call.
void Nocrosslinkage::setsize()
{
    _sex_pair_pro1.clear();
    for (long n : kClassNum) _sex_pair_pro1.emplace_back(static_cast<std::size_t>(n), 0.0);
    _sex_pair_pro2 = _sex_pair_pro1;
}

// Chi-square test of a : b against 1 : 1; true means that the split fits. For a = 30 and b = 50, e
// is 40 and x2 is 2.5 + 2.5 = 5, which fails at level 0.05 (3.841) but passes at 0.025 (5.024). A
// level not listed uses 7.879. Zero counts throw, so callers check a + b first.
bool Nocrosslinkage::test(double a, double b, double sl) const
{
    const double e = (a + b) / 2;
    if (e > -_eps && e < _eps) throw "wrong data(sex) Nocrosslinkage::test!";
    const double x2 = (a - e) * (a - e) / e + (b - e) * (b - e) / e;
    double c = 7.879;
    if (sl > 0.05 - _eps && sl < 0.05 + _eps)
        c = 3.841;
    else if (sl > 0.025 - _eps && sl < 0.025 + _eps)
        c = 5.024;
    else if (sl > 0.01 - _eps && sl < 0.01 + _eps)
        c = 6.635;
    return x2 <= c;
}

void Nocrosslinkage::FindSexMarker()
{
    const char p1 = Code(0), p2 = Code(1), f1 = Code(2), f1p1 = Code(3), f1p2 = Code(4);
    auto is = [](char g, char code) { return code != '\0' && g == code; };
    std::vector<long> sex_group;
    std::vector<std::vector<char>> ordinary;
    _mk_idx.clear();
    _sex_mk_idx.clear();
    _sex_mk_genotype.clear();
    for (std::size_t m = 0; m < _mk_genotype.size(); ++m) {
        const long kind = _mk_kind[m];
        double a = 0.0, b = 0.0;
        for (std::size_t i = 0; i < _indi_sex.size(); ++i) {
            const char s = _indi_sex[i], g = _mk_genotype[m][i];
            // A sex-linked marker leaves only P1 and F1 in sex '1', and only F1 and P2 in sex '2'.
            // A dominant marker is therefore judged only in the sex where its two classes can both
            // occur.
            if ((kind == 2 && s == '1') || (kind == 3 && s == '2')) continue;
            if (s != '1' && s != '2') {
                std::ostringstream os;
                os << "Wrong sex type of " << (i + 1) << "th individual!" << '\n';
                throw os.str();
            }
            if (kind == 1) {
                a += is(g, s == '1' ? p1 : p2) ? 1.0 : 0.0;
                b += is(g, f1) ? 1.0 : 0.0;
            } else if (kind == 2) {
                a += is(g, f1p1) ? 1.0 : 0.0;
                b += is(g, p2) ? 1.0 : 0.0;
            } else {
                a += is(g, f1p2) ? 1.0 : 0.0;
                b += is(g, p1) ? 1.0 : 0.0;
            }
        }
        // A marker not typed in the sex it is judged on tells nothing about
        // sex linkage: it stays an ordinary marker.
        const bool sex_linked = a + b > 0.0 && test(a, b, _SL_sex);
        if (sex_linked) {
            // The position is taken before the row is appended, so it is the index the row will
            // have in _sex_mk_genotype.
            sex_group.push_back(static_cast<long>(_sex_mk_genotype.size()));
            _sex_mk_genotype.push_back(std::move(_mk_genotype[m]));
            _sex_mk_idx.push_back(static_cast<long>(m));
        } else {
            ordinary.push_back(std::move(_mk_genotype[m]));
            _mk_idx.push_back(static_cast<long>(m));
        }
    }
    // There is always exactly one sex group, even an empty one, which lets Run read _sex_LG_ord[0]
    // without a check.
    _sex_LG = {sex_group};
    _mk_genotype.swap(ordinary);

    // An autosomal codominant marker splits a : b = 1 : 2, which the test
    // tells from 1 : 1 only when n / 12 exceeds its critical value.
    const double n = static_cast<double>(_indi_sex.size());
    // With a = n/4 and b = n/2 the statistic is n/12. At level 0.05 the warning thus appears up to
    // n = 46 (3.83) and stops at 47 (3.92).
    if (!test(n / 4, n / 2, _SL_sex))
        return;
    std::cout << "Warning: in a population of " << _indi_sex.size()
              << " individuals the sex-marker test cannot tell a 1 : 1 split from the 1 : 2 split of "
                 "an autosomal marker at level "
              << _SL_sex << "; " << _sex_mk_genotype.size()
              << " marker(s) were taken for sex-linked markers.\n"
              << std::endl;
}

double Nocrosslinkage::TwoSex(double l1, double n1, double l2, double n2)
{
    // No individual typed at both markers: the pair tells nothing, and its
    // flat likelihood leaves it unlinked.
    if (n1 + n2 <= 0.0) return 0.0;
    // Each sex weighs by its count: 30 and 10 individuals give weights 0.75 and 0.25, and a sex
    // without counts drops out.
    return (l1 * n1 + l2 * n2) / (n1 + n2);
}

// The table is built on first use and kept. Building it runs SexProRem, which overwrites the
// probabilities of both sexes.
const std::vector<std::vector<char>>& Nocrosslinkage::NeverSexClasses(int sex)
{
    std::vector<std::vector<char>>& never = sex == 1 ? _never1 : _never2;
    if (never.empty())
        never = BuildTable([this](double r) { SexProRem(r); }, sex == 1 ? _sex_pair_pro1 : _sex_pair_pro2).never;
    return never;
}

double Nocrosslinkage::nof(double r, long type, const std::vector<double>& cnt1, const std::vector<double>& cnt2)
{
    const std::size_t t = static_cast<std::size_t>(type);
    const std::vector<char>& never1 = NeverSexClasses(1)[t];
    const std::vector<char>& never2 = NeverSexClasses(2)[t];
    // This must follow the two lookups above, as they may have left the tables filled for another
    // r.
    SexProRem(r);
    double l1 = 0.0, l2 = 0.0, n1 = 0.0, n2 = 0.0;
    for (std::size_t c = 0; c < cnt1.size(); ++c) l1 += ClassTerm(cnt1[c], _sex_pair_pro1[t][c], never1[c] != 0, std::log);
    for (std::size_t c = 0; c < cnt2.size(); ++c) l2 += ClassTerm(cnt2[c], _sex_pair_pro2[t][c], never2[c] != 0, std::log);
    for (double c : cnt1) n1 += c;
    for (double c : cnt2) n2 += c;
    return TwoSex(l1, n1, l2, n2);
}

// Evaluates nof at every candidate between lo and hi; the result is therefore one of the
// candidates, never a value between them.
double Nocrosslinkage::nomaxf(double lo, double hi, long type, const std::vector<double>& cnt1,
                              const std::vector<double>& cnt2)
{
    const std::vector<double> cand = Candidates(lo, hi, _tol);
    std::vector<double> value(cand.size());
    for (std::size_t m = 0; m < cand.size(); ++m) value[m] = nof(cand[m], type, cnt1, cnt2);
    return cand[Knockout(value, _eps)];
}

void Nocrosslinkage::SexMLAlg(std::vector<std::vector<char>> rows)
{
    const std::size_t k = rows.size();
    // The matrix gets its size before the early return, so Run can convert it to distances even
    // with no sex marker or just one.
    _sex_rec_frac.assign(k, std::vector<double>(k, 0.0));
    if (k < 2) return;
    std::vector<std::uint8_t> sex(_indi_sex.size(), 2);
    // The codes 0 and 1 are the ones passed to CountClasses below; 2 stands for neither sex.
    for (std::size_t i = 0; i < sex.size(); ++i) sex[i] = _indi_sex[i] == '1' ? 0 : _indi_sex[i] == '2' ? 1 : 2;
    std::vector<std::vector<std::uint8_t>> code(k);
    std::vector<long> kind(k);
    for (std::size_t d = 0; d < k; ++d) {
        // _mk_kind is still in input order, so the row number goes through _sex_mk_idx.
        kind[d] = _mk_kind[static_cast<std::size_t>(_sex_mk_idx[d])];
        code[d] = RecodeRow(rows[d], kind[d]);
    }
    // The class logarithms of each sex once per run, as in the two-point
    // step of the ordinary markers; each pair then combines them as nof.
    const CandidateTable t1 = BuildTable([this](double r) { SexProRem(r); }, _sex_pair_pro1);
    const CandidateTable t2 = BuildTable([this](double r) { SexProRem(r); }, _sex_pair_pro2);
    _never1 = t1.never;
    _never2 = t2.never;
    std::vector<double> cnt1, cnt2, l1, l2, value(t1.r.size());
    for (std::size_t d = 0; d < k; ++d)
        for (std::size_t e = d + 1; e < k; ++e) {
            bool swapped = false;
            const long type = PairType(kind[d], kind[e], swapped);
            CountClasses(code[d], code[e], type, swapped, cnt1, &sex, 0);
            CountClasses(code[d], code[e], type, swapped, cnt2, &sex, 1);
            CandidateLogLik(t1, type, cnt1, l1);
            CandidateLogLik(t2, type, cnt2, l2);
            double n1 = 0.0, n2 = 0.0;
            for (double c : cnt1) n1 += c;
            for (double c : cnt2) n2 += c;
            // Entry m of both lists must belong to the same candidate r, since the winner is
            // looked up in t1.r alone.
            for (std::size_t m = 0; m < value.size(); ++m) value[m] = TwoSex(l1[m], n1, l2[m], n2);
            double r = t1.r[Knockout(value, _eps)];
            // Keeps r below 0.5, where a map function such as -ln(1 - 2r)/2 has no finite value.
            if (r > 0.5 - _eps) r = 0.5 - _eps;
            _sex_rec_frac[d][e] = _sex_rec_frac[e][d] = r;
        }
}

// Run and Putoutfile both ask here, so the groups required and the groups written agree.
bool Nocrosslinkage::WritesSexGroup() const
{
    return !_sex_LG_ord.empty() && _sex_LG_ord[0].size() >= 2;
}

void Nocrosslinkage::Run()
{
    DetectMarType();
    setsize();
    // Sex-linked rows leave _mk_genotype before Selectmarker works on the ordinary markers.
    FindSexMarker();
    Selectmarker();
    // Two sex-linked markers already make a group that can be written, so the ordinary markers are
    // required only when there are fewer.
    if (_sex_mk_genotype.size() < 2) RequireMarkers();
    MLAlgrithm(_mk_genotype);
    SexMLAlg(_sex_mk_genotype);
    _gen_dst = TransGenDistance(_rec_frac);
    _sex_gen_dst = TransGenDistance(_sex_rec_frac);
    Grouping();
    if (_order_mtd == 0) {
        _LG_ord = Ordering(_LG, _gen_dst);
        _sex_LG_ord = Ordering(_sex_LG, _sex_gen_dst);
    } else {
        _LG_ord = Order(_LG, _gen_dst);
        _sex_LG_ord = Order(_sex_LG, _sex_gen_dst);
    }
    Grouperase();
    // The map reader needs two markers in a group: no sex marker gives no
    // sex group, and a lone one is left out like any one-marker group.
    if (_sex_LG_ord[0].empty()) {
        std::cout << "No sex-linked marker was found.\n" << std::endl;
    } else if (_sex_LG_ord[0].size() == 1) {
        std::cout << "The marker \"" << _mk_name[static_cast<std::size_t>(_sex_mk_idx[0])]
                  << "\" is the only sex-linked marker and is left out of the map.\n"
                  << std::endl;
        // Grouperase handles only _LG_ord, so the lone sex marker is taken off the count here.
        _mk_num -= 1;
    }
    RequireGroups(WritesSexGroup() ? 1 : 0);
}

void Nocrosslinkage::Putoutfile()
{
    std::vector<OutGroup> groups;
    // Rows no longer stand at their input positions, so each set passes its own index to find the
    // names. The sex group is appended last and so gets the highest chromosome number.
    for (const std::vector<long>& g : _LG_ord) groups.push_back(MakeOutGroup(g, _gen_dst, &_mk_idx, _mk_genotype));
    if (WritesSexGroup())
        groups.push_back(MakeOutGroup(_sex_LG_ord[0], _sex_gen_dst, &_sex_mk_idx, _sex_mk_genotype));
    WriteFiles(groups, true, _map_func == 0 ? "H" : "K");
}
