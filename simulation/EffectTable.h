// Reader of the effect tables that a mapping model keeps for a trait (the
// QTL table and the epistasis table, the same lines the result file prints):
// the power study reads the detections of a replicate from them.  Line 0 of
// a table is its header; its labels say which effect kinds the model prints
// and in which column, so every model of the family is read by the same
// code: the QTL kinds A, D and per environment AE1.., DE1.., the pair kinds
// AA, AD, DA, DD and AAE1.., ADE1.., DAE1.., DDE1...  Each label is followed
// by its "SE" and "P-Value" columns.  Every other line is one QTL (its name,
// flanking markers, position, support interval) or one pair (the same four
// tokens for each of its two loci) with an estimate, SE and P value under
// every label.  A line of another shape than its header, or a token that is
// not the number its column holds, is refused with a message naming the
// line, never read as zeros.  A namespace of free functions without state;
// the detections returned belong to the caller.
#pragma once

#include <string>
#include <vector>

namespace EffectTable {

enum class Table { QTL, Pair };

// One effect kind of a table: its header label (for an environment kind the
// label without the environment number) and whether it has one column per
// environment.
struct Kind {
    const char* label;
    bool env;
};
// The kinds of a table in the order of the summary file: A, D, AE, DE for
// QTL; AA, AD, DA, DD, AAE, ADE, DAE, DDE for pairs.
const std::vector<Kind>& Kinds(Table table);
// Indexes into Kinds(table).
enum QTLKind { kA = 0, kD, kAE, kDE };
enum PairKind { kAA = 0, kAD, kDA, kDD, kAAE, kADE, kDAE, kDDE };

// Where one locus was detected: its chromosome (1-based), its position and
// the bounds of its support interval (cM from the chromosome start).
struct Locus {
    long chs = 0;
    double site = 0.0;
    double lo = 0.0;
    double hi = 0.0;
};

// One detected QTL (one locus) or pair (two loci, in the order of the
// table).  eff[kind] holds the estimates of that kind: one value for a fixed
// kind, one per environment for an environment kind, none when the table has
// no column of the kind.
struct Detection {
    std::vector<Locus> loci;
    std::vector<std::vector<double>> eff;
};

// The token index of every estimate of a header: est[kind][e] (empty when
// the kind is absent), and the number of tokens of the header.
struct Columns {
    std::size_t tokens = 0;
    std::vector<std::vector<std::size_t>> est;
    bool Has(std::size_t kind) const { return !est[kind].empty(); }
};

// The columns of a header line.  Labels are compared without regard to
// case.  An environment kind is read for the environments 1..env_cols
// (env_cols 0: the study has one environment and reads no environment
// column, whatever the model prints).  Throws, naming where, when the
// locus labels are not those of the table, when a label is not followed by
// "SE" and "P-Value", when an environment kind lacks one of the env_cols
// environments, or when the header names no effect kind at all.
Columns ReadHeader(Table table, const std::string& header, long env_cols,
                   const std::string& where);

// Reads one effect line into out.  Returns true when one of the tests it
// reads has a P value strictly below level (the line is then a detection).
// Throws, naming where, when the line has another number of tokens than
// the header or a token is not a number of its kind.
bool ReadLine(Table table, const Columns& columns, const std::string& line, double level,
              Detection& out, const std::string& where);

// The detections of a whole table (header first; an empty table has none).
// seen[kind] is set for every kind the header names; where names the table
// in messages ("replicate 3, QTL table").
std::vector<Detection> ReadTable(Table table, const std::vector<std::string>& lines,
                                 long env_cols, double level, std::vector<bool>& seen,
                                 const std::string& where);

// The chromosome of a QTL name token ("2-5": 2).  Throws when the text
// before the first '-' is not a positive whole number.
long GetChsIn(const std::string& token, const std::string& where);
// The bounds of a support-interval token ("11.0-25.0").  Throws when the
// token is not two numbers joined by '-'.
void GetQTLSI(const std::string& token, double& lo, double& hi, const std::string& where);

}  // namespace EffectTable
