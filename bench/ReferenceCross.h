// The reference cross of the mapping benchmarks: 10 chromosomes of 200 cM
// with 20 markers each, 2 % missing codes, a fixed seed and one QTL per
// chromosome at 23 + 15 c cM with additive effect a and dominance effect d.
// Header-only benchmark support.
#pragma once

#include "../tests/mapping/SimPopu.h"

namespace bench_cross {

inline simpopu::Cross Reference(simpopu::Kind kind, long n, double a, double d = 0.0)
{
    simpopu::Cross s;
    s.kind = kind;
    s.itvl = simpopu::even_map(10, 20, 200);
    s.n = n;
    s.seed = 424242;
    s.missing = 0.02;
    for (long c = 0; c < 10; ++c) s.qtl.push_back({c, 23.0 + 15.0 * c, a, d});
    return s;
}

}  // namespace bench_cross
