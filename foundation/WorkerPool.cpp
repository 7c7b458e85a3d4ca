#include "foundation/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// One call of Run: its tasks, the next task to hand out and the tasks done.
// Workers hold it by shared pointer, so one that wakes after the call has
// ended finds no task left and never touches the caller's function.
struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t tasks = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::exception_ptr error;       // guarded by the pool's mutex
};

// A thread that has finished its part waits this long, watching, before it
// sleeps: the calls of the scans follow one another closely, and a worker
// that is still awake takes the next call's tasks at once.
constexpr auto SpinTime = std::chrono::microseconds(100);

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Watches ready() for SpinTime; true when it became true.
template <typename Ready>
bool spin_until(const Ready& ready)
{
    const auto end = std::chrono::steady_clock::now() + SpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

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
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(_m);
            _stop = true;
        }
        _wake.notify_all();
        for (auto& w : _workers) w.join();
    }
    std::size_t asked() const { return _asked; }

    // The caller takes part in the job and returns when every task is done,
    // whether or not every worker has woken for it.
    void run(std::size_t tasks, const std::function<void(std::size_t)>& task)
    {
        auto job = std::make_shared<Job>();
        job->task = &task;
        job->tasks = tasks;
        {
            std::lock_guard<std::mutex> lock(_m);
            _job = job;
            ++_generation;
            _posted.store(_generation, std::memory_order_release);
        }
        _wake.notify_all();
        drain(*job);
        auto finished = [&] { return job->done.load(std::memory_order_acquire) == job->tasks; };
        spin_until(finished);
        std::unique_lock<std::mutex> lock(_m);
        _done.wait(lock, finished);
        if (_job == job) _job.reset();
        if (job->error) std::rethrow_exception(job->error);
    }

private:
    void drain(Job& job)
    {
        for (;;) {
            const std::size_t i = job.next.fetch_add(1);
            if (i >= job.tasks) return;
            std::exception_ptr error;
            try {
                (*job.task)(i);
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                std::lock_guard<std::mutex> lock(_m);
                if (!job.error) job.error = error;
            }
            // The last task wakes the caller; the lock orders the wake-up
            // after the caller's look at the count.
            if (job.done.fetch_add(1, std::memory_order_acq_rel) + 1 == job.tasks) {
                std::lock_guard<std::mutex> lock(_m);
                _done.notify_all();
            }
        }
    }
    void work()
    {
        std::size_t seen = 0;
        for (;;) {
            std::shared_ptr<Job> job;
            spin_until([&] { return _posted.load(std::memory_order_acquire) != seen; });
            {
                std::unique_lock<std::mutex> lock(_m);
                _wake.wait(lock, [&] { return _stop || _generation != seen; });
                if (_stop) return;
                seen = _generation;
                job = _job;
            }
            if (job) drain(*job);
        }
    }

    std::size_t _asked;     // the threads the pool was made for
    std::vector<std::thread> _workers;
    std::mutex _m;
    std::condition_variable _wake, _done;
    bool _stop = false;
    std::size_t _generation = 0;
    std::atomic<std::size_t> _posted{0};   // _generation, for the watching threads
    std::shared_ptr<Job> _job;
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
