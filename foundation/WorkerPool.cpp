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

    // One job at a time: the caller takes part in it.
    void run(std::size_t tasks, const std::function<void(std::size_t)>& task)
    {
        {
            std::lock_guard<std::mutex> lock(_m);
            _task = &task;
            _tasks = tasks;
            _next.store(0);
            _active = _workers.size();
            _error = nullptr;
            ++_generation;
        }
        _wake.notify_all();
        drain();
        std::unique_lock<std::mutex> lock(_m);
        _done.wait(lock, [this] { return _active == 0; });
        _task = nullptr;
        if (_error) std::rethrow_exception(_error);
    }

private:
    void drain()
    {
        for (;;) {
            const std::size_t i = _next.fetch_add(1);
            if (i >= _tasks) return;
            try {
                (*_task)(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(_m);
                if (!_error) _error = std::current_exception();
            }
        }
    }
    void work()
    {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(_m);
                _wake.wait(lock, [&] { return _stop || _generation != seen; });
                if (_stop) return;
                seen = _generation;
            }
            drain();
            std::lock_guard<std::mutex> lock(_m);
            if (--_active == 0) _done.notify_all();
        }
    }

    std::size_t _threads;
    std::vector<std::thread> _workers;
    std::mutex _m;
    std::condition_variable _wake, _done;
    bool _stop = false;
    std::size_t _generation = 0;
    const std::function<void(std::size_t)>* _task = nullptr;
    std::size_t _tasks = 0;
    std::atomic<std::size_t> _next{0};
    std::size_t _active = 0;
    std::exception_ptr _error;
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
