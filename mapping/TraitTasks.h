// The traits of a mapping job side by side on the worker threads, where
// their work is independent: the steps of a phase for trait t read what is
// shared and write only trait t's own results, and every random stream they
// draw from starts afresh (its first draw on a negative seed, by gasdev for
// a stream of normal deviates, which drops the partner deviate another
// stream left), so that a trait draws the same numbers on any thread and in
// any order.  The results are then the
// same whether the traits run one after another or side by side: an error
// is the one the first failing trait in trait order throws, and the calling
// thread is left with the random state that running the traits in order
// would have left (that of the last trait that drew).
//
// A phase whose kernels spread over the threads by themselves (the
// permutation tests) runs its traits side by side only when there are at
// least as many traits as threads; a phase without such kernels (the
// full-model fits) whenever there are two or more traits and threads.
// Inside a trait run side by side the kernels run on its own thread.
#pragma once

#include <functional>

namespace TraitTasks {

// Whether the traits of a phase go side by side (kernels_parallel: the
// phase's kernels spread over the threads by themselves).
bool SideBySide(long traits, bool kernels_parallel);

// Runs step(t) for t = 0 .. traits - 1: one after another on this thread, or
// side by side when side_by_side (and there are two or more traits and
// threads).
void Run(long traits, bool side_by_side, const std::function<void(long)>& step);

}  // namespace TraitTasks
