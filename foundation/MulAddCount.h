// A tally of the useful multiply-adds of the mapping kernels, for the
// benchmarks that compare a job's time with the time its arithmetic needs
// (its floor).  A kernel adds what one call does (its columns times its
// observations times its responses, without the padding lanes of its
// registers or the terms it leaves out as exact zeros), once per call, so
// the tally costs nothing measurable.  The tally is process-wide and safe
// to add to from the worker threads; it changes no result.
#pragma once

#include <cstdint>

namespace MulAddCount {

// The kernels counted apart.
enum Kind {
    ScanProducts,    // one-dimensional scans: tested columns times responses
    PairProducts,    // pair scans: tested columns times responses
    QuadForms,       // per response the quadratic form of a block's products
    BlockCross,      // the cross-products of tested blocks
    Responses,       // the permuted responses' sums of squares
    KindNum
};

void Add(Kind kind, std::uint64_t count);
std::uint64_t Get(Kind kind);
std::uint64_t Total();
void Reset();

}  // namespace MulAddCount
