// The Gibbs chain with its deviates drawn ahead (on a worker thread when
// there are threads) against the chain drawing them one by one: a literal
// rendering of the one-by-one sweep below, on the same generator state.
// Estimates, standard errors, variance draws, the model's stream, the
// thread's generator state and the draws after the chain must agree bit for
// bit, for any number of threads.
#include "mixed_model/GibbsDeviates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"
#include "mixed_model/mixed_model.h"
#include "../foundation/SameBits.h"

namespace {

using Vec = std::vector<double>;

struct Probe : mixed_model {
    using mixed_model::_b;
    using mixed_model::_b_se;
    using mixed_model::_e;
    using mixed_model::_e_se;
    using mixed_model::_n;
    using mixed_model::_r;
    using mixed_model::_seed;
    using mixed_model::_Uu_c;
    using mixed_model::_var_comp;
    using mixed_model::_var_comp_se;
    using mixed_model::_X_c;
    using mixed_model::_Y;

    // The sweep as it drew its deviates one by one: for each effect in turn
    // the sum over the other effects in increasing order, then the normal
    // deviate; then, with estimate_var, the residual and random variances
    // from their chi-square deviates.
    void OneByOne(bool estimate_var, long n_s)
    {
        std::vector<const std::vector<double>*> cols;
        Matrix WtW;
        const std::size_t M = static_cast<std::size_t>(CalcuWtW(cols, WtW));
        const std::size_t n = static_cast<std::size_t>(_n);
        const std::size_t R = static_cast<std::size_t>(_r + 1);
        Vec Wy(M, 0.0);
        for (std::size_t j = 0; j < M; ++j) {
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += (*cols[j])[l] * _Y[l];
            Wy[j] = s;
        }
        set_method(1, 1, 1);
        var_est();
        fixed_eff_est(false);
        random_eff_pre();
        Vec w0(M), w(M);
        for (std::size_t j = 0; j < M; ++j) w0[j] = WtW[j][j];
        w = w0;
        update_wii(w, w0, _var_comp);
        Vec s2(_var_comp);
        Vec theta(_b);
        for (long k = 0; k < _r; ++k) theta.insert(theta.end(), _e[k].begin(), _e[k].end());
        std::vector<char> active(M, 1);
        for (std::size_t j = 0; j < static_cast<std::size_t>(_X_c); ++j)
            if (!CommFunc::FloatNotEqual(w0[j], 0.0)) {
                active[j] = 0;
                theta[j] = 0.0;
            }
        Vec v(M, 0.0), sd(M, 0.0);
        auto set_variances = [&]() {
            for (std::size_t j = 0; j < M; ++j)
                if (active[j]) {
                    v[j] = s2[_r] / w[j];
                    sd[j] = std::sqrt(v[j]);
                }
        };
        set_variances();
        Vec sum_mu(M, 0.0), sum_v(M, 0.0), mu_first(M, 0.0), sum_dmu(M, 0.0), sum_dmu2(M, 0.0);
        bool first_keep = true;
        Vec var_draws, pred(n);
        for (long it = 0; it < 11 * n_s; ++it) {
            const bool keep = it >= n_s && it % 10 == 0;
            for (std::size_t j = 0; j < M; ++j) {
                if (!active[j]) {
                    StatFunc::gasdev(_seed);
                    continue;
                }
                double s = 0.0;
                for (std::size_t k = 0; k < j; ++k) s += WtW[j][k] * theta[k];
                for (std::size_t k = j + 1; k < M; ++k) s += WtW[j][k] * theta[k];
                const double mu = (Wy[j] - s) / w[j];
                theta[j] = mu + sd[j] * StatFunc::gasdev(_seed);
                if (keep) {
                    if (first_keep) mu_first[j] = mu;
                    const double d = mu - mu_first[j];
                    sum_mu[j] += mu;
                    sum_v[j] += v[j];
                    sum_dmu[j] += d;
                    sum_dmu2[j] += d * d;
                }
            }
            if (keep) first_keep = false;
            if (estimate_var) {
                for (std::size_t l = 0; l < n; ++l) pred[l] = 0.0;
                for (std::size_t k = 0; k < M; ++k)
                    for (std::size_t l = 0; l < n; ++l) pred[l] += (*cols[k])[l] * theta[k];
                double ss = 0.0;
                for (std::size_t l = 0; l < n; ++l) ss += (_Y[l] - pred[l]) * (_Y[l] - pred[l]);
                s2[_r] = ss / StatFunc::chidev(_seed, static_cast<double>(_Uu_c[_r] + 2));
                std::size_t j = static_cast<std::size_t>(_X_c);
                for (long k = 0; k < _r; ++k) {
                    double sq = 0.0;
                    for (long c = 0; c < _Uu_c[k]; ++c, ++j) sq += theta[j] * theta[j];
                    s2[k] = sq / StatFunc::chidev(_seed, static_cast<double>(_Uu_c[k] + 2));
                }
                update_wii(w, w0, s2);
                set_variances();
                if (keep) var_draws.insert(var_draws.end(), s2.begin(), s2.end());
            }
        }
        const double N = static_cast<double>(n_s);
        _var_comp_se.assign(R, 0.0);
        if (estimate_var)
            for (std::size_t k = 0; k < R; ++k) {
                double s = 0.0;
                for (long i = 0; i < n_s; ++i) s += var_draws[i * R + k];
                const double mean = s / N;
                double ss = 0.0;
                for (long i = 0; i < n_s; ++i)
                    ss += (var_draws[i * R + k] - mean) * (var_draws[i * R + k] - mean);
                _var_comp[k] = mean;
                _var_comp_se[k] = std::sqrt(ss / N);
            }
        Vec est(M), se(M);
        for (std::size_t j = 0; j < M; ++j) {
            est[j] = sum_mu[j] / N;
            const double mean_d = sum_dmu[j] / N;
            double var_mu = sum_dmu2[j] / N - mean_d * mean_d;
            if (var_mu < 0.0) var_mu = 0.0;
            se[j] = std::sqrt(sum_v[j] / N + var_mu);
        }
        const std::size_t p = static_cast<std::size_t>(_X_c);
        _b.assign(est.begin(), est.begin() + p);
        _b_se.assign(se.begin(), se.begin() + p);
        _e_se.assign(static_cast<std::size_t>(_r), Vec());
        std::size_t j = p;
        for (long k = 0; k < _r; ++k) {
            _e_se[k].assign(static_cast<std::size_t>(_Uu_c[k]), 0.0);
            for (long a = 0; a < _Uu_c[k]; ++a, ++j) {
                _e[k][a] = est[j];
                _e_se[k][a] = se[j];
            }
        }
    }
};

// What a fit leaves: every estimate and SE, the variances, the stream, the
// thread's generator state and the next three draws from the stream.
struct Outcome {
    Vec values;
    long stream = 0;
    StatFunc::RandomState state{};
    Vec next;
};

Outcome outcome_of(Probe& m)
{
    Outcome o;
    auto add = [&](const Vec& v) { o.values.insert(o.values.end(), v.begin(), v.end()); };
    add(m._b);
    add(m._b_se);
    for (const Vec& v : m._e) add(v);
    for (const Vec& v : m._e_se) add(v);
    add(m._var_comp);
    add(m._var_comp_se);
    o.stream = m._seed;
    o.state = StatFunc::GetRandomState();
    long s = m._seed;
    for (int i = 0; i < 3; ++i) o.next.push_back(StatFunc::gasdev(s));
    return o;
}

// The models: an intercept, a covariate, a column of zeros and five
// environments as a random component (40 observations); and 13 fixed
// columns (an odd number of deviates per sweep, so the chain can end with a
// cached deviate) over 30 observations.
struct Case {
    const char* name;
    bool random;
    bool estimate_var;
    long n_s;
};

void load(Probe& m, const Case& c)
{
    if (c.random) {
        Vec y, x;
        Matrix U(5, Vec(40, 0.0));
        const double env[5] = {-1.0, 0.5, 1.2, -0.3, 0.1};
        for (int i = 0; i < 40; ++i) {
            x.push_back((i * 7 % 11) / 5.0);
            U[i % 5][i] = 1.0;
            y.push_back(10.0 + 0.8 * x.back() + env[i % 5] + 0.4 * std::sin(2.1 * i));
        }
        m.import_data(y);
        m.push_back_X(Vec(40, 1.0));
        m.push_back_X(Vec(40, 0.0));
        m.push_back_U(U);
        m.push_back_X(x);
        return;
    }
    const long n = 30, cols = 12;
    Vec y(n);
    Matrix X(cols, Vec(n));
    for (long i = 0; i < n; ++i) {
        y[i] = 3.0 + std::sin(0.9 * i);
        for (long c = 0; c < cols; ++c) {
            X[c][i] = std::cos(1.7 * i * (c + 1) + c) + (c == 5 ? 0.9 * std::sin(0.9 * i) : 0.0);
            if (c < 4) y[i] += 0.3 * X[c][i];
        }
    }
    m.import_data(y);
    m.push_back_X(Vec(n, 1.0));
    m.push_back_X(X);
}

// A generator state part-way through a stream, with a cached deviate.
StatFunc::RandomState some_state()
{
    long s = -97;
    for (int i = 0; i < 5; ++i) StatFunc::gasdev(s);
    return StatFunc::GetRandomState();
}

const Case kCases[] = {
    {"random component, zero column", true, false, 300},
    {"random component, zero column, variances drawn", true, true, 300},
    {"13 fixed columns, odd deviates", false, false, 201},
};

TEST(GibbsDeviates, ChainAgreesBitForBitWithOneByOneDraws)
{
    const StatFunc::RandomState start = some_state();
    for (const Case& c : kCases) {
        // Twice on the same model: the second fit continues the model's
        // stream from the thread's state the first one left.
        StatFunc::SetRandomState(start);
        Probe ref;
        load(ref, c);
        std::vector<Outcome> want;
        for (int fit = 0; fit < 2; ++fit) {
            ref.OneByOne(c.estimate_var, c.n_s);
            want.push_back(outcome_of(ref));
        }
        for (std::size_t threads : {1, 2, 7}) {
            WorkerPool::SetThreads(threads);
            StatFunc::SetRandomState(start);
            Probe m;
            load(m, c);
            for (int fit = 0; fit < 2; ++fit) {
                m.MCMC(c.estimate_var, c.n_s);
                const Outcome got = outcome_of(m);
                const std::string where = std::string(c.name) + ", threads " +
                                          std::to_string(threads) + ", fit " + std::to_string(fit);
                EXPECT_TRUE(same_bits::values(got.values, want[fit].values)) << where;
                EXPECT_EQ(got.stream, want[fit].stream) << where;
                EXPECT_TRUE(same_bits::state(got.state, want[fit].state)) << where;
                EXPECT_TRUE(same_bits::values(got.next, want[fit].next)) << where;
            }
        }
        EXPECT_TRUE(want[0].state.gauss_cached == !c.random) << c.name;
    }
    WorkerPool::SetThreads(0);
}

TEST(GibbsDeviates, ChainsInsideWorkerTasks)
{
    // Chains run as tasks of the pool (the traits side by side) draw on the
    // task's thread; each agrees with the one-by-one chain.
    const Case& c = kCases[2];
    const StatFunc::RandomState start = some_state();
    StatFunc::SetRandomState(start);
    Probe ref;
    load(ref, c);
    ref.OneByOne(false, c.n_s);
    const Outcome want = outcome_of(ref);
    WorkerPool::SetThreads(3);
    std::vector<Outcome> got(4);
    WorkerPool::Run(4, [&](std::size_t t) {
        StatFunc::SetRandomState(start);
        Probe m;
        load(m, c);
        m.MCMC(false, c.n_s);
        got[t] = outcome_of(m);
    });
    for (std::size_t t = 0; t < got.size(); ++t) {
        EXPECT_TRUE(same_bits::values(got[t].values, want.values)) << t;
        EXPECT_TRUE(same_bits::state(got[t].state, want.state)) << t;
        EXPECT_TRUE(same_bits::values(got[t].next, want.next)) << t;
    }
    WorkerPool::SetThreads(0);
}

TEST(GibbsDeviates, RefusesDegreesOfFreedomChidevRefuses)
{
    long stream = -5;
    const long before = stream;
    bool ran = false;
    try {
        GibbsDeviates::Run(stream, 3, {5.0, 2.0}, 10,
                           [&](long, long, const double*, const double*, GibbsDeviates::Ahead*) {
                               ran = true;
                           });
        ADD_FAILURE() << "no error";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Invalid degree of freedom! StatFunc::chidev");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(stream, before);
}

}  // namespace
