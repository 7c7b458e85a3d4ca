// KindFunc: the pieces the population kinds share when they fill their
// one-step transition matrices: clearing the 3 x 3 matrix, the three rules
// that turn a marker code into the set of genotype columns it allows, the
// writing of a full matrix restricted to those columns, and the recombination
// fraction between two loci of a recombinant inbred line.  A namespace of
// stateless free functions owned by nobody; it never fails.  Callers pass the
// population's own marker code table (2, 3 or 5 entries, index 0 P1, 1 P2,
// 2 F1, 3 F1P1, 4 F1P2) and a matrix with the outer index as the genotype at
// the nearer locus.
#pragma once

#include <vector>

namespace KindFunc {

// Column sets as bit masks: bit j set = genotype j (0 P1P1, 1 F1, 2 P2P2)
// allowed at the marker reached.
enum : unsigned { COL_P1 = 1u, COL_F1 = 2u, COL_P2 = 4u, COL_ALL = 7u };

// H becomes three rows of three zeros; no allocation when it already has
// that shape.
void clear_H(std::vector<std::vector<double>>& H);

// Doubled haploids and recombinant inbred lines: the P1 code, or the F1P1
// code of a table of more than 3 entries, allows P1P1 only; the P2 code, or
// the F1P2 code of a table of 5, P2P2 only; every other character (the F1
// code and "." included) both homozygotes.
unsigned cols_homozygous(const std::vector<char>& codon, char code);

// Backcrosses (to P1 when to_P1, else to P2): the recurrent parent's code
// allows its homozygote only, the F1 code the heterozygote only; every other
// character both genotypes of the design.  Entries 3 and 4 are not read.
unsigned cols_backcross(const std::vector<char>& codon, char code, bool to_P1);

// The F2 family and the crossing histories: P1, P2 and F1 codes fix the
// genotype; the dominant codes leave two open, F1P1 ("P1 or F1") P1P1 and F1,
// F1P2 ("P2 or F1") F1 and P2P2; every other character all three.
unsigned cols_F2(const std::vector<char>& codon, char code);

// H cleared, then H[i][j] = M[i][j] for every row i and every column j in
// cols.
void write_H(std::vector<std::vector<double>>& H, const double (&M)[3][3], unsigned cols);

// Recombination fraction R between two loci of a recombinant inbred line made
// by selfing, and S = 1 - R, for the fraction r the map function gave: with
// the Haldane-Waddington map function r already is the inbred-line fraction
// (R = r, S = 1 - r); otherwise R = 2r / (1 + 2r), computed as 2r times
// 1 / (1 + 2r), and S = 1 / (1 + 2r).
void RI_fraction(double r, double& R, double& S);

}  // namespace KindFunc
