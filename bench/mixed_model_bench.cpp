// Speed of the full-model fit of one trait as the mapping engine runs it: a
// mixed model with the population mean and five QTL columns, fitted by the
// Gibbs sampler at the default sample size 20000, for 500 to 10 000
// observations; once without environments and once with four environments
// as a random component and a QTL-by-environment block per QTL.  The parts
// of the fit are timed on their own as well: the point estimates the chain
// starts from (MINQUE(1), GLS, LUP: work and memory linear in the
// observations, since V^-1 and Q are held through the random design's
// columns) and the chain.  The jackknife refits the model once per
// observation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/MatFunc.h"
#include "foundation/WorkerPool.h"
#include "mixed_model/mixed_model.h"

namespace {

const long kSample = 20000;
const long kQTL = 5;
const long kEnv = 4;

struct Trait {
    std::vector<double> y;
    Matrix qtl;  // additive coefficients -1, 0, 1
    Matrix env;  // environment indicators
};

Trait make_trait(long n)
{
    Trait t;
    t.qtl.assign(kQTL, std::vector<double>(n));
    t.env.assign(kEnv, std::vector<double>(n, 0.0));
    long seed = 12345;
    for (long i = 0; i < n; ++i) {
        double y = 20.0;
        for (long q = 0; q < kQTL; ++q) {
            seed = (seed * 1103515245 + 12345) % 2147483648L;
            const double x = static_cast<double>(seed % 3) - 1.0;
            t.qtl[q][i] = x;
            y += (0.6 - 0.1 * q) * x;
        }
        t.env[i % kEnv][i] = 1.0;
        y += 0.4 * static_cast<double>(i % kEnv) + std::sin(0.37 * i) + 0.5 * std::cos(1.3 * i);
        t.y.push_back(y);
    }
    return t;
}

mixed_model* load(const Trait& t, bool with_env)
{
    mixed_model* m = new mixed_model;
    m->import_data(t.y);
    m->push_back_X(std::vector<double>(t.y.size(), 1.0));
    if (with_env) m->push_back_U(t.env);
    m->set_method(1, 1, 1);
    for (long q = 0; q < kQTL; ++q) {
        m->push_back_X(t.qtl[q]);
        if (with_env) {
            Matrix qe;
            MatFunc::inter_coeff(t.qtl[q], t.env, qe);
            m->push_back_U(qe);
        }
    }
    return m;
}

void BM_GibbsFit(benchmark::State& state)
{
    const Trait t = make_trait(state.range(0));
    const bool with_env = state.range(1) != 0;
    for (auto _ : state) {
        mixed_model* m = load(t, with_env);
        m->MCMC(false, kSample);
        benchmark::DoNotOptimize(m->Miu());
        delete m;
    }
}
BENCHMARK(BM_GibbsFit)
    ->ArgsProduct({{500, 2000, 10000}, {0, 1}})
    ->ArgNames({"n", "env"})
    ->Unit(benchmark::kMillisecond);

// The chain of the default F2 job's full model: the mean and 44 further
// fixed columns (ten QTL with additive and dominance columns and six pairs
// with their four epistatic columns), 500 observations, sample 20000, on
// one thread and on every thread (threads 0).
void BM_GibbsWideModel(benchmark::State& state)
{
    const long n = state.range(0);
    const long cols = 44;
    WorkerPool::SetThreads(static_cast<std::size_t>(state.range(1)));
    std::vector<double> y(static_cast<std::size_t>(n));
    Matrix X(static_cast<std::size_t>(cols), std::vector<double>(static_cast<std::size_t>(n)));
    long seed = 4321;
    for (long i = 0; i < n; ++i) {
        double v = 10.0 + std::sin(0.7 * i);
        for (long c = 0; c < cols; ++c) {
            seed = (seed * 1103515245 + 12345) % 2147483648L;
            const double x = static_cast<double>(seed % 3) - 1.0;
            X[c][i] = c % 2 == 0 ? x : 0.5 - x * x;
            if (c < 10) v += 0.3 * X[c][i];
        }
        y[static_cast<std::size_t>(i)] = v;
    }
    for (auto _ : state) {
        mixed_model m;
        m.import_data(y);
        m.push_back_X(std::vector<double>(static_cast<std::size_t>(n), 1.0));
        m.push_back_X(X);
        m.MCMC(false, kSample);
        benchmark::DoNotOptimize(m.Miu());
    }
    state.SetLabel("45 effects, threads " + std::to_string(WorkerPool::Threads()));
    WorkerPool::SetThreads(0);
}
BENCHMARK(BM_GibbsWideModel)
    ->Args({500, 1})
    ->Args({500, 0})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMillisecond);

// The point estimates the chain starts from: MINQUE(1), GLS and LUP.
void BM_StartEstimates(benchmark::State& state)
{
    const Trait t = make_trait(state.range(0));
    const bool with_env = state.range(1) != 0;
    for (auto _ : state) {
        mixed_model* m = load(t, with_env);
        m->var_est();
        m->fixed_eff_est(false);
        m->random_eff_pre();
        benchmark::DoNotOptimize(m->Miu());
        delete m;
    }
}
BENCHMARK(BM_StartEstimates)
    ->ArgsProduct({{500, 2000, 10000}, {0, 1}})
    ->ArgNames({"n", "env"})
    ->Unit(benchmark::kMillisecond);

// The jackknife the engine uses when the Gibbs sample size is set to 0,
// with one observation per block as in a single environment.
void BM_Jackknife(benchmark::State& state)
{
    const Trait t = make_trait(state.range(0));
    for (auto _ : state) {
        mixed_model* m = load(t, false);
        m->jknf_test(false, true, false, 1);
        benchmark::DoNotOptimize(m->Miu());
        delete m;
    }
}
BENCHMARK(BM_Jackknife)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
