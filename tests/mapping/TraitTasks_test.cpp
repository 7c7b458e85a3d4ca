#include "mapping/TraitTasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"

namespace {

class TraitTasksTest : public ::testing::Test {
protected:
    void TearDown() override { WorkerPool::SetThreads(0); }
};

// What one trait's step draws: a fresh stream of its own (seed -(t + 1),
// its first draw a normal deviate, which drops the partner another stream
// left), uniforms and normal deviates; trait 4 draws nothing.
std::vector<double> draws_of(long t)
{
    std::vector<double> v;
    if (t == 4) return v;
    long seed = -(t + 1);
    v.push_back(StatFunc::gasdev(seed));
    for (long k = 0; k < 20 + t; ++k) v.push_back(StatFunc::ran1(seed));
    for (int k = 0; k < 4; ++k) v.push_back(StatFunc::gasdev(seed));
    return v;
}

// After the steps: what a stream that goes on from the calling thread's
// state draws next (ran1 on a positive stream continues the shared table,
// gasdev may hand out the cached partner).
std::vector<double> continuation()
{
    long seed = 12345;
    std::vector<double> v;
    for (int k = 0; k < 40; ++k) v.push_back(StatFunc::ran1(seed));
    v.push_back(StatFunc::gasdev(seed));
    return v;
}

}  // namespace

// Side by side on any number of threads, every trait draws what it draws
// alone, and the calling thread is left with the random state of the traits
// run in order: that of the last trait that drew (trait 8 here; with trait
// 8 drawing nothing, trait 7).
TEST_F(TraitTasksTest, SideBySideDrawsAndLeavesTheStateOfTheTraitsInOrder)
{
    for (long T : {9L, 5L}) {
        std::vector<std::vector<double>> serial(static_cast<std::size_t>(T));
        WorkerPool::SetThreads(1);
        TraitTasks::Run(T, true, [&](long t) { serial[t] = draws_of(t); });
        const std::vector<double> after_serial = continuation();
        for (std::size_t threads : {2u, 7u, 15u}) {
            WorkerPool::SetThreads(threads);
            long seed = -777;   // whatever the calling thread drew before
            StatFunc::gasdev(seed);
            std::vector<std::vector<double>> side(static_cast<std::size_t>(T));
            TraitTasks::Run(T, true, [&](long t) { side[t] = draws_of(t); });
            EXPECT_EQ(side, serial) << threads << " threads";
            EXPECT_EQ(continuation(), after_serial) << threads << " threads, " << T << " traits";
        }
    }
}

// The error is the one of the first failing trait in trait order, however
// the traits ran; a run without error throws nothing.
TEST_F(TraitTasksTest, TheFirstFailingTraitInOrderGivesTheError)
{
    for (std::size_t threads : {1u, 2u, 7u}) {
        WorkerPool::SetThreads(threads);
        try {
            TraitTasks::Run(12, true, [](long t) {
                if (t == 9) throw std::string("trait 10 fails");
                if (t == 3) throw "trait 4 fails";
            });
            ADD_FAILURE() << "no error";
        } catch (const char* msg) {
            EXPECT_EQ(std::string(msg), "trait 4 fails") << threads;
        }
        std::vector<int> ran(12, 0);
        EXPECT_NO_THROW(TraitTasks::Run(12, true, [&](long t) { ran[t] += 1; }));
        EXPECT_EQ(ran, std::vector<int>(12, 1));
    }
}

TEST_F(TraitTasksTest, PhasesWithParallelKernelsGoSideBySideOnlyWhenTheTraitsFillTheThreads)
{
    struct Case {
        std::size_t threads;
        long traits;
        bool kernels_parallel, side_by_side;
    } cases[] = {
        {1, 20, false, false}, {4, 1, false, false}, {4, 2, false, true}, {4, 2, true, false},
        {4, 3, true, false},   {4, 4, true, true},   {4, 9, true, true},
    };
    for (const Case& c : cases) {
        WorkerPool::SetThreads(c.threads);
        EXPECT_EQ(TraitTasks::SideBySide(c.traits, c.kernels_parallel), c.side_by_side)
            << c.threads << " threads, " << c.traits << " traits";
    }
}
