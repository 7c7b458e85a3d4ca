#include "foundation/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace WorkerPool {

namespace {

// TESSELLAN_THREADS, or every hardware thread.
std::size_t configured_threads()
{
    const char* text = std::getenv("TESSELLAN_THREADS");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || v < 1 || v > 4096) {
            std::ostringstream os;
            os << "The environment variable TESSELLAN_THREADS is \"" << text
               << "\", not a number of threads from 1 to 4096!";
            throw os.str();
        }
        return static_cast<std::size_t>(v);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

// A thread that has nothing to do watches this long before it sleeps: the
// calls of the scans follow one another closely (tens of microseconds apart,
// some a little longer), and a thread that is still awake takes the next
// call's tasks without a system call on either side.
constexpr auto SpinTime = std::chrono::microseconds(1000);

// Watches ready() for SpinTime; true when it became true.
template <typename Ready>
bool spin_until(const Ready& ready)
{
    const auto end = std::chrono::steady_clock::now() + SpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            Relax();
        }
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

// The pool keeps one call of Run at a time in a single slot.  Its handing
// out of tasks is one 64-bit word, the claim word: the call's number in its
// upper half, the next task to hand out in its lower half.  A thread takes
// task i by turning (call, i) into (call, i + 1) with compare-and-swap, so a
// thread that was held up and still holds a word of an earlier call can take
// nothing: its swap fails as soon as the call's number has changed.
//
// The caller changes the slot in three steps: it closes the word (an odd
// number, under which no task is handed out), writes the task function and
// the number of tasks, and opens the word with the next even number.  A
// thread reads the word (acquire), then the number of tasks and the function
// (acquire).  If those were already written for a later call, the closing of
// the word came before them and so before the thread's swap, which then
// fails; a swap that succeeds therefore ran task i of the call whose function
// and count the thread read, and the caller is still waiting for that task,
// so its function is alive.  The caller never waits for a worker to leave
// the slot: a worker held up by the system blocks nothing.
//
// The tasks done are counted apart; only the tasks of the open call add to
// the count (a task is counted before its call can end), so the caller sets
// it to zero before it opens the next call.
//
// Nothing on the common path takes a mutex or makes a system call: workers
// that are awake see the new word and take tasks; the caller runs tasks
// itself and then watches the count.  Only a thread that has watched for
// SpinTime in vain goes to sleep, and it says so first (the sleepers'
// count, the waiting caller's flag), so the other side takes the mutex and
// wakes it only then.  Each side stores its own mark and then reads the
// other's (all sequentially consistent), so of a sleeper that registers and
// a caller that opens a call at the same moment, at least one sees the
// other: either the caller wakes it, or its own look under the mutex finds
// the new call.  The same holds for the last task and a caller going to
// sleep.
class Pool {
public:
    // A thread the system refuses (a limit on threads or memory) leaves the
    // pool with the threads made so far: the results are the same for any
    // number of threads.
    explicit Pool(std::size_t threads) : _asked(threads)
    {
        _workers.reserve(threads > 0 ? threads - 1 : 0);
        for (std::size_t i = 1; i < threads; ++i) {
            try {
                _workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Ends every worker, watching or asleep.
    ~Pool()
    {
        _stop.store(true);
        {
            std::lock_guard<std::mutex> lock(_m);
        }
        _wake.notify_all();
        for (auto& w : _workers) w.join();
    }
    std::size_t asked() const { return _asked; }

    // The caller takes part in the job and returns when every task is done,
    // whether or not every worker has woken for it.
    void run(std::size_t tasks, const std::function<void(std::size_t)>& task)
    {
        if (tasks > MaxTasks) {
            // More tasks than the claim word counts: in parts, every part
            // run, the first error thrown again at the end.
            std::exception_ptr first;
            for (std::size_t from = 0; from < tasks; from += MaxTasks) {
                try {
                    post(std::min(MaxTasks, tasks - from), [&](std::size_t i) { task(from + i); });
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
            if (first) std::rethrow_exception(first);
            return;
        }
        post(tasks, task);
    }

private:
    static constexpr std::size_t MaxTasks = 0x7fffffff;

    // One call of at most MaxTasks tasks.  The call numbers count modulo
    // 2^32; a thread would have to be held up for 2^31 calls to mistake one
    // for another.
    void post(std::size_t tasks, const std::function<void(std::size_t)>& task)
    {
        const std::uint32_t call = static_cast<std::uint32_t>(_claim.load(std::memory_order_relaxed) >> 32) + 2;
        _claim.store(std::uint64_t(std::uint32_t(call - 1)) << 32);
        _task.store(&task, std::memory_order_release);
        _tasks.store(tasks, std::memory_order_release);
        _done.store(0, std::memory_order_relaxed);
        _claim.store(std::uint64_t(call) << 32);
        if (_sleepers.load() != 0) {
            {
                std::lock_guard<std::mutex> lock(_m);
            }
            _wake.notify_all();
        }

        drain(call, tasks, task);
        auto finished = [&] { return _done.load() == tasks; };
        if (!spin_until(finished)) {
            _caller_waits.store(true);
            std::unique_lock<std::mutex> lock(_m);
            _finished.wait(lock, finished);
            _caller_waits.store(false, std::memory_order_relaxed);
        }
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(_error_m);
            error.swap(_error);
        }
        if (error) std::rethrow_exception(error);
    }

    // Takes and runs tasks of the call numbered call until none is left or
    // the call has changed.
    void drain(std::uint32_t call, std::size_t tasks, const std::function<void(std::size_t)>& task)
    {
        std::uint64_t word = _claim.load(std::memory_order_acquire);
        for (;;) {
            const std::size_t i = static_cast<std::uint32_t>(word);
            if ((word >> 32) != call || i >= tasks) return;
            if (!_claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                continue;
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(_error_m);
                if (!_error) _error = std::current_exception();
            }
            // The last task wakes the caller only if it sleeps; the lock
            // orders the wake-up after the caller's look at the count.
            if (_done.fetch_add(1) + 1 == tasks && _caller_waits.load()) {
                {
                    std::lock_guard<std::mutex> lock(_m);
                }
                _finished.notify_all();
            }
            word = _claim.load(std::memory_order_acquire);
        }
    }
    void work()
    {
        std::uint32_t seen = 0;     // the call number last looked at
        auto changed = [&] {
            return _stop.load(std::memory_order_relaxed) ||
                   (_claim.load(std::memory_order_relaxed) >> 32) != seen;
        };
        for (;;) {
            if (!spin_until(changed)) {
                _sleepers.fetch_add(1);
                std::unique_lock<std::mutex> lock(_m);
                _wake.wait(lock, [&] {
                    return _stop.load() || (_claim.load() >> 32) != seen;
                });
                _sleepers.fetch_sub(1, std::memory_order_relaxed);
            }
            if (_stop.load()) return;
            const std::uint64_t word = _claim.load(std::memory_order_acquire);
            seen = static_cast<std::uint32_t>(word >> 32);
            if (seen % 2 != 0) continue;   // closed while the caller writes it
            const std::size_t tasks = _tasks.load(std::memory_order_acquire);
            const std::function<void(std::size_t)>* task = _task.load(std::memory_order_acquire);
            drain(seen, tasks, *task);
        }
    }

    std::size_t _asked;     // the threads the pool was made for
    std::vector<std::thread> _workers;

    // The slot: the claim word on a cache line of its own (every thread
    // swaps it), the count of tasks done on another.
    alignas(64) std::atomic<std::uint64_t> _claim{0};
    std::atomic<const std::function<void(std::size_t)>*> _task{nullptr};
    std::atomic<std::size_t> _tasks{0};
    alignas(64) std::atomic<std::size_t> _done{0};
    alignas(64) std::atomic<std::size_t> _sleepers{0};   // workers asleep or about to be
    std::atomic<bool> _caller_waits{false};              // the caller sleeps on _finished
    std::atomic<bool> _stop{false};
    std::mutex _m;      // for sleeping and waking only
    std::condition_variable _wake, _finished;
    std::mutex _error_m;
    std::exception_ptr _error;      // the first error of the call, guarded by _error_m
};

std::mutex g_pool_mutex;        // guards g_pool and g_wanted
std::unique_ptr<Pool> g_pool;
std::size_t g_wanted = 0;       // 0: the configured number
std::atomic<bool> g_busy{false};

}  // namespace

std::size_t Threads()
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    return g_wanted != 0 ? g_wanted : configured_threads();
}

void SetThreads(std::size_t threads)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    g_wanted = threads;
    g_pool.reset();
}

bool RunsInline()
{
    return g_busy.load() || Threads() < 2;
}

void Run(std::size_t tasks, const std::function<void(std::size_t)>& task)
{
    if (tasks == 0) return;
    bool expected = false;
    if (tasks == 1 || !g_busy.compare_exchange_strong(expected, true)) {
        for (std::size_t i = 0; i < tasks; ++i) task(i);
        return;
    }
    struct Release {
        ~Release() { g_busy.store(false); }
    } release;
    Pool* pool;
    {
        std::lock_guard<std::mutex> lock(g_pool_mutex);
        const std::size_t want = g_wanted != 0 ? g_wanted : configured_threads();
        if (!g_pool || g_pool->asked() != want) {
            g_pool.reset();
            if (want > 1) g_pool.reset(new Pool(want));
        }
        pool = g_pool.get();
    }
    if (pool == nullptr) {
        for (std::size_t i = 0; i < tasks; ++i) task(i);
        return;
    }
    pool->run(tasks, task);
}

void RunOrdered(std::size_t tasks, const std::function<void(std::size_t)>& task)
{
    std::vector<std::exception_ptr> errors(tasks);
    Run(tasks, [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace WorkerPool
