#!/usr/bin/env python3
"""Writes the example data set dh.map and dh.txt beside this script.

A doubled-haploid (DH) population of 100 lines on three chromosomes with
sixteen markers, in the program's own map and data formats, with two traits:
"yield" with two QTL (chromosome 1 at 37 cM, additive effect +1.0;
chromosome 3 at 22 cM, -0.8) and "height" with one QTL (chromosome 2 at
31 cM, +2.0).  The additive effect is that of the first parent's allele
(P1 line: mean + a, P2 line: mean - a).  About 1 % of the marker codes and
two trait values are missing.  The generator has a fixed seed, so running it
again gives the same files.
"""

import math
import os
import random

SEED = 20240917
LINES = 100

# Interval lengths in cM of each chromosome (markers = intervals + 1).
CHROMOSOMES = [
    ("chr1", [12.4, 15.0, 9.6, 18.2, 14.1]),
    ("chr2", [16.3, 11.8, 20.5, 13.0]),
    ("chr3", [10.2, 17.7, 12.9, 15.4]),
]

# QTL: (chromosome index, cM from the chromosome start, trait, additive effect).
QTL = [
    (0, 37.0, "yield", 1.0),
    (2, 22.0, "yield", -0.8),
    (1, 31.0, "height", 2.0),
]

TRAITS = [("yield", 10.0, 1.0), ("height", 50.0, 1.5)]  # name, mean, residual SD
MISSING_CODE = 0.01
MISSING_TRAIT = [(17, "yield"), (64, "height")]  # (line index, trait)


def haldane(d):
    """Recombination fraction of d cM (Haldane)."""
    return 0.5 * (1.0 - math.exp(-2.0 * d / 100.0))


def marker_positions(intervals):
    pos = [0.0]
    for d in intervals:
        pos.append(pos[-1] + d)
    return pos


def breed_line(rng):
    """One DH line: per chromosome the allele (0 P1, 1 P2) at each marker and
    at each QTL of that chromosome."""
    markers, qtl = [], {}
    for c, (_, intervals) in enumerate(CHROMOSOMES):
        pos = marker_positions(intervals)
        loci = [(p, "m", i) for i, p in enumerate(pos)]
        loci += [(q[1], "q", k) for k, q in enumerate(QTL) if q[0] == c]
        loci.sort()
        allele = rng.randrange(2)
        last = loci[0][0]
        codes = [None] * len(pos)
        for p, kind, idx in loci:
            if rng.random() < haldane(p - last):
                allele = 1 - allele
            last = p
            if kind == "m":
                codes[idx] = allele
            else:
                qtl[idx] = allele
        markers.append(codes)
    return markers, qtl


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    names = ["L%03d" % (i + 1) for i in range(LINES)]
    marker_names = []
    for c, (_, intervals) in enumerate(CHROMOSOMES):
        marker_names += ["c%dm%d" % (c + 1, i + 1) for i in range(len(intervals) + 1)]

    lines = [breed_line(rng) for _ in range(LINES)]
    values = {}
    for t, mean, sd in TRAITS:
        col = []
        for markers, qtl in lines:
            g = mean + rng.gauss(0.0, sd)
            for k, (_, _, trait, a) in enumerate(QTL):
                if trait == t:
                    g += a if qtl[k] == 0 else -a
            col.append("%.2f" % g)
        values[t] = col
    for i, t in MISSING_TRAIT:
        values[t][i] = "."

    with open(os.path.join(here, "dh.map"), "w", newline="\n") as f:
        f.write("# Example linkage map: three chromosomes, distances in cM, Haldane map function\n")
        f.write("_Chromosomes %d\n" % len(CHROMOSOMES))
        f.write("_MarkerNumbers %s\n" % " ".join(str(len(iv) + 1) for _, iv in CHROMOSOMES))
        f.write("_DistanceUnit cM\n")
        f.write("_MapFunction H\n\n")
        f.write("*MapBegin*\n")
        f.write("Marker# %s\n" % " ".join(name for name, _ in CHROMOSOMES))
        longest = max(len(iv) + 1 for _, iv in CHROMOSOMES)
        for k in range(longest):
            row = []
            for _, iv in CHROMOSOMES:
                if k == 0:
                    row.append("0")
                elif k <= len(iv):
                    row.append("%.1f" % iv[k - 1])
            f.write("%d %s\n" % (k + 1, " ".join(row)))
        f.write("*MapEnd*\n")

    with open(os.path.join(here, "dh.txt"), "w", newline="\n") as f:
        f.write("# Example data: a doubled-haploid population of %d lines, two traits\n" % LINES)
        f.write("_Population DH\n")
        f.write("_Genotypes %d\n" % LINES)
        f.write("_Observations %d\n" % LINES)
        f.write("_TotalMarker %d\n" % len(marker_names))
        f.write("_TraitNumber %d\n" % len(TRAITS))
        f.write("_MarkerCode P1=A P2=B\n")
        f.write("_Environments no\n")
        f.write("_Replications no\n\n")
        f.write("*MarkerBegin*\n")
        f.write("line %s;\n" % " ".join(marker_names))
        for name, (markers, _) in zip(names, lines):
            codes = []
            for chrom in markers:
                for allele in chrom:
                    codes.append("." if rng.random() < MISSING_CODE else "AB"[allele])
            f.write("%s %s;\n" % (name, " ".join(codes)))
        f.write("*MarkerEnd*\n\n")
        f.write("*TraitBegin*\n")
        f.write("line %s;\n" % " ".join(t for t, _, _ in TRAITS))
        for i, name in enumerate(names):
            f.write("%s %s;\n" % (name, " ".join(values[t][i] for t, _, _ in TRAITS)))
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
