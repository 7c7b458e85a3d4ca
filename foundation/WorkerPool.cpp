#include "foundation/WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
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
    std::size_t done = 0;           // guarded by the pool's mutex
    std::exception_ptr error;       // the same
};

class Pool {
public:
    explicit Pool(std::size_t threads) : _threads(threads)
    {
        for (std::size_t i = 1; i < threads; ++i) _workers.emplace_back([this] { work(); });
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
    std::size_t threads() const { return _threads; }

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
        }
        _wake.notify_all();
        drain(*job);
        std::unique_lock<std::mutex> lock(_m);
        _done.wait(lock, [&] { return job->done == job->tasks; });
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
            std::lock_guard<std::mutex> lock(_m);
            if (error && !job.error) job.error = error;
            if (++job.done == job.tasks) _done.notify_all();
        }
    }
    void work()
    {
        std::size_t seen = 0;
        for (;;) {
            std::shared_ptr<Job> job;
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

    std::size_t _threads;
    std::vector<std::thread> _workers;
    std::mutex _m;
    std::condition_variable _wake, _done;
    bool _stop = false;
    std::size_t _generation = 0;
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
        if (!g_pool || g_pool->threads() != want) {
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

}  // namespace WorkerPool
