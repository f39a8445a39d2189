#!/usr/bin/env python3
"""Writes the pseudo-pedigree cycle fixtures of this folder (run from anywhere).

One autosome of 1000 SNPs on chip 1, Mendelian genotypes, no errors. Two
recorded pedigrees where a true parent is recorded as a descendant:
  X    recorded founder; its true parents GS and GD are genotyped, but GS is
       recorded as a son of Y, X's own son (trio phase: GS and GD explain X)
  C    true daughter of F, recorded as F's granddaughter through W, F's son
       (pair phase: C is a candidate for F's free dam slot)
Unrelated animals U1..U4 fill the lists of the pair comparison.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
N_SNP = 1000
rng = random.Random(11)

# id, true sire, true dam, sex, recorded sire, recorded dam
ANIMALS = [
    ("GS", None, None, "M", "Y", "0"),
    ("GD", None, None, "F", "0", "0"),
    ("M1", None, None, "F", "0", "0"),
    ("X", "GS", "GD", "M", "0", "0"),
    ("Y", "X", "M1", "M", "X", "M1"),
    ("F", None, None, "M", "0", "0"),
    ("M2", None, None, "F", "0", "0"),
    ("D2", None, None, "F", "0", "0"),
    ("W", "F", "M2", "M", "F", "M2"),
    ("C", "F", "D2", "F", "W", "D2"),
    ("U1", None, None, "M", "0", "0"),
    ("U2", None, None, "F", "0", "0"),
    ("U3", None, None, "M", "0", "0"),
    ("U4", None, None, "F", "0", "0"),
]


def main():
    haps = {}
    for a in sorted(ANIMALS, key=lambda a: a[1] is not None):
        if a[1] is None:
            haps[a[0]] = [(rng.randint(0, 1), rng.randint(0, 1)) for _ in range(N_SNP)]
    for a in ANIMALS:  # children after their true parents in this list order
        if a[1] is not None:
            s, d = haps[a[1]], haps[a[2]]
            haps[a[0]] = [(rng.choice(x), rng.choice(y)) for x, y in zip(s, d)]
    snp = ["SNPID Chr Pos Chip1"] + [f"s{k + 1} 1 {1000 * (k + 1)} {k + 1}" for k in range(N_SNP)]
    ped = ["ID Sire Dam Sex"] + [f"{a[0]} {a[4]} {a[5]} {a[3]}" for a in ANIMALS]
    geno = ["ID Chip Calls"] + [
        f"{a[0]} 1 " + "".join(str(sum(h)) for h in haps[a[0]]) for a in ANIMALS
    ]
    for name, lines in (("map.txt", snp), ("ped.txt", ped), ("geno.txt", geno)):
        with open(os.path.join(HERE, name), "w") as f:
            f.write("\n".join(lines) + "\n")


main()
