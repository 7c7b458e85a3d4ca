// Scoring of a power study: the detections of every replicate (read from
// the effect tables by EffectTable) are matched against the true QTL or
// pairs of the simulation, and the matches are summed into the statistics
// and the table of the summary file.  A detection is eligible for a true
// QTL on its chromosome when the true position lies inside its support
// interval or at most 10 cM from its position; a detected pair is eligible
// for a true pair when its loci lie on the pair's chromosomes in either
// orientation and both true positions lie inside the support intervals, or
// both within 10 cM.  Within one replicate every true QTL (pair) is credited
// at most once, to the nearest eligible detection (nearest first over the
// whole replicate, so a detection goes to the true QTL it lies nearest);
// the other detections eligible for a credited one are counted as extra
// detections, the rest as false discoveries.  The statistics have a row for
// every true QTL (pair) whatever was detected; a mean is taken only over a
// non-zero count, and what has a count of 0 is written as 0.  A namespace of
// free functions without state; everything returned belongs to the caller.
#pragma once

#include <iosfwd>
#include <vector>

#include "simulation/EffectTable.h"

namespace PowerStats {

using EffectTable::Detection;
using EffectTable::Table;

struct TrueLocus {
    long chs = 0;      // chromosome, 1-based
    double site = 0.0;  // cM from the chromosome start
};

// One true QTL (one locus) or pair (two loci, first QTL first).  eff[kind]
// holds its true effects in the kinds of EffectTable::Kinds: one value for
// a fixed kind, env_cols values for an environment kind.
struct Truth {
    std::vector<TrueLocus> loci;
    std::vector<std::vector<double>> eff;
};
// A truth of the table's shape with every effect 0.
Truth EmptyTruth(Table table, long env_cols);

// Whether detection d is eligible for truth t; when it is, distance is the
// sum over the loci of |true position - detected position| and swapped
// tells that the detected loci match the true ones in the other order (the
// nearer orientation when both are eligible; the table order on a tie).
bool Eligible(const Truth& t, const Detection& d, bool& swapped, double& distance);

// The credit of one detection of a replicate: truth is the index of the
// true QTL (pair) it is credited to, or -1; extra tells a detection that
// was eligible only for true ones already credited in the replicate.
struct Credit {
    long truth = -1;
    bool swapped = false;
    bool extra = false;
};
std::vector<Credit> Match(const std::vector<Truth>& truth, const std::vector<Detection>& found);

// The statistics of one true QTL (pair) over all replicates.
struct Row {
    long count = 0;                         // replicates that credited it
    double power = 0.0;                     // count / replicates
    std::vector<double> site_mean, site_sd;  // per locus
    double SI_mean = 0.0;                   // mean support-interval length (QTL only)
    std::vector<std::vector<double>> eff_mean, eff_sd;  // [kind][e]
};
struct Summary {
    long replicates = 0;
    long env_cols = 0;
    long detected = 0;  // all detections of all replicates
    long false_n = 0;   // eligible for no true QTL (pair)
    long extra_n = 0;   // eligible only for true ones already credited
    std::vector<bool> used;  // per kind: the summary has its columns
    std::vector<Row> rows;   // one per truth
};

// Matches the detections of every replicate (found[k], k < replicates; a
// shorter list leaves the last replicates without detections) and sums the
// statistics.  Means are over the credited detections that carry the kind;
// the spread of an estimate is its root-mean-square error about the true
// value.  seen[kind] marks the kinds of the model's tables: A and AA are
// always used, the others when seen (environment kinds only with env_cols >
// 0).
Summary Summarise(Table table, const std::vector<Truth>& truth,
                  const std::vector<std::vector<Detection>>& found, long replicates,
                  long env_cols, const std::vector<bool>& seen);

// Writes the summary's block of the table: the counts, the false-discovery
// numbers and rate, the number of extra detections, the header and a row per
// truth.  The QTL block starts with its counts line; the pair block with an
// empty line.
void Write(std::ostream& os, Table table, const std::vector<Truth>& truth, const Summary& s);

// The estimate cell pair: the true value in a cell of 10 with precision
// decimals, then "mean(SD)" with 2 decimals each in a cell of 20.
void O_ParEstSD(std::ostream& os, double truth, double mean, double sd, long precision);

}  // namespace PowerStats
