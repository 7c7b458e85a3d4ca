#!/usr/bin/env python3
"""Writes the example marker data file f2_markers.txt beside this script.

An F2 population of 120 individuals bred from two inbred parents, scored at
twenty markers on three chromosomes (8, 6 and 6 markers about 12 cM apart),
for building a linkage map with "tessellan linkage".  The markers are
written in a shuffled order, so the builder has to find the groups and the
order itself.  Marker "cXmY" is the Y-th marker of chromosome X.  Two
markers are dominant (c1m5 shows only "P1 or F1" against P2, c3m2 only "P2
or F1" against P1), and about 1 % of the codes are missing.  The generator
has a fixed seed, so running it again gives the same file.
"""

import math
import os
import random

SEED = 11
INDIVIDUALS = 120
CHROMOSOMES = [
    [11.5, 12.8, 10.9, 13.6, 12.2, 11.0, 12.4],
    [12.9, 10.7, 13.3, 11.8, 12.5],
    [12.1, 13.4, 11.2, 12.7, 10.8],
]
DOMINANT = {"c1m5": 2, "c3m2": 3}   # 2: C = P1 or F1, 3: D = P2 or F1


def recombination(d):
    return 0.5 * (1.0 - math.exp(-2.0 * d / 100.0))


def gamete(rng):
    """One F1 gamete: 0 (P1 allele) or 1 (P2 allele) per marker."""
    alleles = []
    for intervals in CHROMOSOMES:
        a = rng.randrange(2)
        alleles.append(a)
        for d in intervals:
            if rng.random() < recombination(d):
                a = 1 - a
            alleles.append(a)
    return alleles


def main():
    rng = random.Random(SEED)
    names = ["c%dm%d" % (c + 1, m + 1)
             for c, intervals in enumerate(CHROMOSOMES) for m in range(len(intervals) + 1)]
    order = list(range(len(names)))
    rng.shuffle(order)
    lines = []
    for i in range(INDIVIDUALS):
        g = [x + y for x, y in zip(gamete(rng), gamete(rng))]
        codes = []
        for k in order:
            kind = DOMINANT.get(names[k], 1)
            if kind == 2:
                c = "B" if g[k] == 2 else "C"
            elif kind == 3:
                c = "A" if g[k] == 0 else "D"
            else:
                c = "AHB"[g[k]]
            if rng.random() < 0.01:
                c = "."
            codes.append(c)
        lines.append("ind%03d 0 %s" % (i + 1, " ".join(codes)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "f2_markers.txt")
    with open(path, "w") as out:
        out.write("# Example marker data: an F2 population of %d individuals, %d markers\n"
                  % (INDIVIDUALS, len(names)))
        out.write("_Population F2\n_Genotypes %d\n_TotalMarker %d\n" % (INDIVIDUALS, len(names)))
        out.write("_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D\n\n*MarkerBegin*\n")
        out.write("ind sex " + " ".join(names[k] for k in order) + "\n")
        out.write("\n".join(lines) + "\n*MarkerEnd*\n")


if __name__ == "__main__":
    main()
