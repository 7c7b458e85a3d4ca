#!/usr/bin/env python3
"""Writes golden_f2.map and golden_f2.txt beside this script: the small F2
job whose result file golden_f2.tsl (the dominance model) is compared byte
for byte by the result-file test.

Eighty individuals on two chromosomes of four markers, one trait "height"
with one QTL (chromosome 2 at 25 cM, additive effect +1.0 of the first
parent's allele, dominance effect +0.8).  The generator has a fixed seed, so
running it again gives the same files.
"""

import math
import os
import random

SEED = 2718
INDIVIDUALS = 80
CHROMOSOMES = [[0.0, 16.0, 18.0, 15.0], [0.0, 14.0, 20.0, 17.0]]  # distance to the previous marker
QTL_CHR, QTL_POS, A, D = 1, 25.0, 1.0, 0.8


def haldane(d):
    return 0.5 * (1.0 - math.exp(-2.0 * d / 100.0))


def gamete(rng, ch, c):
    """Alleles (0 first parent, 1 second) at the markers and at the QTL."""
    allele = rng.randrange(2)
    pos = 0.0
    markers, qtl = [], None
    for i, d in enumerate(ch):
        prev = pos
        pos += d
        if i > 0:
            if c == QTL_CHR and prev < QTL_POS <= pos:
                if rng.random() < haldane(QTL_POS - prev):
                    allele = 1 - allele
                qtl = allele
                if rng.random() < haldane(pos - QTL_POS):
                    allele = 1 - allele
            elif rng.random() < haldane(d):
                allele = 1 - allele
        markers.append(allele)
    return markers, qtl


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "golden_f2.map"), "w") as f:
        f.write("_Chromosomes 2\n_MarkerNumbers 4 4\n_DistanceUnit cM\n_MapFunction H\n\n")
        f.write("*MapBegin*\nMarker# chrA chrB\n")
        for i in range(4):
            f.write("%s %s %s\n" % (i + 1, CHROMOSOMES[0][i], CHROMOSOMES[1][i]))
        f.write("*MapEnd*\n")
    rows = []
    for k in range(INDIVIDUALS):
        codes, genotype = [], 0
        for c, ch in enumerate(CHROMOSOMES):
            m1, q1 = gamete(rng, ch, c)
            m2, q2 = gamete(rng, ch, c)
            codes += ["AHB"[a + b] for a, b in zip(m1, m2)]
            if c == QTL_CHR:
                genotype = q1 + q2
        x = (1.0, 0.0, -1.0)[genotype]
        z = (-0.5, 0.5, -0.5)[genotype]
        rows.append((codes, 50.0 + A * x + D * z + rng.gauss(0.0, 1.0)))
    with open(os.path.join(here, "golden_f2.txt"), "w") as f:
        f.write("_Population F2\n_Genotypes %d\n_Observations %d\n" % (INDIVIDUALS, INDIVIDUALS))
        f.write("_TotalMarker 8\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n")
        f.write("_Environments no\n_Replications no\n\n*MarkerBegin*\nid")
        for c in range(2):
            for i in range(4):
                f.write(" %s%d" % ("ab"[c], i + 1))
        f.write(";\n")
        for k, (codes, _) in enumerate(rows):
            f.write("F%03d %s;\n" % (k + 1, " ".join(codes)))
        f.write("*MarkerEnd*\n\n*TraitBegin*\nid height;\n")
        for k, (_, y) in enumerate(rows):
            f.write("F%03d %.3f;\n" % (k + 1, y))
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
