// The environment columns of the models with environment interaction: one
// column per environment of the population, in the population's order, so
// that column k means the same environment for every trait, also for a trait
// that misses an environment or whose first observation comes from another
// one.

#include "mapping/MCIM.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "population/data.h"

// Fills levels with exactly E names, E being at least 1. The population's own list is taken when
// its length fits; otherwise names are gathered trait by trait in order of first appearance.
void MCIM::PopuEnvLevel(std::vector<std::string>& levels) const
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM::PopuEnvLevel";
    const std::size_t E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 1);
    levels = _data->get_env_level();
    if (levels.size() == E) return;
    // A population object without its own list: the order in which the
    // traits' observations first name the environments.
    std::vector<std::string> seen;
    for (long t = 0; t < _trait_num; ++t)
        for (const std::string& e : _data->env_data(t))
            if (std::find(seen.begin(), seen.end(), e) == seen.end()) seen.push_back(e);
    // Surplus names would leave observations without a column. This message is thrown as a
    // std::string, the fixed ones as string literals, so a handler must catch both types.
    if (seen.size() > E) {
        std::ostringstream os;
        os << "The observations name " << seen.size() << " environments (";
        for (std::size_t i = 0; i < seen.size(); ++i)
            os << (i ? ", " : "") << "\"" << seen[i] << "\"";
        os << ") but the population has " << E << "! MCIM::PopuEnvLevel";
        throw os.str();
    }
    levels = seen;
    // With fewer names than environments the tail is filled with empty strings, which keeps the
    // column count at E.
    levels.resize(E);
}

// Builds one 0/1 column per environment and lists the environments that occur. With levels A, B, C
// and labels C, A, C, U[2] is 1 0 1, U[1] is all 0 and present becomes 0, 2.
void MCIM::EnvCoeffMat(long t, const std::vector<std::string>& levels, Matrix& U,
                       std::vector<long>& present) const
{
    const std::vector<std::string> labels = _data->env_data(t);
    const std::size_t n = labels.size();
    U.assign(levels.size(), std::vector<double>(n, 0.0));
    std::vector<char> seen(levels.size(), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = std::find(levels.begin(), levels.end(), labels[i]);
        if (it == levels.end()) {
            std::ostringstream os;
            os << "Observation " << i + 1 << " of trait \"" << _data->trait_name(t)
               << "\" belongs to the environment \"" << labels[i]
               << "\", which is not one of the population's environments! MCIM::EnvCoeffMat";
            throw os.str();
        }
        const std::size_t k = static_cast<std::size_t>(it - levels.begin());
        U[k][i] = 1.0;
        seen[k] = 1;
    }
    present.clear();
    for (std::size_t k = 0; k < levels.size(); ++k)
        if (seen[k]) present.push_back(static_cast<long>(k));
}

// Keeps the columns named in present, in that order. The argument out must be another object than
// block, because it is resized before the copying.
void MCIM::CompactEnvBlock(const Matrix& block, const std::vector<long>& present, Matrix& out)
{
    out.resize(present.size());
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(present[i]);
        if (k >= block.size())
            throw "An environment block lacks the column of an environment! MCIM::CompactEnvBlock";
        out[i] = block[k];
    }
}

// Spreads the effects of the present environments over all E places. With E = 3, present 0, 2 and
// est 1.5, -0.5, est becomes 1.5, 0, -0.5; the absent environment gets standard error 0 and
// p-value 1.
void MCIM::ExpandEnvEff(const std::vector<long>& present, std::vector<double>& est,
                        std::vector<double>& se, std::vector<double>& p) const
{
    const std::size_t E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 1);
    if (est.size() != present.size() || se.size() < est.size() || p.size() < est.size())
        throw "The environment effects do not match the environments of the trait! "
              "MCIM::ExpandEnvEff";
    std::vector<double> e(E, 0.0), s(E, 0.0), q(E, 1.0);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(present[i]);
        if (k >= E)
            throw "An environment effect belongs to no environment of the population! "
                  "MCIM::ExpandEnvEff";
        e[k] = est[i];
        s[k] = se[i];
        q[k] = p[i];
    }
    // The swaps come after the last check, so a throw leaves the caller's three lists unchanged.
    est.swap(e);
    se.swap(s);
    p.swap(q);
}
