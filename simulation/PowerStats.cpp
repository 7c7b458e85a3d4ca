/*
 * Scores detections against known truths and prints the result. Summarise passes the detections of
 * each replicate to Match, which asks Eligible about every pairing of detection and truth and
 * hands out credits; a credit decides which truth's sums a detection enters, and the sums become
 * the rows that Write prints. Effect vectors are indexed by the kinds of EffectTable throughout,
 * and a pair found in reversed locus order is mapped back before summing. Write needs the same
 * truths as Summarise, because rows and truths are joined by index.
 */
#include "simulation/PowerStats.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <tuple>

#include "mapping/ResultText.h"

namespace PowerStats {

namespace {

using EffectTable::Kinds;

const double kWindow = 10.0;  // cM around a detected position that still matches

// The detected kind that estimates true kind k of a pair matched with its
// loci swapped: AD and DA (and ADE and DAE) change places.
std::size_t detected_kind(Table table, std::size_t k, bool swapped)
{
    // AA, DD, AAE and DDE read the same in both locus orders, so the default keeps their index.
    if (table != Table::Pair || !swapped) return k;
    switch (k) {
    case EffectTable::kAD: return EffectTable::kDA;
    case EffectTable::kDA: return EffectTable::kAD;
    case EffectTable::kADE: return EffectTable::kDAE;
    case EffectTable::kDAE: return EffectTable::kADE;
    default: return k;
    }
}

// The bounds themselves count as inside, just as a distance of exactly kWindow counts as near.
bool inside(double t, const EffectTable::Locus& d) { return d.lo <= t && t <= d.hi; }
bool near(double t, const EffectTable::Locus& d) { return std::fabs(t - d.site) <= kWindow; }

// Eligibility of d for t with detected locus order[i] standing for true
// locus i.
bool eligible_in(const Truth& t, const Detection& d, const std::size_t* order, double& distance)
{
    // One criterion has to hold for all loci: a pair with one locus only inside its interval and
    // the other only within the window is not eligible.
    bool all_inside = true, all_near = true;
    distance = 0.0;
    for (std::size_t i = 0; i < t.loci.size(); ++i) {
        const EffectTable::Locus& loc = d.loci[order[i]];
        // Distance is only a partial sum on this return, so callers may use it only after a true
        // result.
        if (loc.chs != t.loci[i].chs) return false;
        all_inside = all_inside && inside(t.loci[i].site, loc);
        all_near = all_near && near(t.loci[i].site, loc);
        distance += std::fabs(t.loci[i].site - loc.site);
    }
    return all_inside || all_near;
}

std::size_t env_width(const EffectTable::Kind& kind, long env_cols)
{
    // Clamping comes before the cast, since a negative count would wrap to a huge size.
    return kind.env ? static_cast<std::size_t>(std::max(0L, env_cols)) : 1;
}

}  // namespace

Truth EmptyTruth(Table table, long env_cols)
{
    Truth t;
    t.loci.assign(table == Table::QTL ? 1 : 2, TrueLocus());
    // Environment kinds get an empty vector when env_cols is 0, but their slot stays so that the
    // kind indexes keep their meaning.
    for (const EffectTable::Kind& kind : Kinds(table))
        t.eff.emplace_back(env_width(kind, env_cols), 0.0);
    return t;
}

bool Eligible(const Truth& t, const Detection& d, bool& swapped, double& distance)
{
    if (d.loci.size() != t.loci.size()) return false;
    static const std::size_t straight[] = {0, 1};
    static const std::size_t reversed[] = {1, 0};
    double dist_straight = 0.0, dist_reversed = 0.0;
    const bool ok_straight = eligible_in(t, d, straight, dist_straight);
    // The size test has to come first: with a single locus the reversed order would read
    // d.loci[1], which does not exist.
    const bool ok_reversed = t.loci.size() == 2 && eligible_in(t, d, reversed, dist_reversed);
    if (!ok_straight && !ok_reversed) return false;
    // Both orders can fit when the loci share a chromosome. For true positions 20 and 28 and
    // detected 27 and 21, the table order sums to 7 + 7 = 14 and the reversed one to 1 + 1 = 2, so
    // swapped is set.
    swapped = !ok_straight || (ok_reversed && dist_reversed < dist_straight);
    distance = swapped ? dist_reversed : dist_straight;
    return true;
}

std::vector<Credit> Match(const std::vector<Truth>& truth, const std::vector<Detection>& found)
{
    // Every eligible (distance, truth, detection) of the replicate, nearest
    // first; ties go to the truth listed first, then the detection first.
    struct Candidate {
        double distance;
        std::size_t truth, detection;
        bool swapped;
    };
    std::vector<Candidate> candidates;
    std::vector<Credit> credit(found.size());
    for (std::size_t j = 0; j < found.size(); ++j)
        for (std::size_t q = 0; q < truth.size(); ++q) {
            bool swapped = false;
            double distance = 0.0;
            if (Eligible(truth[q], found[j], swapped, distance)) {
                candidates.push_back({distance, q, j, swapped});
                credit[j].extra = true;  // until it is credited
            }
        }
    // Greedy assignment by distance. Take truths at 50 and 60 and detections at 53 and 54, all
    // eligible: the sorted distances are 3, 4, 6 and 7. 53 takes the truth at 50, 54 finds it gone
    // at distance 4 and takes the truth at 60 at distance 6.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return std::tie(a.distance, a.truth, a.detection) <
                                std::tie(b.distance, b.truth, b.detection);
                     });
    std::vector<bool> credited(truth.size(), false);
    for (const Candidate& c : candidates) {
        // A truth index of 0 or more marks a detection that already has its credit, so neither
        // side is used twice.
        if (credited[c.truth] || credit[c.detection].truth >= 0) continue;
        credited[c.truth] = true;
        // Replacing the whole Credit also clears the extra mark set while the candidates were
        // collected.
        credit[c.detection] = Credit{static_cast<long>(c.truth), c.swapped, false};
    }
    return credit;
}

Summary Summarise(Table table, const std::vector<Truth>& truth,
                  const std::vector<std::vector<Detection>>& found, long replicates,
                  long env_cols, const std::vector<bool>& seen)
{
    const std::vector<EffectTable::Kind>& kinds = Kinds(table);
    Summary s;
    s.replicates = std::max(0L, replicates);
    s.env_cols = std::max(0L, env_cols);
    s.used.assign(kinds.size(), false);
    // Kind 0 gets its columns even if no table was read, and the size test lets seen be shorter
    // than the list of kinds.
    for (std::size_t k = 0; k < kinds.size(); ++k)
        s.used[k] = k == 0 || (k < seen.size() && seen[k] && (!kinds[k].env || s.env_cols > 0));

    // Sums per truth: of the estimates and of their squared deviations from
    // the true value, with the number of credited detections that carry
    // each estimate.
    struct Sums {
        std::vector<double> site, site_dev2;
        double SI = 0.0;
        std::vector<std::vector<double>> eff, eff_dev2, eff_n;
    };
    std::vector<Sums> sums(truth.size());
    s.rows.assign(truth.size(), Row());
    for (std::size_t q = 0; q < truth.size(); ++q) {
        sums[q].site.assign(truth[q].loci.size(), 0.0);
        sums[q].site_dev2 = sums[q].site;
        for (const EffectTable::Kind& kind : kinds) {
            const std::size_t n = env_width(kind, s.env_cols);
            sums[q].eff.emplace_back(n, 0.0);
            sums[q].eff_dev2.emplace_back(n, 0.0);
            sums[q].eff_n.emplace_back(n, 0.0);
        }
    }

    // Entries of found beyond the replicate count are ignored, while power still divides by all
    // replicates when found is shorter.
    const std::size_t K = std::min(found.size(), static_cast<std::size_t>(s.replicates));
    for (std::size_t r = 0; r < K; ++r) {
        const std::vector<Detection>& dets = found[r];
        s.detected += static_cast<long>(dets.size());
        const std::vector<Credit> credit = Match(truth, dets);
        for (std::size_t j = 0; j < dets.size(); ++j) {
            const Credit& c = credit[j];
            if (c.truth < 0) {
                ++(c.extra ? s.extra_n : s.false_n);
                continue;
            }
            const Truth& t = truth[static_cast<std::size_t>(c.truth)];
            const Detection& d = dets[j];
            Sums& sum = sums[static_cast<std::size_t>(c.truth)];
            ++s.rows[static_cast<std::size_t>(c.truth)].count;
            for (std::size_t i = 0; i < t.loci.size(); ++i) {
                // Only two-locus truths can be swapped, so 1 - i stays within 0 and 1.
                const EffectTable::Locus& loc = d.loci[c.swapped ? 1 - i : i];
                sum.site[i] += loc.site;
                sum.site_dev2[i] += (loc.site - t.loci[i].site) * (loc.site - t.loci[i].site);
                // Interval length is summed for the first locus only; Write prints its mean just
                // for the QTL table.
                if (i == 0) sum.SI += std::fabs(loc.lo - loc.hi);
            }
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                // The sums stay in the truth's kinds: for a swapped pair the estimate listed under
                // DA is added to the truth's AD.
                const std::size_t dk = detected_kind(table, k, c.swapped);
                if (dk >= d.eff.size()) continue;
                // A kind the detection does not carry has an empty vector, so n is 0 and eff_n
                // does not grow. Its mean is then not pulled towards 0 by missing estimates.
                const std::size_t n = std::min(sum.eff[k].size(), d.eff[dk].size());
                for (std::size_t e = 0; e < n; ++e) {
                    const double est = d.eff[dk][e];
                    // Deviations are taken from the true value, not from the mean, and an effect
                    // the truth does not hold counts as 0.
                    const double dev = est - (e < t.eff[k].size() ? t.eff[k][e] : 0.0);
                    sum.eff[k][e] += est;
                    sum.eff_dev2[k][e] += dev * dev;
                    sum.eff_n[k][e] += 1.0;
                }
            }
        }
    }

    // A truth that was never credited has n = 0 and gets 0 here instead of a division by zero.
    auto mean = [](double total, double n) { return n > 0 ? total / n : 0.0; };
    for (std::size_t q = 0; q < truth.size(); ++q) {
        Row& row = s.rows[q];
        const Sums& sum = sums[q];
        const double m = static_cast<double>(row.count);
        row.power = s.replicates > 0 ? m / static_cast<double>(s.replicates) : 0.0;
        for (std::size_t i = 0; i < sum.site.size(); ++i) {
            row.site_mean.push_back(mean(sum.site[i], m));
            // For a true position of 50 and credited positions 48 and 54, the mean is 51 and the
            // squared deviations are 4 and 16, so the spread is the root of 10, about 3.16.
            row.site_sd.push_back(std::sqrt(mean(sum.site_dev2[i], m)));
        }
        row.SI_mean = mean(sum.SI, m);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            row.eff_mean.emplace_back();
            row.eff_sd.emplace_back();
            for (std::size_t e = 0; e < sum.eff[k].size(); ++e) {
                row.eff_mean[k].push_back(mean(sum.eff[k][e], sum.eff_n[k][e]));
                row.eff_sd[k].push_back(std::sqrt(mean(sum.eff_dev2[k][e], sum.eff_n[k][e])));
            }
        }
    }
    return s;
}

void O_ParEstSD(std::ostream& os, double truth, double mean, double sd, long precision)
{
    ResultText::Number(os, truth, precision, 10);
    ResultText::Field(os, ResultText::Fixed(mean, 2) + "(" + ResultText::Fixed(sd, 2) + ")", 20);
}

void Write(std::ostream& os, Table table, const std::vector<Truth>& truth, const Summary& s)
{
    using ResultText::Field;
    using ResultText::Fixed;
    using ResultText::Number;
    const std::vector<EffectTable::Kind>& kinds = Kinds(table);
    const bool qtl = table == Table::QTL;
    const char* const what = qtl ? "QTL" : "epistasis";
    // The cast makes the division a floating one: 3 false out of 12 detected gives 0.25, where
    // whole numbers would give 0.
    auto ratio = [](long a, long b) { return b > 0 ? static_cast<double>(a) / b : 0.0; };

    os << "\nTotal detected " << what << " number: " << s.detected << "\n";
    os << "False discovery " << what << " number: " << s.false_n << "\n";
    os << (qtl ? "Averaged False discovery QTL number per simulation replication: "
               : "False discovery epistasis number per simulation replication: ")
       << Fixed(ratio(s.false_n, s.replicates), 6) << "\n";
    os << "False discovery rate of " << what << ": " << Fixed(ratio(s.false_n, s.detected), 6)
       << "\n";
    os << "Repeated detection " << what << " number: " << s.extra_n << "\n";

    // Header.
    if (qtl) {
        for (const char* label : {"QTL", "In.Chs.", "Pos."}) Field(os, label, 10);
        Field(os, "Est.(SD)", 20);
        Field(os, "SI", 10);
    } else {
        Field(os, "Epi", 10);
        for (const char* side : {"i", "j"}) {
            Field(os, std::string("In.Chs.") + side, 10);
            Field(os, std::string("Pos.") + side, 10);
            Field(os, "Est.(SD)", 20);
        }
    }
    // The rows below skip the same unused kinds, and their widths were set from the same env_cols
    // in Summarise. Changing the choice of columns in one place only would shift values under
    // wrong labels.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!s.used[k]) continue;
        const std::size_t n = env_width(kinds[k], s.env_cols);
        for (std::size_t e = 0; e < n; ++e) {
            // Environments are numbered from 1 in the labels, so e = 0 of AE is headed AE1.
            Field(os, kinds[k].env ? kinds[k].label + std::to_string(e + 1) : kinds[k].label, 10);
            Field(os, "Est.(SD)", 20);
        }
    }
    Field(os, "Power", 10);
    os << "\n";

    // One row per truth: true values with 6 decimals, the power with 1.
    for (std::size_t q = 0; q < truth.size() && q < s.rows.size(); ++q) {
        const Truth& t = truth[q];
        const Row& row = s.rows[q];
        Field(os, std::to_string(q + 1), 10);
        for (std::size_t i = 0; i < t.loci.size(); ++i) {
            Field(os, std::to_string(t.loci[i].chs), 10);
            O_ParEstSD(os, t.loci[i].site, row.site_mean[i], row.site_sd[i], 6);
        }
        // This cell belongs to the SI column, which only the QTL header has.
        if (qtl) Number(os, row.SI_mean, 6, 10);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (!s.used[k]) continue;
            for (std::size_t e = 0; e < row.eff_mean[k].size(); ++e)
                O_ParEstSD(os, e < t.eff[k].size() ? t.eff[k][e] : 0.0, row.eff_mean[k][e],
                           row.eff_sd[k][e], 6);
        }
        // Power is kept as a fraction and printed as a percentage: 40 credits in 100 replicates
        // are stored as 0.4 and written as 40.0.
        Number(os, 100.0 * row.power, 1, 10);
        os << "\n";
    }
}

}  // namespace PowerStats
