// The statistics that the selectors and the genome scans share: the two
// rules for a genome-wide critical value (from permutation maxima, or from the
// false-discovery rule on the P values of all tests) and the tenfold-drop test
// of the support intervals, made safe where the P value underflows.
//
// A namespace of free functions without state, owned by nobody.  Degrees of
// freedom must be those of a test that was run (both positive); the callers
// check that a trait had at least one test before asking.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "foundation/MatFunc.h"

namespace ScanStat {

// The critical F value of a trait none of whose tests could be made (every
// test degenerate): no F value reaches it.
inline constexpr double NoThreshold = std::numeric_limits<double>::infinity();

// True when (df1, df2) are the degrees of freedom of a test that was made.
bool DFValid(double df1, double df2);

// Refuses a trait that cannot be mapped: one without observations, one with
// too few for the mean design X, the environment design U and a two-column
// interval design to leave an error degree of freedom, and one whose every
// observation has the same value (its F tests would compare rounding
// errors).  The message names the trait.
void CheckTrait(const std::string& trait, const std::vector<double>& y, const Matrix& X,
                const Matrix& U);

// The permutation rule: sorts max_F ascending (stable, in place), c := the
// integer part of N (1 - alpha), and returns the mean of the maxima at the
// 0-based positions c - 1 and c.  Throws, naming the counts, when the number
// of maxima is not N or when c is not between 1 and N - 1 (too few
// permutations for the level).
double PermuCrtF(std::vector<double>& max_F, long N, double alpha);

// The false-discovery rule: crt_P := the threshold of
// StatFunc::ControlFDR_Storey on a copy of P at level alpha, crt_F := the F
// value with that upper-tail probability, lowered to the smallest F of the
// tests with P <= crt_P where that is smaller (the inversion's rounding must
// not drop the test that sets the threshold).  When the rule gives a
// threshold of 0 (the smallest P value underflowed and passes), crt_F is the
// smallest F of the tests whose P value is 0.  So exactly the tests with
// P <= crt_P have F >= crt_F.
void FDRCrtVal(const std::vector<double>& P, const std::vector<double>& F, double alpha,
               double df1, double df2, double& crt_P, double& crt_F);

// StatFunc::F_val(df1, df2, p) for 0 < p < 1; for a critical value so large
// that its stepwise search would not end in reasonable time it bisects the
// F axis instead.  Throws for degrees of freedom that are not positive.
double CrtF(double df1, double df2, double p);

// ln of the upper-tail probability of F(df1, df2) at F, accurate also where
// StatFunc::F_prob underflows to 0.
double LogFProb(double df1, double df2, double F);

// True when the upper-tail probability at F exceeds factor times that at
// F_peak: the test that ends a support interval.  Decided on the P values
// themselves while the peak's P value is a normal number, and on their
// logarithms when it underflows.
bool DropExceeds(double df1, double df2, double F, double F_peak, double factor);

}  // namespace ScanStat
