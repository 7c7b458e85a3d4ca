/*
 * Reads text tables of QTL effects, for single loci or for pairs of loci, and returns the lines in
 * which some effect has a P value below a given level. ReadTable drives the work: ReadHeader turns
 * the first line into column positions, and ReadLine uses these for the lines that follow, so a
 * line must be read with the columns of its own header. Kinds fixes the order of the effect kinds,
 * which the column lists, the estimates and the seen flags share as their index. Malformed input
 * ends in an exception whose text begins with the place passed in by the caller.
 */
#include "simulation/EffectTable.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "foundation/StrFunc.h"

namespace EffectTable {

namespace {

// The four locus labels of a table, per locus.
const char* const kQTLLocus[] = {"QTL", "interval", "position", "range"};
// The order is that of the columns: four labels for the first locus, then four for the second.
// ReadLine relies on it when it takes the fields of locus i from 4 * i on.
const char* const kPairLocus[] = {"QTL_i", "interval_i", "position_i", "range_i",
                                  "QTL_j", "interval_j", "position_j", "range_j"};

std::size_t locus_num(Table table) { return table == Table::QTL ? 1 : 2; }

// Errors leave as std::string, not as a std::exception, so callers must catch that type.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw where + ": " + what + "!";
}

// The index of the first token equal to label without regard to case, or
// tokens.size().
std::size_t find_label(const std::vector<std::string>& tokens, const std::string& label)
{
    return static_cast<std::size_t>(StrFunc::find(tokens, label) - tokens.begin());
}

bool same_label(const std::string& token, const char* label)
{
    return StrFunc::StrEqual(token, label, true);
}

double number(const std::string& token, const char* what, const std::string& where)
{
    const char* begin = token.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for a failure.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // The whole token must be used up, so "1.2x" is refused, as is a value out of range. strtod
    // does accept "nan"; such a P value compares false with the level and does not count as
    // detected.
    if (end == begin || *end != '\0' || errno == ERANGE)
        fail(where, std::string("the ") + what + " \"" + token + "\" is not a number");
    return value;
}

}  // namespace

// The lists live as long as the program, so the reference stays valid. The position in a list is
// the index k used elsewhere, so reordering the kinds changes the meaning of stored results.
const std::vector<Kind>& Kinds(Table table)
{
    static const std::vector<Kind> qtl = {{"A", false}, {"D", false}, {"AE", true}, {"DE", true}};
    static const std::vector<Kind> pair = {{"AA", false}, {"AD", false}, {"DA", false},
                                           {"DD", false}, {"AAE", true}, {"ADE", true},
                                           {"DAE", true}, {"DDE", true}};
    return table == Table::QTL ? qtl : pair;
}

Columns ReadHeader(Table table, const std::string& header, long env_cols,
                   const std::string& where)
{
    std::vector<std::string> tokens;
    StrFunc::split_string(header, tokens);
    const char* const* locus = table == Table::QTL ? kQTLLocus : kPairLocus;
    const std::size_t locus_tokens = 4 * locus_num(table);
    for (std::size_t i = 0; i < locus_tokens; ++i)
        if (i >= tokens.size() || !same_label(tokens[i], locus[i]))
            fail(where, std::string("the header does not have \"") + locus[i] + "\" in column " +
                            std::to_string(i + 1));

    const std::vector<Kind>& kinds = Kinds(table);
    Columns columns;
    columns.tokens = tokens.size();
    // A kind that the header lacks keeps an empty list, so the index k stays the same for all
    // tables of one type.
    columns.est.assign(kinds.size(), std::vector<std::size_t>());
    bool any = false;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // A fixed kind has one label; an environment kind one per environment.
        const long n = kinds[k].env ? env_cols : 1;
        // With env_cols = 3 the kind AE is looked up as AE1, AE2 and AE3, while A is looked up
        // once under its plain label.
        for (long e = 0; e < n; ++e) {
            const std::string label =
                kinds[k].env ? kinds[k].label + std::to_string(e + 1) : kinds[k].label;
            const std::size_t col = find_label(tokens, label);
            if (col == tokens.size()) {
                // A kind may be missing as a whole, which shows at its first label. If AE1 is
                // there but AE2 is not, the header is broken and is refused.
                if (e == 0) break;  // the kind is absent
                fail(where, "the header has \"" + std::string(kinds[k].label) + "1\" but not \"" +
                                label + "\"");
            }
            // An effect takes three neighbouring columns: estimate, SE and P-Value. Only the first
            // position is stored, and ReadLine finds the P value at col + 2, so this check is what
            // makes that access valid.
            if (col < locus_tokens || col + 2 >= tokens.size() ||
                !same_label(tokens[col + 1], "SE") || !same_label(tokens[col + 2], "P-Value"))
                fail(where, "the header label \"" + label +
                                "\" is not followed by \"SE\" and \"P-Value\"");
            columns.est[k].push_back(col);
            any = true;
        }
    }
    if (!any) fail(where, "the header names no effect");
    return columns;
}

long GetChsIn(const std::string& token, const std::string& where)
{
    const std::string::size_type dash = token.find('-');
    const std::string head = token.substr(0, dash);
    long chs = 0;
    // "3-2" gives chromosome 3. A token without '-' is refused, and so is an empty part before it,
    // as in "-2".
    bool ok = !head.empty() && head.size() <= 9 && dash != std::string::npos;
    for (char c : head) {
        if (c < '0' || c > '9') ok = false;
        chs = chs * 10 + (c - '0');
    }
    if (!ok || chs < 1)
        fail(where, "the QTL name \"" + token + "\" does not begin with a chromosome number");
    return chs;
}

void GetQTLSI(const std::string& token, double& lo, double& hi, const std::string& where)
{
    // The first '-' after the first character joins the two bounds.
    const std::string::size_type dash = token.size() > 1 ? token.find('-', 1) : std::string::npos;
    if (dash == std::string::npos)
        fail(where, "the support interval \"" + token + "\" is not two positions joined by '-'");
    // The search starts behind a possible sign, so "-1.5-2.5" gives -1.5 and 2.5. The order of the
    // two bounds is not checked.
    lo = number(token.substr(0, dash), "support interval bound", where);
    hi = number(token.substr(dash + 1), "support interval bound", where);
}

bool ReadLine(Table table, const Columns& columns, const std::string& line, double level,
              Detection& out, const std::string& where)
{
    std::vector<std::string> tokens;
    StrFunc::split_string(line, tokens);
    // An equal field count is what allows the stored column positions to be used on this line
    // without further range checks.
    if (tokens.size() != columns.tokens) {
        std::ostringstream os;
        os << "the line has " << tokens.size() << " fields where its header has "
           << columns.tokens;
        fail(where, os.str());
    }
    out.loci.assign(locus_num(table), Locus());
    // Of the four fields of a locus, the interval at 4 * i + 1 is not read.
    for (std::size_t i = 0; i < out.loci.size(); ++i) {
        Locus& locus = out.loci[i];
        locus.chs = GetChsIn(tokens[4 * i], where);
        locus.site = number(tokens[4 * i + 2], "position", where);
        GetQTLSI(tokens[4 * i + 3], locus.lo, locus.hi, where);
    }
    bool detected = false;
    out.eff.assign(columns.est.size(), std::vector<double>());
    // The loop goes on after a P value below the level has been found, because all estimates are
    // collected and all P values must be numbers. A P value equal to the level does not count.
    for (std::size_t k = 0; k < columns.est.size(); ++k)
        for (std::size_t col : columns.est[k]) {
            out.eff[k].push_back(number(tokens[col], "estimate", where));
            if (number(tokens[col + 2], "P value", where) < level) detected = true;
        }
    return detected;
}

std::vector<Detection> ReadTable(Table table, const std::vector<std::string>& lines,
                                 long env_cols, double level, std::vector<bool>& seen,
                                 const std::string& where)
{
    std::vector<Detection> found;
    if (lines.empty()) return found;
    const Columns columns = ReadHeader(table, lines[0], env_cols, where + ", header");
    // resize keeps flags that are already there, and below they are only set, so a caller can pass
    // the same vector for several tables and learn which kinds occurred in any of them.
    seen.resize(columns.est.size(), false);
    for (std::size_t k = 0; k < columns.est.size(); ++k)
        if (columns.Has(k)) seen[k] = true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Detection d;
        if (ReadLine(table, columns, lines[i], level, d, where + ", line " + std::to_string(i)))
            found.push_back(std::move(d));
    }
    return found;
}

}  // namespace EffectTable
