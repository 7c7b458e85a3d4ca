#!/usr/bin/env python3
"""Checks golden_f2_het_t.txt, the result file of the marker t tests of
heterosis on the small F2 of golden_f2.map and golden_f2.txt, by computing
every line again on its own: class means and the pooled variance in plain
Python, the two-sided P of Student's t by the finite series of its
distribution function for integer degrees of freedom (Abramowitz and Stegun
26.7.3, 26.7.4), Zou's false-discovery rule, the neighbourhoods of up to
three markers on each side within a chromosome and the peak filters.  The
fixture has no missing marker codes, so the classes are the codes
themselves.  Every line must agree in its words and every number in its six
significant digits; run it after any change of the file:

    python3 check_golden_f2_het_t.py [result file]
"""

import itertools
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LEVEL = 0.05   # the built-in "_SL_marker"


def read_population():
    with open(os.path.join(HERE, "golden_f2.map")) as f:
        words = f.read().split()
    groups = [int(words[words.index("_MarkerNumbers") + 1 + g])
              for g in range(int(words[words.index("_Chromosomes") + 1]))]
    with open(os.path.join(HERE, "golden_f2.txt")) as f:
        text = f.read()
    block = text.split("*MarkerBegin*")[1].split("*MarkerEnd*")[0]
    rows = [r.split() for r in block.replace(";", "\n").split("\n") if r.split()]
    names = rows[0][1:]
    geno = {r[0]: ["AHB".index(c) for c in r[1:]] for r in rows[1:]}
    block = text.split("*TraitBegin*")[1].split("*TraitEnd*")[0]
    rows = [r.split() for r in block.replace(";", "\n").split("\n") if r.split()]
    trait = rows[0][1]
    ids = [r[0] for r in rows[1:]]
    y = [float(r[1]) for r in rows[1:]]
    return groups, names, [geno[i] for i in ids], y, trait


def t_two_sided(t, df):
    theta = math.atan(abs(t) / math.sqrt(df))
    c2 = math.cos(theta) ** 2
    if df % 2 == 1:
        s, term = 0.0, math.cos(theta)
        if df > 1:
            s = term
            for k in range(3, df - 1, 2):
                term *= c2 * (k - 1) / k
                s += term
        a = 2.0 / math.pi * (theta + math.sin(theta) * s)
    else:
        s, term = 1.0, 1.0
        for k in range(2, df - 1, 2):
            term *= c2 * (k - 1) / k
            s += term
        a = math.sin(theta) * s
    return 1.0 - a


def test(markers, geno, y, min_class):
    cls = [[v for g, v in zip(geno, y) if all(g[m] == c for m in markers)] for c in range(3)]
    n = [len(c) for c in cls]
    if min(n) < min_class:
        return 0.0, 1.0
    mean = [sum(c) / len(c) for c in cls]
    ss = sum((v - mean[c]) ** 2 for c in range(3) for v in cls[c])
    df = sum(n) - 3
    se = math.sqrt((1 / n[1] + 0.25 / n[0] + 0.25 / n[2]) * ss / df) if df else 0.0
    if se < 2.220446049250313e-16:
        return 0.0, 1.0
    t = (mean[1] - 0.5 * mean[0] - 0.5 * mean[2]) / se
    return t, t_two_sided(t, df)


def zou(p, q):
    s = sorted(p)
    n = len(s)
    if n == 0:
        return 0.0
    for i in range(1, n):
        if s[i - 1] <= i * q / n < s[i]:
            return i * q / n
    return q


def mlog(p):
    return -math.log10(p) if p < 1.0 else 0.0


def main():
    groups, names, geno, y, trait = read_population()
    m = len(names)
    W, first = [], 0
    for g in groups:
        W += [(max(first, j - 3), min(first + g - 1, j + 3)) for j in range(first, first + g)]
        first += g

    def scan(k, min_class):
        return {c: test(c, geno, y, min_class) for c in itertools.combinations(range(m), k)}

    def select(res, cut):
        out = []
        for c, (t, p) in res.items():
            v = mlog(p)
            if v < cut or any(b - a < 2 for a, b in zip(c, c[1:])):
                continue
            hoods = itertools.product(*[range(W[x][0], W[x][1] + 1) for x in c])
            if any(d != c and all(a < b for a, b in zip(d, d[1:])) and mlog(res[d][1]) > v
                   for d in hoods):
                continue
            out.append(c)
        return out

    def select1(res, cut):
        return [(j,) for j in range(m) if mlog(res[(j,)][1]) >= cut and
                not any(mlog(res[(a,)][1]) > mlog(res[(j,)][1])
                        for a in range(W[j][0], W[j][1] + 1) if a != j)]

    def row(c, res):
        t, p = res[c]
        return sum(([str(x + 1), names[x]] for x in c), []) + [t, p, mlog(p)]

    lines = ["_Trait 1 " + trait]
    level = mlog(LEVEL)
    heads = {1: "SN Marker", 2: "SN_1 Marker_1 SN_2 Marker_2",
             3: "SN_1 Marker_1 SN_2 Marker_2 SN_3 Marker_3"}
    titles = {1: ("_One_Marker", "_Select_Markers", "_Select_Markers_FDR"),
              2: ("_Two_Markers", "_Select_Marker_Pairs", "_Select_Marker_Pairs_FDR"),
              3: ("_Three_Markers", "_Select_Marker_3", "_Select_Marker_FDR_3")}
    results = {}
    for k in (1, 2, 3):
        res = scan(k, 1 if k == 1 else 3)
        results[k] = res
        head = (heads[k] + " t-Val P-Val -log(P)").split()
        crit = zou([p for _, p in res.values()], LEVEL)
        sel = select1 if k == 1 else select
        lines += ["", titles[k][0], "", titles[k][1], ["_Threshold", level], head]
        lines += [row(c, res) for c in sel(res, level)]
        lines += ["", titles[k][2], ["_Threshold_FDR", mlog(crit)], head]
        lines += [row(c, res) for c in sel(res, mlog(crit))]
    for k, title in ((1, "_Total_List_One_Marker"), (2, "_Total_List_Two_Markers")):
        lines += ["", title, (heads[k] + " t-Val P-Val -log(P)").split()]
        lines += [row(c, results[k]) for c in sorted(results[k])]

    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "golden_f2_het_t.txt")
    with open(path) as f:
        got = f.read().split("\n")
    assert got[-1] == "", "the file must end with a line end"
    got = got[:-1]
    assert len(got) == len(lines), (len(got), len(lines))
    for n, (g, e) in enumerate(zip(got, lines), 1):
        if isinstance(e, str):
            e = e.split() if " " in e else [e] if e else []
        words = g.split("\t") if "\t" in g else (g.split(" ") if g else [])
        assert len(words) == len(e), (n, g, e)
        for w, x in zip(words, e):
            if isinstance(x, float):
                # Six significant digits; the other rounding only where the
                # value lies next to the midpoint of two roundings.
                assert w in ("%g" % x, "%g" % (x * (1 + 1e-10)), "%g" % (x * (1 - 1e-10))), \
                    (n, w, x)
            else:
                assert w == x, (n, w, x)
    print("%s: %d lines agree" % (path, len(got)))


main()
