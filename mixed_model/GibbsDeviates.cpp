#include "mixed_model/GibbsDeviates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"

namespace GibbsDeviates {

namespace {

// Deviates per block (32 KB): a ring of blocks stays in cache while the
// chain reads it, and a hand-over costs little next to a block's sweeps.
constexpr std::size_t kBlockValues = 4096;
// Blocks drawn ahead of the chain at most.
constexpr long kRing = 4;

struct Buffer {
    std::vector<double> normals, chis;
    long first = 0;
    long count = 0;
};

// The deviates of the buffer's sweeps, in the order the chain draws them.
void draw(long& stream, std::size_t N, const std::vector<double>& chi_df, Buffer& b)
{
    const std::size_t C = chi_df.size();
    const std::size_t count = static_cast<std::size_t>(b.count);
    if (C == 0) {
        StatFunc::gasdev_fill(stream, b.normals.data(), count * N);
        return;
    }
    for (std::size_t s = 0; s < count; ++s) {
        StatFunc::gasdev_fill(stream, b.normals.data() + s * N, N);
        for (std::size_t k = 0; k < C; ++k) b.chis[s * C + k] = StatFunc::chidev(stream, chi_df[k]);
    }
}

}  // namespace

// The chain on one thread without chi-square deviates: block 0 is drawn
// first, and every later block while the chain runs through the one before
// it (the chain's Steps, then the tries still missing).  A pair whose first
// deviate ends a block leaves its second one past the block; it opens the
// next block, as gasdev hands out its kept partner.
struct Interleaved {
    static void Run(long& stream, std::size_t N, long sweeps, long block, const Block& chain)
    {
        GaussTries tries(stream);
        Ahead ahead(tries);
        const long blocks = (sweeps + block - 1) / block;
        const std::size_t room = static_cast<std::size_t>(block) * N + 1;
        const std::size_t pair_room = room / 2 + 1;
        std::vector<double> cur(room), next(room), v1(pair_room), v2(pair_room), r(pair_room),
            f(pair_room);
        ahead._v1 = v1.data();
        ahead._v2 = v2.data();
        ahead._r = r.data();
        auto values = [&](long b) {
            return static_cast<std::size_t>(std::min(block, sweeps - b * block)) * N;
        };
        // The pairs a block of `want` values takes after `carried` values.
        auto aim = [&](std::size_t want, std::size_t carried) {
            ahead._pairs = 0;
            ahead._want = want > carried ? (want - carried + 1) / 2 : 0;
        };
        // The block's tries still missing, then its deviates after the
        // carried ones; the number of values held (one past the block when
        // the last pair's partner is left over).
        double partner = tries.LastPartner();
        auto complete = [&](double* out, std::size_t carried) {
            while (ahead._pairs < ahead._want) ahead.Step();
            const std::size_t pairs = ahead._pairs;
            StatFunc::polar_factors(f.data(), r.data(), pairs);
            for (std::size_t p = 0; p < pairs; ++p) {
                out[carried + 2 * p] = v2[p] * f[p];
                out[carried + 2 * p + 1] = v1[p] * f[p];
            }
            if (pairs > 0) partner = out[carried + 2 * pairs - 1];
            return carried + 2 * pairs;
        };
        const std::size_t kept = tries.TakeKept(cur[0]) ? 1 : 0;
        aim(values(0), kept);
        std::size_t have = complete(cur.data(), kept);
        for (long b = 0; b < blocks; ++b) {
            const std::size_t want = values(b);
            const bool last = b + 1 == blocks;
            std::size_t carried = 0;
            if (!last && have > want) next[carried++] = cur[want];
            aim(last ? 0 : values(b + 1), carried);
            chain(b * block, std::min(block, sweeps - b * block), cur.data(), nullptr, &ahead);
            if (last) {
                tries.Finish(stream, partner, have > want);
                return;
            }
            have = complete(next.data(), carried);
            cur.swap(next);
        }
    }
};

void Run(long& stream, std::size_t normals, const std::vector<double>& chi_df, long sweeps,
         const Block& chain)
{
    for (double df : chi_df)
        if (!(df > 2.0) || !std::isfinite(df)) throw "Invalid degree of freedom! StatFunc::chidev";
    if (sweeps <= 0) return;
    const std::size_t N = normals;
    const std::size_t C = chi_df.size();
    const std::size_t per = N + C;
    const long block =
        per == 0 ? sweeps
                 : std::min(sweeps, static_cast<long>(std::max<std::size_t>(1, kBlockValues / per)));
    const long blocks = (sweeps + block - 1) / block;
    // One thread draws without chi-square deviates between the chain's
    // steps.  (Run inside a task, the tasks below would run one after the
    // other on this thread too.)
    if (C == 0 && N > 0 && static_cast<std::size_t>(sweeps) * N >= 2 &&
        WorkerPool::RunsInline()) {
        Interleaved::Run(stream, N, sweeps, block, chain);
        return;
    }
    auto sized = [&](Buffer& b, long index) {
        b.first = index * block;
        b.count = std::min(block, sweeps - b.first);
        b.normals.resize(static_cast<std::size_t>(b.count) * N);
        b.chis.resize(static_cast<std::size_t>(b.count) * C);
    };
    auto hand = [&](const Buffer& b) {
        chain(b.first, b.count, b.normals.data(), b.chis.data(), nullptr);
    };

    // The chain's generator state travels with the blocks: whichever thread
    // draws the next block starts from it, leaves it for the block after
    // and gets its own state back.  Blocks are drawn one at a time and in
    // order (the lock), into a ring of kRing buffers; a block's buffer is
    // drawn into only once the chain is done with the block kRing before it.
    StatFunc::RandomState chain_state = StatFunc::GetRandomState();
    long chain_stream = stream;
    const long ring = std::min<long>(kRing, blocks);
    std::vector<Buffer> buf(static_cast<std::size_t>(ring));
    std::mutex drawing;
    std::atomic<long> drawn{0};      // blocks drawn
    std::atomic<long> used{0};       // blocks the chain is done with
    std::atomic<bool> chain_done{false};
    // Draws block b if it is the next one and its buffer is free; false
    // when another thread draws, or block b is drawn already.
    auto try_draw = [&](long b) {
        std::unique_lock<std::mutex> lock(drawing, std::try_to_lock);
        if (!lock.owns_lock() || drawn.load(std::memory_order_acquire) != b ||
            b >= used.load(std::memory_order_acquire) + ring)
            return false;
        Buffer& out = buf[static_cast<std::size_t>(b % ring)];
        sized(out, b);
        const StatFunc::RandomState own = StatFunc::GetRandomState();
        StatFunc::SetRandomState(chain_state);
        try {
            draw(chain_stream, N, chi_df, out);
        } catch (...) {
            StatFunc::SetRandomState(own);
            throw;
        }
        chain_state = StatFunc::GetRandomState();
        StatFunc::SetRandomState(own);
        drawn.store(b + 1, std::memory_order_release);
        return true;
    };
    // The chain takes the blocks in order and draws a block itself when no
    // other thread has drawn it and none is drawing it.
    auto run_chain = [&]() {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag.store(true, std::memory_order_release); }
        } done{chain_done};
        for (long b = 0; b < blocks; ++b) {
            while (drawn.load(std::memory_order_acquire) <= b)
                if (!try_draw(b)) WorkerPool::Relax();
            hand(buf[static_cast<std::size_t>(b % ring)]);
            used.store(b + 1, std::memory_order_release);
        }
    };
    // The drawing thread keeps ahead of the chain while the chain runs.
    // While the ring is full it watches, and now and then leaves its core
    // to other work.
    auto run_ahead = [&]() {
        for (unsigned idle = 0;;) {
            const long b = drawn.load(std::memory_order_acquire);
            if (b >= blocks || chain_done.load(std::memory_order_acquire)) return;
            if (try_draw(b)) {
                idle = 0;
            } else if (++idle % 1024 == 0) {
                std::this_thread::yield();
            } else {
                WorkerPool::Relax();
            }
        }
    };

    if (WorkerPool::Threads() < 2 || blocks < 2) {
        run_chain();
    } else {
        // Two tasks, two parts: the calling thread keeps the chain (and its
        // data in its cache) whenever it runs one of the tasks, and each
        // part runs once whichever threads take the tasks.  Run on one
        // thread, the chain goes first and draws every block itself.
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> taken{0};
        WorkerPool::Run(2, [&](std::size_t) {
            const int want = std::this_thread::get_id() == caller ? 1 : 2;
            const int part = (taken.fetch_or(want) & want) == 0 ? want : 3 - want;
            taken.fetch_or(part);
            if (part == 1)
                run_chain();
            else
                run_ahead();
        });
    }
    stream = chain_stream;
    StatFunc::SetRandomState(chain_state);
}

}  // namespace GibbsDeviates
