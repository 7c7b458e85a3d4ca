// The smallest permuted P value of every permutation over all tests of one
// permutation scan.  For given degrees of freedom the upper-tail P value
// falls as F rises, so the smallest P of a permutation among the tests of
// those degrees of freedom is the P of its largest F: the scan keeps only the
// largest permuted F per permutation and per pair of degrees of freedom
// (almost always a single pair) and turns them into P values once, at the
// end, instead of computing a P value for every test and permutation.  A
// permuted F of 0 has the P value 1, as in the permutation test.  Owned by
// the scan that fills it; one object per trait and scan.
#pragma once

#include <utility>
#include <vector>

class PermuMinP {
public:
    explicit PermuMinP(long permutations);

    // The permuted F values F[0 .. permutations-1] of one test made with the
    // degrees of freedom (df_x, df_e); a degenerate test (either not
    // positive) adds nothing, as its F values are 0.
    void Add(const double* F, double df_x, double df_e);

    // min_p[i] := the smaller of min_p[i] and the smallest P value of
    // permutation i over the tests added (min_p holds one value per
    // permutation, or it throws).
    void LowerMinP(std::vector<double>& min_p) const;

    // The critical P value of a permutation scan at level alpha from the
    // smallest permuted P of every permutation: the mean of the k-th and the
    // (k+1)-th smallest, k the integer part of (number of permutations) x
    // alpha.  With 1000 permutations at 0.05 the mean of the 50th and 51st
    // smallest.  Fewer permutations than make k at least 1 throw a message
    // naming the count and the level of "_SL_marker".
    static double CritP(std::vector<double> min_p, double alpha);

private:
    long _n;
    std::vector<std::pair<double, double>> _df;   // per class its degrees of freedom
    std::vector<std::vector<double>> _max_F;      // per class the largest F per permutation
};
