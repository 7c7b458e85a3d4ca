#!/usr/bin/env python3
"""Writes the example data sets beside this script.

dh.map, dh.txt: a doubled-haploid (DH) population of 100 lines on three chromosomes with
sixteen markers, in the program's own map and data formats, with two traits:
"yield" with two QTL (chromosome 1 at 37 cM, additive effect +1.0;
chromosome 3 at 22 cM, -0.8) and "height" with one QTL (chromosome 2 at
31 cM, +2.0).  The additive effect is that of the first parent's allele
(P1 line: mean + a, P2 line: mean - a).  About 1 % of the marker codes and
two trait values are missing.  The generator has a fixed seed, so running it
again gives the same files.

The other data sets (see the functions below and docs/input-formats.md)
are: f2small.* (one small F2 in the program's own format, in QTL
Cartographer format and in MapMaker/QTL format), if2.map and if2.txt (an
immortalised F2 grown in two environments with two replications),
hpi_host.* and hpi_pathogen.* (a host and a pathogen population for
"tessellan hpi") and strains.geno with strains_traits.txt (a genotype-database
export of recombinant inbred strains for "tessellan convert").  Each has a
fixed seed of its own, so none changes when another one does.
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


def kosambi(d):
    """Recombination fraction of d cM (Kosambi)."""
    return 0.5 * math.tanh(2.0 * d / 100.0)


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


def write_dh(here):
    rng = random.Random(SEED)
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


# ---------------------------------------------------------------------------
# Shared by the other data sets.


def gamete(rng, loci):
    """The alleles (0 P1, 1 P2) of one gamete of the F1 at the sorted
    positions loci (cM) of one chromosome."""
    allele = rng.randrange(2)
    out = []
    last = loci[0]
    for p in loci:
        if rng.random() < haldane(p - last):
            allele = 1 - allele
        last = p
        out.append(allele)
    return out


def chromosome_loci(intervals, extra):
    """Marker positions of a chromosome and extra loci, sorted, with a label
    for each: ("m", marker index) or ("q", key)."""
    loci = [(p, ("m", i)) for i, p in enumerate(marker_positions(intervals))]
    loci += [(p, ("q", key)) for key, p in extra]
    loci.sort()
    return loci


def gamete_at(rng, intervals, extra):
    """One gamete: the alleles of the markers (in map order) and of the extra
    loci (a dict by key) of one chromosome."""
    loci = chromosome_loci(intervals, extra)
    alleles = gamete(rng, [p for p, _ in loci])
    markers = [None] * (len(intervals) + 1)
    qtl = {}
    for (_, (kind, idx)), a in zip(loci, alleles):
        if kind == "m":
            markers[idx] = a
        else:
            qtl[idx] = a
    return markers, qtl


def write_map(path, comment, chromosomes, map_function):
    """A map file of the program's own format (distances in cM)."""
    with open(path, "w", newline="\n") as f:
        f.write("# %s\n" % comment)
        f.write("_Chromosomes %d\n" % len(chromosomes))
        f.write("_MarkerNumbers %s\n" % " ".join(str(len(iv) + 1) for _, iv in chromosomes))
        f.write("_DistanceUnit cM\n")
        f.write("_MapFunction %s\n\n" % map_function)
        f.write("*MapBegin*\n")
        f.write("Marker# %s\n" % " ".join(name for name, _ in chromosomes))
        longest = max(len(iv) + 1 for _, iv in chromosomes)
        for k in range(longest):
            row = []
            for _, iv in chromosomes:
                if k == 0:
                    row.append("0")
                elif k <= len(iv):
                    row.append("%.1f" % iv[k - 1])
            f.write("%d %s\n" % (k + 1, " ".join(row)))
        f.write("*MapEnd*\n")


def marker_names_of(prefix, chromosomes):
    names = []
    for c, (_, intervals) in enumerate(chromosomes):
        names += ["%s%dm%d" % (prefix, c + 1, i + 1) for i in range(len(intervals) + 1)]
    return names


# ---------------------------------------------------------------------------
# f2small: eight F2 individuals on two chromosomes in the three input formats.
# Codes: A P1 homozygote, B P2 homozygote, H heterozygote, D "P1 or F1"
# (not B), C "P2 or F1" (not A), "." missing.

F2SMALL_CHROMOSOMES = [("chr1", [12.5, 8.0]), ("chr2", [20.1])]
F2SMALL_MARKERS = ["m1", "m2", "m3", "m4", "m5"]
F2SMALL_CODES = [
    "AAH.B",
    "HDBBB",
    "AHHCA",
    "BBHH.",
    "HHAAH",
    "AAAHB",
    "BHBBH",
    "HAHAA",
]
F2SMALL_YIELD = ["10.5", ".", "12.0", "9.25", "11.4", "12.8", "8.9", "11.1"]


def write_f2small(here):
    n = len(F2SMALL_CODES)
    # Own format: map with the Kosambi map function; data in the marker-major
    # layout (one line per marker).
    with open(os.path.join(here, "f2small.map"), "w", newline="\n") as f:
        f.write("# A small F2 map: two chromosomes, Kosambi map function\n")
        f.write("_Chromosomes 2\n_MarkerNumbers 3 2\n_DistanceUnit cM\n_MapFunction K\n\n")
        f.write("*MapBegin*\nMarker# chr1 chr2\n1 0 0\n2 12.5 20.1\n3 8.0\n*MapEnd*\n")
    with open(os.path.join(here, "f2small.txt"), "w", newline="\n") as f:
        f.write("# A small F2: eight individuals, markers in rows; D is \"P1 or F1\", C \"P2 or F1\"\n")
        f.write("_Population F2\n_Genotypes %d\n_Observations %d\n_TotalMarker 5\n_TraitNumber 1\n" % (n, n))
        f.write("_MarkerCode P1=A P2=B F1=H F1P1=D F1P2=C\n_Environments no\n_Replications no\n\n")
        f.write("*MarkerBegin*\n")
        f.write("#mk %s;\n" % " ".join(str(i + 1) for i in range(n)))
        for m, name in enumerate(F2SMALL_MARKERS):
            f.write("%s %s;\n" % (name, " ".join(row[m] for row in F2SMALL_CODES)))
        f.write("*MarkerEnd*\n\n*TraitBegin*\nind yield;\n")
        for i, v in enumerate(F2SMALL_YIELD):
            f.write("%d %s;\n" % (i + 1, v))
        f.write("*TraitEnd*\n")

    # QTL Cartographer: codes 2 P1, 0 P2, 1 heterozygote, 12 "not 0",
    # 10 "not 2", -1 missing.
    cart = {"A": "2", "B": "0", "H": "1", "D": "12", "C": "10", ".": "-1"}
    with open(os.path.join(here, "f2small_cart.map"), "w", newline="\n") as f:
        f.write("#      A small F2 map in QTL Cartographer format\n#\n")
        f.write("-f   2  Map function [1,8]:  Haldane is 1, Kosambi 2\n")
        f.write("-u   c    The units of measurement is centiMorgans.\n#\n")
        f.write("-c          2  Number of chromosomes.\n")
        f.write("-i          5  Total number of markers.\n#\n")
        f.write("          |   Chromosome---->\n----------------------------\n")
        f.write("Marker    |       1       2\n----------------------------\n")
        f.write("-l      0 |   0.0000  0.0000\n")
        f.write("-l      1 |  12.5000 20.1000\n")
        f.write("-l      2 |   8.0000  0.0000\n")
        f.write("-l      3 |   0.0000\n")
        f.write("----------------------------\n")
        f.write("-Number   |       3       2\n\n")
        f.write(" Chrom  Mark  Name\n-b MarkerNames\n")
        for c, m, name in [(1, 1, "m1"), (1, 2, "m2"), (1, 3, "m3"), (2, 1, "m4"), (2, 2, "m5")]:
            f.write("    %d    %d %s\n" % (c, m, name))
        f.write("-e MarkerNames\n\n-b ChromosomeNames\n    1            chr1\n    2            chr2\n")
        f.write("-e ChromosomeNames\n")
    with open(os.path.join(here, "f2small_cart.dat"), "w", newline="\n") as f:
        f.write("#      A small F2 in QTL Cartographer format\n#\n")
        f.write("-n          %d   is the sample size\n" % n)
        f.write("-p          6   is one more than the number of markers\n")
        f.write("-cross    SF2   is the type of cross\n")
        f.write("-traits     1   is the number of traits\n")
        f.write("-Names of the traits...\n1 yield\n")
        f.write("#From here, the first number is the individual\n-s\n")
        for i, row in enumerate(F2SMALL_CODES):
            f.write("   %d  1\n" % (i + 1))
            f.write("        %s\n" % " ".join("%3s" % cart[c] for c in row[:3]))
            f.write("        %s\n" % " ".join("%3s" % cart[c] for c in row[3:]))
            f.write("%s\n" % F2SMALL_YIELD[i])
        f.write("-e\n-q\n")

    # MapMaker/QTL: A, B, H, C ("not A"), D ("not B"), "-" missing; the raw
    # file's trait values use "-" for missing too.
    with open(os.path.join(here, "f2small_mapmaker.map"), "w", newline="\n") as f:
        f.write("*OrderInfo:\n")
        for name in F2SMALL_MARKERS:
            f.write("*%s 0\n" % name)
        f.write("*\n*Units: 0.01\n*Chromosomes: 2\n")
        # MapMaker writes the recombination fraction of neighbouring markers;
        # these are the Kosambi fractions of 12.5, 8.0 and 20.1 cM.
        fractions = ["%.10f" % kosambi(d) for d in (12.5, 8.0, 20.1)]
        f.write("*chr1 3\n0 1 2\n%s %s\n0 0 0\n" % (fractions[0], fractions[1]))
        f.write("*chr2 2\n3 4\n%s\n0 0\n" % fractions[2])
        f.write("*MapFunc: 1\n")
    with open(os.path.join(here, "f2small_mapmaker.raw"), "w", newline="\n") as f:
        f.write("data type f2 intercross\n%d 5 1\n" % n)
        for m, name in enumerate(F2SMALL_MARKERS):
            f.write("*%s %s\n" % (name, "".join("-" if row[m] == "." else row[m] for row in F2SMALL_CODES)))
        f.write("*yield %s\n" % " ".join("-" if v == "." else v for v in F2SMALL_YIELD))


# ---------------------------------------------------------------------------
# if2: an immortalised F2 (crosses between doubled-haploid lines, F2 genetics)
# of 150 genotypes grown in two environments with two replications.  Trait
# "grain": QTL q1 (chromosome 1 at 33 cM: a +1.0, d +0.8, its additive effect
# +0.5 in E1 and -0.5 in E2), q2 (chromosome 2 at 20 cM: a -0.7) and an
# additive-by-additive pair (chromosome 2 at 47 cM with chromosome 3 at 26 cM:
# aa +0.6); E2 lies 1.5 above E1.  Genotype codes x: P1P1 1, F1 0, P2P2 -1;
# z: F1 0.5, homozygotes -0.5 (value = a x + d z + aa x1 x2).  Marker c2m4 is
# scored dominantly ("D": P1P1 or F1).

IF2_SEED = 20250611
IF2_LINES = 150
IF2_CHROMOSOMES = [
    ("chr1", [14.2, 11.5, 16.8, 12.1, 15.3]),
    ("chr2", [13.6, 17.9, 10.4, 14.7]),
    ("chr3", [12.8, 16.1, 13.3, 11.9]),
]
IF2_LOCI = {0: [("q1", 33.0)], 1: [("q2", 20.0), ("p1", 47.0)], 2: [("p2", 26.0)]}
IF2_ENVS = [("E1", 0.0, 0.5), ("E2", 1.5, -0.5)]   # label, effect, ae of q1
IF2_REPS = ["1", "2"]


def write_if2(here):
    rng = random.Random(IF2_SEED)
    names = ["IF%03d" % (i + 1) for i in range(IF2_LINES)]
    marker_names = marker_names_of("c", IF2_CHROMOSOMES)
    genotypes = []   # per line: marker genotypes (0, 1, 2 = copies of P2) and QTL genotypes
    for _ in range(IF2_LINES):
        marks, qtl = [], {}
        for c, (_, intervals) in enumerate(IF2_CHROMOSOMES):
            m1, q1 = gamete_at(rng, intervals, IF2_LOCI.get(c, []))
            m2, q2 = gamete_at(rng, intervals, IF2_LOCI.get(c, []))
            marks += [a + b for a, b in zip(m1, m2)]
            for k in q1:
                qtl[k] = q1[k] + q2[k]
        genotypes.append((marks, qtl))

    def x(g):
        return 1 - g   # 0 copies of P2: P1P1 (+1); 1: F1 (0); 2: P2P2 (-1)

    def z(g):
        return 0.5 if g == 1 else -0.5

    dominant = marker_names.index("c2m4")
    with open(os.path.join(here, "if2.txt"), "w", newline="\n") as f:
        f.write("# Example data: an immortalised F2 of %d genotypes in two environments,\n" % IF2_LINES)
        f.write("# two replications in each; marker c2m4 is scored dominantly (D: P1 or F1)\n")
        f.write("_Population IF2DH\n")
        f.write("_Genotypes %d\n" % IF2_LINES)
        f.write("_Observations %d\n" % (IF2_LINES * len(IF2_ENVS) * len(IF2_REPS)))
        f.write("_TotalMarker %d\n" % len(marker_names))
        f.write("_TraitNumber 1\n")
        f.write("_MarkerCode P1=A P2=B F1=H F1P1=D\n")
        f.write("_Environments yes\n")
        f.write("_Replications yes\n\n")
        f.write("*MarkerBegin*\n")
        f.write("line %s;\n" % " ".join(marker_names))
        for name, (marks, _) in zip(names, genotypes):
            codes = []
            for m, g in enumerate(marks):
                code = "ABH"[[0, 2, 1][g]]
                if m == dominant and g < 2:
                    code = "D"
                if rng.random() < 0.01:
                    code = "."
                codes.append(code)
            f.write("%s %s;\n" % (name, " ".join(codes)))
        f.write("*MarkerEnd*\n\n")
        f.write("*TraitBegin*\n")
        f.write("env rep line grain;\n")
        for env, effect, ae in IF2_ENVS:
            for rep in IF2_REPS:
                for name, (_, q) in zip(names, genotypes):
                    g = (20.0 + effect + (1.0 + ae) * x(q["q1"]) + 0.8 * z(q["q1"])
                         - 0.7 * x(q["q2"]) + 0.6 * x(q["p1"]) * x(q["p2"]) + rng.gauss(0.0, 1.0))
                    value = "." if rng.random() < 0.005 else "%.2f" % g
                    f.write("%s %s %s %s;\n" % (env, rep, name, value))
        f.write("*TraitEnd*\n")
    write_map(os.path.join(here, "if2.map"),
              "Map of the immortalised F2 example: three chromosomes, Haldane map function",
              IF2_CHROMOSOMES, "H")


# ---------------------------------------------------------------------------
# hpi: 40 doubled-haploid host lines, each tested with 6 of 12 haploid
# pathogen strains (240 host-pathogen combinations).  Trait "lesion": host
# QTL (chromosome 1 at 28 cM, a -0.9: the first host parent's allele lowers
# the lesion), pathogen QTL (chromosome 1 at 20 cM, a +0.8) and a
# host-by-pathogen pair (host chromosome 2 at 30 cM with the pathogen QTL,
# aa +0.5).  Genotype code x: first parent's allele +1, second parent's -1.

HPI_SEED = 20250612
HPI_HOST = [("h1", [15.0, 12.5, 17.5, 13.0]), ("h2", [14.0, 16.5, 12.0, 15.5])]
HPI_PATHOGEN = [("p1", [11.0, 13.5, 12.0, 14.5])]
HPI_HOST_LINES = 40
HPI_STRAINS = 12
HPI_TESTS = 6


def write_hpi(here):
    rng = random.Random(HPI_SEED)
    host_loci = {0: [("r", 28.0)], 1: [("i", 30.0)]}
    host, strains = [], []
    for _ in range(HPI_HOST_LINES):
        marks, qtl = [], {}
        for c, (_, intervals) in enumerate(HPI_HOST):
            m, q = gamete_at(rng, intervals, host_loci.get(c, []))
            marks += m
            qtl.update(q)
        host.append((marks, qtl))
    for _ in range(HPI_STRAINS):
        m, q = gamete_at(rng, HPI_PATHOGEN[0][1], [("v", 20.0)])
        strains.append((m, q))
    host_names = ["H%02d" % (i + 1) for i in range(HPI_HOST_LINES)]
    strain_names = ["S%02d" % (i + 1) for i in range(HPI_STRAINS)]

    def x(a):
        return 1 - 2 * a

    records = []
    for h in range(HPI_HOST_LINES):
        for s in sorted(rng.sample(range(HPI_STRAINS), HPI_TESTS)):
            hq, sq = host[h][1], strains[s][1]
            v = (5.0 - 0.9 * x(hq["r"]) + 0.8 * x(sq["v"]) + 0.5 * x(hq["i"]) * x(sq["v"])
                 + rng.gauss(0.0, 0.8))
            records.append((h, s, "%.2f" % v))

    def data_file(path, comment, genotypes, names, prefix, column, label):
        marker_names = marker_names_of(prefix, HPI_HOST if prefix == "h" else HPI_PATHOGEN)
        with open(path, "w", newline="\n") as f:
            f.write("# %s\n" % comment)
            f.write("_Population DH\n")
            f.write("_Genotypes %d\n" % len(genotypes))
            f.write("_Observations %d\n" % len(records))
            f.write("_TotalMarker %d\n" % len(marker_names))
            f.write("_TraitNumber 1\n")
            f.write("_MarkerCode P1=A P2=B\n")
            f.write("_Environments no\n")
            f.write("_Replications no\n\n")
            f.write("*MarkerBegin*\n")
            f.write("%s %s;\n" % (label, " ".join(marker_names)))
            for name, (marks, _) in zip(names, genotypes):
                f.write("%s %s;\n" % (name, " ".join("AB"[a] for a in marks)))
            f.write("*MarkerEnd*\n\n")
            f.write("*TraitBegin*\n")
            f.write("%s lesion;\n" % label)
            for rec in records:
                f.write("%s %s;\n" % (names[rec[column]], rec[2]))
            f.write("*TraitEnd*\n")

    write_map(os.path.join(here, "hpi_host.map"), "Host map: two chromosomes, Haldane map function",
              HPI_HOST, "H")
    write_map(os.path.join(here, "hpi_pathogen.map"),
              "Pathogen map: one chromosome, Haldane map function", HPI_PATHOGEN, "H")
    data_file(os.path.join(here, "hpi_host.txt"),
              "Host lines of 240 host-pathogen combinations (one record per combination)",
              host, host_names, "h", 0, "line")
    data_file(os.path.join(here, "hpi_pathogen.txt"),
              "Pathogen strains of the same 240 combinations, in the same order",
              strains, strain_names, "p", 1, "strain")


# ---------------------------------------------------------------------------
# strains: a genotype-database export (".geno" layout) of 24 recombinant
# inbred strains with codes B (first parent), D (second parent) and U
# (unknown), on chromosome 1 (7 markers, two neighbours identical) and X
# (4 markers), with a trait matrix (traits as rows, strains as columns).

STRAINS_SEED = 20250613
STRAINS = 24


def write_strains(here):
    rng = random.Random(STRAINS_SEED)
    names = ["RI%02d" % (i + 1) for i in range(STRAINS)]
    rows = []
    for chrom, count in (("1", 7), ("X", 4)):
        state = [rng.randrange(2) for _ in range(STRAINS)]
        for m in range(count):
            copy = chrom == "1" and m == 4   # rs1005 repeats rs1004
            if m > 0 and not copy:
                state = [1 - s if rng.random() < 0.18 else s for s in state]
            cells = ["BD"[s] for s in state]
            if not copy and rng.random() < 0.5:
                cells[rng.randrange(STRAINS)] = "U"
            name = "rs%d%03d" % (1 if chrom == "1" else 2, m + 1)
            rows.append((chrom, name, 8.0 * m, 3.0 + 4.5 * m, cells, list(state)))
    with open(os.path.join(here, "strains.geno"), "w", newline="\n") as f:
        f.write("# Genotypes of 24 recombinant inbred strains (example export)\n")
        f.write("@name:EXRI\n@type:riset\n@mat:B\n@pat:D\n@het:H\n@unk:U\n")
        f.write("Chr\tLocus\tcM\tMb\t%s\n" % "\t".join(names))
        for chrom, name, cm, mb, cells, _ in rows:
            f.write("%s\t%s\t%.1f\t%.1f\t%s\n" % (chrom, name, cm, mb, "\t".join(cells)))
    qtl = rows[1][5]   # marker rs1002
    with open(os.path.join(here, "strains_traits.txt"), "w", newline="\n") as f:
        f.write("ID\t%s\n" % "\t".join(names))
        weight = ["%.2f" % (20.0 + (1.5 if s == 0 else -1.5) + rng.gauss(0.0, 0.7)) for s in qtl]
        weight[5] = "x"
        f.write("weight\t%s\n" % "\t".join(weight))
        length = ["%.1f" % (9.0 + rng.gauss(0.0, 0.4)) for _ in range(STRAINS)]
        f.write("length\t%s\n" % "\t".join(length))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_dh(here)
    write_f2small(here)
    write_if2(here)
    write_hpi(here)
    write_strains(here)


if __name__ == "__main__":
    main()
