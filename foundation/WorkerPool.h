// The worker threads of the permutation tests.  The permuted responses of a
// scan are independent of one another, so the kernels that take products
// with them split the responses into fixed panels and hand the panels to
// these workers; every response's sums are the ones of a single thread, in
// the same order, so the results are byte for byte those of one thread
// whatever the number of threads.
//
// The number of threads is every hardware thread by default; the
// environment variable TESSELLAN_THREADS sets it (1: no worker threads, the
// work runs on the calling thread).  The pool is process-wide, made at its
// first use and ended at exit.  Run may be called from one thread at a time;
// a call from inside a task (or while another thread runs one) runs its
// tasks on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace WorkerPool {

// A short pause for a thread that watches for another thread's work (it
// eases the core for the other's instructions while it waits).
inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The number of threads the tasks run on (at least 1).
std::size_t Threads();
// Sets that number (0: back to TESSELLAN_THREADS or the hardware threads);
// for tests and benchmarks that compare thread counts in one process.
void SetThreads(std::size_t threads);

// Whether a call of Run made now would run its tasks on the calling thread:
// one thread, or a call from inside a task or while another call runs.
bool RunsInline();

// Runs task(i) for every i < tasks, on all threads, and returns when every
// task is done.  The tasks must write disjoint data.  An exception thrown
// by a task is thrown again here (the first one; the others are dropped),
// after every task has ended.
void Run(std::size_t tasks, const std::function<void(std::size_t)>& task);
// The same, for tasks whose errors must not depend on the timing: every
// task runs, and the exception thrown again is that of the lowest task that
// threw.
void RunOrdered(std::size_t tasks, const std::function<void(std::size_t)>& task);

}  // namespace WorkerPool
