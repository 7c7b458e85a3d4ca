// The random deviates of a Gibbs chain, drawn ahead of the chain.  A sweep
// of mixed_model::MCMC takes one normal deviate per effect and, when it
// draws the variances, one chi-square deviate per variance component, with
// degrees of freedom fixed for the whole chain: none of them depends on the
// chain's state, so their sequence is fixed by the stream and the thread's
// generator state.  GibbsDeviates draws them in blocks of sweeps and hands
// each block to the chain; with more than one thread the next block is drawn
// on a worker thread while the chain runs through the current one, and on
// one thread the chain draws it between its own steps (see Ahead).  The
// deviates are exactly those the chain would draw one by one, and the stream
// and the calling thread's generator state (cached normal deviate included)
// are left as the one-by-one draws leave them; a worker that draws keeps its
// own state.  It may not be given degrees of freedom that chidev refuses
// (thrown before anything is drawn).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "foundation/GaussTries.h"

namespace GibbsDeviates {

// The next block's normal deviates, drawn one try at a time between the
// chain's steps while the chain runs through the current block.  When no
// other thread draws and the sweeps draw no chi-square deviates, the chain
// calls Step between its steps (about once per effect): the tries' uniform
// deviates then fill the waits of the chain's dependent sums.  The pairs'
// logarithms and roots are taken in bulk between blocks.  The tries are
// gasdev's, in gasdev's order, so the deviates are the same.
class Ahead {
public:
    explicit Ahead(GaussTries& tries) : _tries(tries) {}
    // One try toward the next block, while it lacks pairs.
    void Step()
    {
        if (_pairs < _want) _pairs += _tries.Try(_v1[_pairs], _v2[_pairs], _r[_pairs]) ? 1 : 0;
    }

private:
    friend struct Interleaved;
    GaussTries& _tries;
    double* _v1 = nullptr;    // the pairs inside the circle, and their r
    double* _v2 = nullptr;
    double* _r = nullptr;
    std::size_t _pairs = 0;   // pairs drawn for the next block
    std::size_t _want = 0;    // pairs it takes
};

// The chain's part of a block: sweeps first .. first + count - 1, with
// normals[s * N + j] the normal deviate of effect j in sweep first + s and
// chis[s * C + k] the chi-square deviate of the k-th degrees of freedom
// (N normals and C degrees of freedom per sweep).  ahead, when not null,
// wants its Step called between the chain's steps.
using Block = std::function<void(long first, long count, const double* normals,
                                 const double* chis, Ahead* ahead)>;

// Draws the deviates of `sweeps` sweeps from `stream`, each sweep its
// `normals` normal deviates (gasdev) and then one chidev per entry of
// chi_df in that order, and runs chain on them block by block in order.
void Run(long& stream, std::size_t normals, const std::vector<double>& chi_df, long sweeps,
         const Block& chain);

}  // namespace GibbsDeviates
