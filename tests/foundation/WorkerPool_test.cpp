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
