#!/usr/bin/env python3
"""Writes het_f2.map and het_f2.txt beside this script: the small F2 on which
the marker F test of heterosis is run for its golden result files
het_f2_fdr.txt (false-discovery thresholds) and het_f2_permu.txt (with
permutations).

Ninety individuals on three chromosomes of 6, 5 and 2 markers, about 2% of
the marker codes missing, and two traits whose effects sit on markers:
"yield" with a marker of mostly dominance effect (chromosome 1, marker 3:
a = 0.3, d = 1.6) and a dominance-by-dominance pair (chromosome 1 marker 6
with chromosome 2 marker 2: dd = 4.0); "height" with an additive marker
(chromosome 2 marker 4: a = 1.0) and an additive-by-additive pair
(chromosome 1 marker 1 with chromosome 3 marker 1: aa = 1.2).  The
generator has a fixed seed, so running it again gives the same files.
"""

import math
import os
import random

SEED = 90521
INDIVIDUALS = 90
# Distance of every marker to the previous one (the first: 0).
CHROMOSOMES = [[0.0, 10.0, 10.0, 10.0, 10.0, 10.0], [0.0, 12.0, 8.0, 15.0, 10.0], [0.0, 20.0]]
MISSING = 0.02


def haldane(d):
    return 0.5 * (1.0 - math.exp(-2.0 * d / 100.0))


def gamete(rng, ch):
    allele = rng.randrange(2)
    out = []
    for i, d in enumerate(ch):
        if i > 0 and rng.random() < haldane(d):
            allele = 1 - allele
        out.append(allele)
    return out


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "het_f2.map"), "w") as f:
        f.write("_Chromosomes 3\n_MarkerNumbers 6 5 2\n_DistanceUnit cM\n_MapFunction H\n\n")
        f.write("*MapBegin*\nMarker# chr1 chr2 chr3\n")
        for i in range(6):
            cells = [str(ch[i]) for ch in CHROMOSOMES if i < len(ch)]
            f.write("%d %s\n" % (i + 1, " ".join(cells)))
        f.write("*MapEnd*\n")

    rows = []
    for k in range(INDIVIDUALS):
        geno = []   # per chromosome the genotype index (0 P1P1, 1 F1, 2 P2P2) per marker
        for ch in CHROMOSOMES:
            g1, g2 = gamete(rng, ch), gamete(rng, ch)
            geno.append([a + b for a, b in zip(g1, g2)])
        x = lambda c, m: (1.0, 0.0, -1.0)[geno[c][m]]
        z = lambda c, m: (-0.5, 0.5, -0.5)[geno[c][m]]
        y1 = 20.0 + 0.3 * x(0, 2) + 1.6 * z(0, 2) + 4.0 * z(0, 5) * z(1, 1) + rng.gauss(0.0, 1.0)
        y2 = 50.0 + 1.0 * x(1, 3) + 1.2 * x(0, 0) * x(2, 0) + rng.gauss(0.0, 1.0)
        codes = []
        for c, ch in enumerate(CHROMOSOMES):
            for m in range(len(ch)):
                codes.append("." if rng.random() < MISSING else "AHB"[geno[c][m]])
        rows.append((codes, y1, y2))

    with open(os.path.join(here, "het_f2.txt"), "w") as f:
        f.write("_Population F2\n_Genotypes %d\n_Observations %d\n" % (INDIVIDUALS, INDIVIDUALS))
        f.write("_TotalMarker 13\n_TraitNumber 2\n_MarkerCode P1=A P2=B F1=H\n")
        f.write("_Environments no\n_Replications no\n\n*MarkerBegin*\nid")
        for c, ch in enumerate(CHROMOSOMES):
            for m in range(len(ch)):
                f.write(" c%dm%d" % (c + 1, m + 1))
        f.write(";\n")
        for k, (codes, _, _) in enumerate(rows):
            f.write("F%03d %s;\n" % (k + 1, " ".join(codes)))
        f.write("*MarkerEnd*\n\n*TraitBegin*\nid yield height;\n")
        for k, (_, y1, y2) in enumerate(rows):
            f.write("F%03d %.3f %.3f;\n" % (k + 1, y1, y2))
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
