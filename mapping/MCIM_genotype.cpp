// Superior-genotype prediction of MCIM: the genotypic values of the two
// parents and of the best and worst inbred lines that the estimated QTL
// effects allow, the genotype codes and their labels, and the two result
// blocks "_genotype_value" and "_superior_genotype".  The dominance,
// environment and epistasis models reuse the value function, the line search
// and the writer with their further effects, hybrids and environments.

#include "mapping/MCIM.h"

#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "mapping/ResultText.h"

using ResultText::Field;
using ResultText::Number;

namespace {

// Coefficients of the value function for a locus with the given code.  The
// tie marks count as one real genotype each, so that every value the search
// reports is that of a genotype the table names:
//   0 QQ: x  1, z -0.5      1 qq: x -1, z -0.5      2 Qq: x 0, z 0.5
//   3 QQ/qq: as qq.  The line search's swap from a mark always tries QQ, so
//     the mark must stand for qq for the next pass to compare the two
//     homozygotes again (a tie broken by a later change at another locus is
//     then resolved to QQ, or kept as the mark with qq's value).
//   4 Qq/qq: as qq, 5 QQ/Qq: as QQ: the homozygote the hybrid search came
//     from, which it keeps in every later pass.
//   any other code (6, ALL): as qq, like the mark 3 it comes from.
inline double x_coeff(long code)
{
    switch (code) {
    case 0: return 1.0;
    case 2: return 0.0;
    case 5: return 1.0;
    default: return -1.0;
    }
}

inline double z_coeff(long code)
{
    // A heterozygote and a homozygote differ by exactly 1 here, so a dominance effect d is the
    // full distance of Qq from the midpoint of QQ and qq.
    return code == 2 ? 0.5 : -0.5;
}

[[noreturn]] void too_few_codes(std::size_t codes, std::size_t effects, const char* kind)
{
    std::ostringstream os;
    os << "A genotype of " << codes << " loci can not carry " << effects << " " << kind
       << " effects! MCIM::CalcuGenVal";
    throw os.str();
}

// The locus index of partner side of pair k, checked against the codes.
inline long partner(const std::vector<std::vector<long>>& pairs, std::size_t side, std::size_t k,
                    std::size_t codes)
{
    // The size test on pairs comes first because pairs[side] may be read only when both partner
    // lists exist; side is 0 or 1.
    if (pairs.size() < 2 || pairs[side].size() <= k) {
        std::ostringstream os;
        os << "Epistatic effect " << k + 1 << " has no pair of loci! MCIM::CalcuGenVal";
        throw os.str();
    }
    const long i = pairs[side][k];
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number and the message should show the index as it was given.
    if (i < 0 || static_cast<std::size_t>(i) >= codes) {
        std::ostringstream os;
        os << "Epistatic effect " << k + 1 << " names locus " << i << " of a genotype of "
           << codes << " loci! MCIM::CalcuGenVal";
        throw os.str();
    }
    return i;
}

// Every per-trait list of effects and pairs must hold an entry for each
// trait of the genotype list.
template <class List>
void need_traits(const List& list, std::size_t traits, const char* what, const char* where)
{
    // A longer list passes, as the extra entries are not read. The function is a template because
    // the effect lists are nested two deep and the pair lists three deep.
    if (list.size() >= traits) return;
    std::ostringstream os;
    os << "The " << what << " effects are given for " << list.size() << " traits instead of "
       << traits << "! " << where;
    throw os.str();
}

void check_effect_lists(const std::vector<std::vector<long>>& codes,
                        const std::vector<std::vector<double>>& a,
                        const std::vector<std::vector<double>>& d,
                        const std::vector<std::vector<double>>& aa,
                        const std::vector<std::vector<double>>& ad,
                        const std::vector<std::vector<double>>& da,
                        const std::vector<std::vector<double>>& dd,
                        const std::vector<std::vector<std::vector<long>>>& pairs,
                        const char* where)
{
    // The genotype list sets the number of traits. Only the outer lengths are checked here: an
    // inner list may be empty, which means that the trait has no effect of that kind, and
    // CalcuGenVal then adds nothing for it.
    const std::size_t T = codes.size();
    need_traits(a, T, "additive", where);
    need_traits(d, T, "dominance", where);
    need_traits(aa, T, "additive-by-additive", where);
    need_traits(ad, T, "additive-by-dominance", where);
    need_traits(da, T, "dominance-by-additive", where);
    need_traits(dd, T, "dominance-by-dominance", where);
    need_traits(pairs, T, "pair-locus", where);
}

const char* const kNotPredicted = "the genotypes have not been predicted";
const char* const kNoEnvironments =
    "this model predicts no per-environment values (the additive model predicts the genotypes "
    "of one environment only)";

// The checks of the genotype tables: a list that lacks an entry they are
// about to read is refused, naming what is missing.
struct Needs {
    // The members are filled by position in OutputSupGen, so their order here must match the
    // initializer there.
    long t;          // the trait
    std::size_t ts;  // the same as an index
    std::size_t L;   // its loci
    std::size_t E;   // environment columns (0 with one environment)

    // Traits are counted from 0 in the code and from 1 in the message, hence t + 1.
    [[noreturn]] void missing(const std::string& what, const char* reason) const
    {
        std::ostringstream os;
        os << "The " << what << " of trait " << t + 1 << " is missing: " << reason
           << "! MCIM::OutputSupGen";
        throw os.str();
    }
    void values(const std::vector<double>& list, const char* what) const
    {
        if (list.size() <= ts) missing(what, kNotPredicted);
    }
    void codes(const std::vector<std::vector<long>>& list, const char* what) const
    {
        // A code list shorter than L is refused as well, because the table prints one row per
        // locus and would read past its end.
        if (list.size() <= ts || list[ts].size() < L) missing(what, kNotPredicted);
    }
    void env_values(const std::vector<std::vector<double>>& list, const char* what) const
    {
        // With E = 0 the loop does not run, so a table without environment columns needs no
        // per-environment lists at all. The outer index is the environment, the inner one the
        // trait.
        for (std::size_t k = 0; k < E; ++k)
            if (list.size() <= k || list[k].size() <= ts)
                missing(std::string(what) + " in environment " + std::to_string(k + 1),
                        kNoEnvironments);
    }
    void env_codes(const std::vector<std::vector<std::vector<long>>>& list,
                   const char* what) const
    {
        for (std::size_t k = 0; k < E; ++k)
            if (list.size() <= k || list[k].size() <= ts || list[k][ts].size() < L)
                missing(std::string(what) + " in environment " + std::to_string(k + 1),
                        kNoEnvironments);
    }
};

}  // namespace

// Runs the whole prediction for the additive effects. The steps depend on each other: InitGen
// supplies the parental codes from which PredictLineGen computes values and starts its searches,
// and OutputSupGen comes last because it refuses to write while a value or genotype list is
// missing.
void MCIM::SupGenPre()
{
    InitGen();
    InitFixEff();
    AdjFixEff();
    PredictLineGen(_a, _d, _aa, _ad, _da, _dd, _P1_val, _P2_val, _sup_line_val_max,
                   _sup_line_gen_max, _sup_line_val_min, _sup_line_gen_min);
    OutputSupGen(g_precision, 15);
}

// Computes both parents' values and then searches the best and the worst line. Both searches start
// from P1, which is QQ at every locus, and differ just in the last argument. Effects and results
// are parameters, so the same steps can serve another set of effects; the loci pairs are taken
// from _epi_loci in each case.
void MCIM::PredictLineGen(const std::vector<std::vector<double>>& A,
                          const std::vector<std::vector<double>>& D,
                          const std::vector<std::vector<double>>& AA,
                          const std::vector<std::vector<double>>& AD,
                          const std::vector<std::vector<double>>& DA,
                          const std::vector<std::vector<double>>& DD, std::vector<double>& P1,
                          std::vector<double>& P2, std::vector<double>& line_max,
                          std::vector<std::vector<long>>& line_gen_max,
                          std::vector<double>& line_min,
                          std::vector<std::vector<long>>& line_gen_min)
{
    CalcuParentGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_loci, P1);
    CalcuParentGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_loci, P2);
    SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_loci, line_max, line_gen_max, true);
    SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_loci, line_min, line_gen_min, false);
}

void MCIM::InitGen()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Both lists are read for every trait below, so a model whose QTL have not been estimated is
    // stopped before any code list is built.
    if (_QTL_num.size() < T || _QTL_itvl.size() < T)
        throw "The QTL effects are not estimated yet: fit the full model before predicting "
              "genotypes! MCIM::InitGen";
    // The writer takes the locus names from this copy, so row j of the genotype table and code j
    // of a genotype must refer to the same QTL.
    _sup_QTL_itvl = _QTL_itvl;
    for (long t = 0; t < _trait_num; ++t) {
        // Gives each genotype one code per QTL. A trait with 3 QTL gets 0 0 0 for P1, 1 1 1 for P2
        // and 2 2 2 for F1; a trait without QTL gets empty lists.
        const std::size_t n = static_cast<std::size_t>(_QTL_num[t]);
        _gen_P1.emplace_back(n, 0L);
        _gen_P2.emplace_back(n, 1L);
        _gen_F1.emplace_back(n, 2L);
    }
}

double MCIM::CalcuGenVal(const std::vector<long>& codes, const std::vector<double>& a,
                         const std::vector<double>& d, const std::vector<double>& aa,
                         const std::vector<double>& ad, const std::vector<double>& da,
                         const std::vector<double>& dd,
                         const std::vector<std::vector<long>>& pairs) const
{
    const std::size_t L = codes.size();
    // Fewer effects than loci are allowed, and the remaining loci then add nothing. More effects
    // than loci would read past the codes.
    if (a.size() > L) too_few_codes(L, a.size(), "additive");
    if (d.size() > L) too_few_codes(L, d.size(), "dominance");
    double value = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) value += x_coeff(codes[i]) * a[i];
    for (std::size_t i = 0; i < d.size(); ++i) value += z_coeff(codes[i]) * d[i];
    // Entry k of each of the four epistasis lists belongs to the same pair k. For a pair with
    // codes 0 and 2 the coefficients are 1 * 0 = 0 for aa, 1 * 0.5 = 0.5 for ad, -0.5 * 0 = 0 for
    // da and -0.5 * 0.5 = -0.25 for dd.
    for (std::size_t k = 0; k < aa.size(); ++k)
        value += x_coeff(codes[partner(pairs, 0, k, L)]) * x_coeff(codes[partner(pairs, 1, k, L)]) *
                 aa[k];
    // In ad the first partner carries the additive part and the second the dominance part; da has
    // it the other way round. Exchanging the two sides of a pair therefore also exchanges the
    // meaning of these lists.
    for (std::size_t k = 0; k < ad.size(); ++k)
        value += x_coeff(codes[partner(pairs, 0, k, L)]) * z_coeff(codes[partner(pairs, 1, k, L)]) *
                 ad[k];
    for (std::size_t k = 0; k < da.size(); ++k)
        value += z_coeff(codes[partner(pairs, 0, k, L)]) * x_coeff(codes[partner(pairs, 1, k, L)]) *
                 da[k];
    for (std::size_t k = 0; k < dd.size(); ++k)
        value += z_coeff(codes[partner(pairs, 0, k, L)]) * z_coeff(codes[partner(pairs, 1, k, L)]) *
                 dd[k];
    return value;
}

// Evaluates one given genotype per trait without any search. The lists are checked first, because
// the loop indexes all of them by trait.
void MCIM::CalcuParentGenVal(const std::vector<std::vector<long>>& codes,
                             const std::vector<std::vector<double>>& a,
                             const std::vector<std::vector<double>>& d,
                             const std::vector<std::vector<double>>& aa,
                             const std::vector<std::vector<double>>& ad,
                             const std::vector<std::vector<double>>& da,
                             const std::vector<std::vector<double>>& dd,
                             const std::vector<std::vector<std::vector<long>>>& pairs,
                             std::vector<double>& values)
{
    check_effect_lists(codes, a, d, aa, ad, da, dd, pairs, "MCIM::CalcuParentGenVal");
    values.assign(codes.size(), 0.0);
    for (std::size_t t = 0; t < codes.size(); ++t)
        values[t] = CalcuGenVal(codes[t], a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]);
}

// Searches one trait at a time by trying the other homozygote at each locus in turn and keeping
// the swap when it moves the value in the wanted direction. codes[t] and values[t] are updated
// together, so that at the end the value belongs to the genotype reported.
void MCIM::SupLinePre(const std::vector<std::vector<long>>& start,
                      const std::vector<std::vector<double>>& a,
                      const std::vector<std::vector<double>>& d,
                      const std::vector<std::vector<double>>& aa,
                      const std::vector<std::vector<double>>& ad,
                      const std::vector<std::vector<double>>& da,
                      const std::vector<std::vector<double>>& dd,
                      const std::vector<std::vector<std::vector<long>>>& pairs,
                      std::vector<double>& values, std::vector<std::vector<long>>& codes,
                      bool maximise)
{
    check_effect_lists(start, a, d, aa, ad, da, dd, pairs, "MCIM::SupLinePre");
    // A trait without loci never enters the inner loop and keeps the value 0 set here.
    values.assign(start.size(), 0.0);
    codes = start;
    for (std::size_t t = 0; t < start.size(); ++t) {
        // W is a reference, so every accepted swap is written straight into the result.
        std::vector<long>& W = codes[t];
        // With epistasis the better code at one locus depends on its partner, which may change
        // later in the same pass; the further passes let the earlier locus respond. The number of
        // passes is fixed, and a pass that changes nothing does not end the search.
        for (int pass = 0; pass < 10; ++pass) {
            for (std::size_t j = 0; j < W.size(); ++j) {
                const long cur = W[j];
                // The current value is computed anew for each locus, since the locus before it may
                // just have changed W.
                const double before =
                    CalcuGenVal(W, a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]);
                // Gives the other homozygote: 0 becomes 1, 1 becomes 0, and the tie mark 3 becomes
                // (3 + 1) % 2 = 0.
                W[j] = (cur + 1) % 2;
                values[t] = CalcuGenVal(W, a[t], d[t], aa[t], ad[t], da[t], dd[t], pairs[t]);
                // values[t] is passed by reference and is set back when the swap is refused. With
                // a = 2 alone and code 0, before is 2 and the swapped value -2: maximising keeps
                // code 0 and restores 2, minimising takes code 1 and leaves -2.
                W[j] = DetermQTLGenSL(cur, before, values[t], maximise);
            }
        }
    }
}

// Decides between the old code and its swap and leaves in after the value of the code it returns.
// The swap formula must stay the same as in SupLinePre, or the code returned would not be the one
// that was evaluated.
long MCIM::DetermQTLGenSL(long code, double before, double& after, bool maximise)
{
    // Equality is tested before the direction, so that a rounding difference does not pick a
    // homozygote. A locus without any effect ends with the mark 3 and is printed as QQ/qq.
    if (CommFunc::FloatEqual(before, after)) return 3;
    if (maximise ? after > before : after < before) return (code + 1) % 2;
    after = before;
    return code;
}

void MCIM::OutputQTLGen(long code, std::ostream& os, long width)
{
    // The label is preset, so code 6 and any code without a case print ALL.
    const char* label = "ALL";
    switch (code) {
    case 0: label = "QQ"; break;
    case 1: label = "qq"; break;
    case 2: label = "Qq"; break;
    case 3: label = "QQ/qq"; break;
    case 4: label = "Qq/qq"; break;
    case 5: label = "QQ/Qq"; break;
    default: break;
    }
    Field(os, label, width);
}

void MCIM::OutputSupGen(long precision, long width)
{
    // Environment columns are the default as soon as the population has more than one environment;
    // a model without per-environment predictions must call the other overload with false.
    OutputSupGen(precision, width, _env_num > 1);
}

// Writes both tables of each trait into _sup_gen_text, which MCIM::output later copies into the
// result file. Nothing goes to a file here.
void MCIM::OutputSupGen(long precision, long width, bool env_columns)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long E = _env_num;
    const bool envs = E > 1 && env_columns;
    // The F1 values serve as the sign that hybrids were predicted: once that list is filled, the
    // superior hybrid lists are required too.
    const bool hybrids = !_F1_val.empty();
    // Es is 0 without environment columns, which switches off the per-environment loops and checks
    // below.
    const std::size_t Es = static_cast<std::size_t>(envs ? E : 0);
    if (_QTL_num.size() < T)
        throw "The QTL effects are not estimated yet: fit the full model before writing the "
              "genotype tables! MCIM::OutputSupGen";
    _sup_gen_text.assign(T, std::string());

    for (long t = 0; t < _trait_num; ++t) {
        // A trait with neither QTL nor epistasis keeps the empty text, so it still has its entry
        // and MCIM::output can index the list by trait.
        if (_QTL_num[t] == 0 && EpiNum(t) == 0) continue;
        const std::size_t ts = static_cast<std::size_t>(t);

        // Every list the two tables read is checked before the first is read.
        const std::size_t L = _gen_P1.size() > ts ? _gen_P1[ts].size() : 0;
        // If P1 has no entry for the trait, L is 0, and the check of its genotype list below still
        // fails on the missing entry.
        Needs need{t, ts, L, Es};
        need.values(_P1_val, "value of P1");
        need.values(_P2_val, "value of P2");
        need.values(_sup_line_val_max, "value of SuperiorLine(+)");
        need.values(_sup_line_val_min, "value of SuperiorLine(-)");
        need.codes(_gen_P1, "genotype of P1");
        need.codes(_sup_QTL_itvl, "list of loci");
        need.codes(_sup_line_gen_max, "genotype of SuperiorLine(+)");
        need.codes(_sup_line_gen_min, "genotype of SuperiorLine(-)");
        need.env_values(_P1_val_env, "value of P1");
        need.env_values(_P2_val_env, "value of P2");
        need.env_values(_sup_line_val_max_env, "value of SuperiorLine(+)");
        need.env_values(_sup_line_val_min_env, "value of SuperiorLine(-)");
        need.env_codes(_sup_line_gen_max_env, "genotype of SuperiorLine(+)");
        need.env_codes(_sup_line_gen_min_env, "genotype of SuperiorLine(-)");
        if (hybrids) {
            need.values(_F1_val, "value of F1");
            need.values(_sup_hybrid_val_max, "value of SuperiorHybrid(+)");
            need.values(_sup_hybrid_val_min, "value of SuperiorHybrid(-)");
            need.codes(_sup_hybrid_gen_max, "genotype of SuperiorHybrid(+)");
            need.codes(_sup_hybrid_gen_min, "genotype of SuperiorHybrid(-)");
            need.env_values(_F1_val_env, "value of F1");
            need.env_values(_sup_hybrid_val_max_env, "value of SuperiorHybrid(+)");
            need.env_values(_sup_hybrid_val_min_env, "value of SuperiorHybrid(-)");
            need.env_codes(_sup_hybrid_gen_max_env, "genotype of SuperiorHybrid(+)");
            need.env_codes(_sup_hybrid_gen_min_env, "genotype of SuperiorHybrid(-)");
        }

        std::ostringstream os;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.setf(std::ios::left, std::ios::adjustfield);
        os.precision(precision);

        os << "_genotype_value\n";
        Field(os, "Entry", 20);
        Field(os, "G", width);
        for (long k = 1; k <= E && envs; ++k) OutputStringPlusint("G+GE", k, os, width);
        os << "\n";
        // The environment columns are labelled 1 .. E; column k shows entry
        // k - 1 of the per-environment lists.
        auto row = [&](const char* name, const std::vector<double>& general,
                       const std::vector<std::vector<double>>& per_env) {
            Field(os, name, 20);
            Number(os, general[ts], precision, width);
            for (std::size_t k = 0; k < Es; ++k) Number(os, per_env[k][ts], precision, width);
            os << "\n";
        };
        row("P1", _P1_val, _P1_val_env);
        row("P2", _P2_val, _P2_val_env);
        row("SuperiorLine(+)", _sup_line_val_max, _sup_line_val_max_env);
        row("SuperiorLine(-)", _sup_line_val_min, _sup_line_val_min_env);
        if (hybrids) {
            row("F1", _F1_val, _F1_val_env);
            row("SuperiorHybrid(+)", _sup_hybrid_val_max, _sup_hybrid_val_max_env);
            row("SuperiorHybrid(-)", _sup_hybrid_val_min, _sup_hybrid_val_min_env);
        }

        // The heading and the rows are written by separate loops, so their column order must be
        // kept equal: general lines, lines per environment, general hybrids, hybrids per
        // environment. With 2 environments that makes 7 columns, or 13 with hybrids.
        os << "\n_superior_genotype\n";
        Field(os, "QTL", 10);
        Field(os, "GSL(+)", 10);
        Field(os, "GSL(-)", 10);
        for (long k = 1; k <= E && envs; ++k) OutputStringPlusint("SL(+)", k, os, 10);
        for (long k = 1; k <= E && envs; ++k) OutputStringPlusint("SL(-)", k, os, 10);
        if (hybrids) {
            Field(os, "GSH(+)", 10);
            Field(os, "GSH(-)", 10);
            for (long k = 1; k <= E && envs; ++k) OutputStringPlusint("SH(+)", k, os, 10);
            for (long k = 1; k <= E && envs; ++k) OutputStringPlusint("SH(-)", k, os, 10);
        }
        os << "\n";
        // One row per locus; with L = 0 the table consists of its heading alone.
        for (std::size_t j = 0; j < L; ++j) {
            OutputQTLName(os, 10, _sup_QTL_itvl[ts][j]);
            OutputQTLGen(_sup_line_gen_max[ts][j], os, 10);
            OutputQTLGen(_sup_line_gen_min[ts][j], os, 10);
            for (std::size_t k = 0; k < Es; ++k)
                OutputQTLGen(_sup_line_gen_max_env[k][ts][j], os, 10);
            for (std::size_t k = 0; k < Es; ++k)
                OutputQTLGen(_sup_line_gen_min_env[k][ts][j], os, 10);
            if (hybrids) {
                OutputQTLGen(_sup_hybrid_gen_max[ts][j], os, 10);
                OutputQTLGen(_sup_hybrid_gen_min[ts][j], os, 10);
                for (std::size_t k = 0; k < Es; ++k)
                    OutputQTLGen(_sup_hybrid_gen_max_env[k][ts][j], os, 10);
                for (std::size_t k = 0; k < Es; ++k)
                    OutputQTLGen(_sup_hybrid_gen_min_env[k][ts][j], os, 10);
            }
            os << "\n";
        }
        _sup_gen_text[t] = os.str();
    }
}
