// The worker threads: every task runs once whatever the number of threads,
// an exception of a task reaches the caller, a call from inside a task runs
// its tasks on the calling thread, and TESSELLAN_THREADS is checked.
#include "foundation/WorkerPool.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryTaskRunsOnceForAnyNumberOfThreads)
{
    for (std::size_t threads : {1u, 2u, 7u}) {
        WorkerPool::SetThreads(threads);
        EXPECT_EQ(WorkerPool::Threads(), threads);
        for (std::size_t tasks : {0u, 1u, 5u, 200u}) {
            std::vector<std::atomic<int>> runs(tasks);
            for (auto& r : runs) r = 0;
            WorkerPool::Run(tasks, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i], 1) << threads << " " << i;
        }
    }
    WorkerPool::SetThreads(0);
}

TEST(WorkerPool, TaskErrorsReachTheCallerAndNestedCallsRunInline)
{
    WorkerPool::SetThreads(4);
    std::atomic<int> done{0};
    try {
        WorkerPool::Run(16, [&](std::size_t i) {
            ++done;
            if (i == 3) throw std::string("task 3 failed");
        });
        FAIL() << "no error";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "task 3 failed");
    }
    EXPECT_EQ(done, 16);   // the other tasks still ran

    // RunOrdered: whichever thread fails first, the error is the lowest
    // failing task's (task 11 fails at once, task 2 after a while).
    for (int round = 0; round < 5; ++round) {
        try {
            WorkerPool::RunOrdered(16, [&](std::size_t i) {
                if (i == 11) throw std::string("task 11 failed");
                if (i == 2) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    throw std::string("task 2 failed");
                }
            });
            FAIL() << "no error";
        } catch (const std::string& text) {
            EXPECT_EQ(text, "task 2 failed");
        }
    }

    std::vector<std::atomic<int>> inner(8 * 8);
    for (auto& r : inner) r = 0;
    WorkerPool::Run(8, [&](std::size_t i) {
        WorkerPool::Run(8, [&](std::size_t j) { ++inner[i * 8 + j]; });
    });
    for (auto& r : inner) EXPECT_EQ(r, 1);
    WorkerPool::SetThreads(0);
}

// The hand-off between calls: many calls of a few tiny tasks back to back
// (the workers still awake take the next call at once), calls after a pause
// longer than the time a worker watches before it sleeps, and calls whose
// tasks throw, at several numbers of threads.  A task missed or run twice,
// or a caller that returns before its tasks end, shows in the call's count.
// After a pause the workers are asleep: two tasks that each wait for the
// other to start need a worker woken for the call.
TEST(WorkerPool, CallsBackToBackAfterPausesAndWithErrors)
{
    using Clock = std::chrono::steady_clock;
    for (std::size_t threads : {2u, 7u, 15u}) {
        WorkerPool::SetThreads(threads);
        for (int call = 0; call < 20000; ++call) {
            const std::size_t tasks = 2 + call % 5;
            const bool throws = call % 97 == 0;
            std::atomic<std::size_t> ran{0};
            try {
                WorkerPool::Run(tasks, [&](std::size_t i) {
                    ++ran;
                    if (throws && i == 1) throw call;
                });
                EXPECT_FALSE(throws) << threads << " " << call;
            } catch (int thrown) {
                EXPECT_TRUE(throws);
                EXPECT_EQ(thrown, call);
            }
            ASSERT_EQ(ran, tasks) << threads << " " << call;

            if (call % 1000 != 999) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::atomic<int> started{0};
            std::atomic<int> alone{0};
            WorkerPool::Run(2, [&](std::size_t) {
                ++started;
                const auto end = Clock::now() + std::chrono::seconds(5);
                while (started < 2 && Clock::now() < end) std::this_thread::yield();
                if (started < 2) ++alone;
            });
            ASSERT_EQ(alone, 0) << "no worker woke, " << threads << " threads, call " << call;
        }
    }
    WorkerPool::SetThreads(0);
}

TEST(WorkerPool, ThreadCountFromTheEnvironment)
{
    WorkerPool::SetThreads(0);
    setenv("TESSELLAN_THREADS", "3", 1);
    EXPECT_EQ(WorkerPool::Threads(), 3u);
    for (const char* bad : {"0", "-2", "two", "3x", "100000"}) {
        setenv("TESSELLAN_THREADS", bad, 1);
        try {
            WorkerPool::Threads();
            ADD_FAILURE() << bad;
        } catch (const std::string& text) {
            EXPECT_NE(text.find("TESSELLAN_THREADS"), std::string::npos) << text;
            EXPECT_NE(text.find(bad), std::string::npos) << text;
        }
    }
    unsetenv("TESSELLAN_THREADS");
    EXPECT_GE(WorkerPool::Threads(), 1u);
}

}  // namespace
