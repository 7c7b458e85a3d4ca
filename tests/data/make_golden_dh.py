#!/usr/bin/env python3
"""Writes golden_dh.map and golden_dh.txt beside this script: the small
doubled-haploid job whose result file golden_dh.tsl is compared byte for
byte by the result-file test.

Sixty lines on two chromosomes of four markers, marker names of eight
characters, two traits: "grain" with one QTL (chromosome 1 at 30 cM,
additive effect +1.2 of the first parent's allele) and "noise" without QTL.
One marker code and one trait value are missing.  The generator has a fixed
seed, so running it again gives the same files.
"""

import math
import os
import random

SEED = 7301
LINES = 60
CHROMOSOMES = [[0.0, 18.0, 14.0, 20.0], [0.0, 15.0, 22.0, 16.0]]  # distance to the previous marker


def haldane(d):
    return 0.5 * (1.0 - math.exp(-2.0 * d / 100.0))


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    names = [["mkc%d_%03d" % (c + 1, 10 * (i + 1)) for i in range(len(ch))]
             for c, ch in enumerate(CHROMOSOMES)]
    with open(os.path.join(here, "golden_dh.map"), "w") as f:
        f.write("_Chromosomes 2\n_MarkerNumbers 4 4\n_DistanceUnit cM\n_MapFunction H\n\n")
        f.write("*MapBegin*\nMarker# chr1 chr2\n")
        for i in range(4):
            f.write("%s %s %s\n" % (i + 1, CHROMOSOMES[0][i], CHROMOSOMES[1][i]))
        f.write("*MapEnd*\n")

    rows = []
    for line in range(LINES):
        geno = []
        qtl = 0
        for c, ch in enumerate(CHROMOSOMES):
            allele = rng.randrange(2)
            pos = 0.0
            for i, d in enumerate(ch):
                prev = pos
                pos += d
                if i > 0:
                    # The QTL at 30 cM of chromosome 1 lies between markers 2 and 3.
                    if c == 0 and prev < 30.0 <= pos:
                        if rng.random() < haldane(30.0 - prev):
                            allele = 1 - allele
                        qtl = allele
                        if rng.random() < haldane(pos - 30.0):
                            allele = 1 - allele
                    elif rng.random() < haldane(d):
                        allele = 1 - allele
                geno.append("AB"[allele])
        grain = 20.0 + (1.2 if qtl == 0 else -1.2) + rng.gauss(0.0, 1.0)
        noise = 5.0 + rng.gauss(0.0, 0.5)
        rows.append((geno, grain, noise))
    rows[11][0][5] = "."
    with open(os.path.join(here, "golden_dh.txt"), "w") as f:
        f.write("_Population DH\n_Genotypes %d\n_Observations %d\n" % (LINES, LINES))
        f.write("_TotalMarker 8\n_TraitNumber 2\n_MarkerCode P1=A P2=B\n")
        f.write("_Environments no\n_Replications no\n\n*MarkerBegin*\nline")
        for ch in names:
            for n in ch:
                f.write(" " + n)
        f.write(";\n")
        for k, (geno, _, _) in enumerate(rows):
            f.write("DH%02d %s;\n" % (k + 1, " ".join(geno)))
        f.write("*MarkerEnd*\n\n*TraitBegin*\nline grain noise;\n")
        for k, (_, grain, noise) in enumerate(rows):
            g = "." if k == 40 else "%.3f" % grain
            f.write("DH%02d %s %.3f;\n" % (k + 1, g, noise))
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
