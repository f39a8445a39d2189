#!/usr/bin/env python3
"""Writes the parentage fixtures of this folder (run from anywhere).

One autosome of 300 SNPs and a sex chromosome (number 2) of 120 SNPs, or 60
in map_few_x.txt; chip 1 carries every SNP, chip 2 every third. Thirteen
genotyped animals with Mendelian genotypes (males carry one sex chromosome,
written homozygous), planted faults:
  K1   recorded sire S2, true sire S1 (a mismatch with a findable true sire)
  K3   sire unknown, true sire S2
  K4   recorded sire S3, which has no genotypes (true sire S2)
  K2B  the genotypes of K2 under another ID, other parents
  HM   a male with heterozygous calls on the sex chromosome
  L1   on chip 2
The same data in the aipl layouts: *_aipl.txt.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
N_AUTO = 300
rng = random.Random(7)

# id, true sire, true dam, sex, recorded sire, recorded dam, chip
ANIMALS = [
    ("S1", None, None, "M", "0", "0", 1),
    ("S2", None, None, "M", "0", "0", 1),
    ("S3", None, None, "M", "0", "0", 0),
    ("D1", None, None, "F", "0", "0", 1),
    ("D2", None, None, "F", "0", "0", 1),
    ("K1", "S1", "D1", "M", "S2", "D1", 1),
    ("K2", "S1", "D1", "F", "S1", "D1", 1),
    ("K3", "S2", "D2", "F", "0", "D2", 1),
    ("K4", "S2", "D2", "M", "S3", "D2", 1),
    ("K5", "S1", "D2", "F", "S1", "D2", 1),
    ("K6", "S2", "D1", "M", "S2", "D1", 1),
    ("HM", "S1", "D2", "M", "S1", "D2", 1),
    ("L1", "S1", "D1", "F", "S1", "D1", 2),
    ("K2B", None, None, "F", "S2", "D2", 1),
]


def founder(male, n_x):
    auto = [(rng.randint(0, 1), rng.randint(0, 1)) for _ in range(N_AUTO)]
    x = [(rng.randint(0, 1),) if male else (rng.randint(0, 1), rng.randint(0, 1))
         for _ in range(n_x)]
    return auto, x


def child(sire, dam, male):
    auto = [(rng.choice(s), rng.choice(d)) for s, d in zip(sire[0], dam[0])]
    if male:
        x = [(rng.choice(d),) for d in dam[1]]
    else:
        x = [(s[0], rng.choice(d)) for s, d in zip(sire[1], dam[1])]
    return auto, x


def calls(hap, het_x=False):
    out = [sum(a) for a in hap[0]]
    for k, a in enumerate(hap[1]):
        code = 2 * a[0] if len(a) == 1 else sum(a)
        if het_x and k % 4 == 0:
            code = 1
        out.append(code)
    return out


def write(name, text):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(text)


def make(n_x, suffix):
    haps = {}
    for a in ANIMALS:
        if a[0] == "K2B":
            continue
        male = a[3] == "M"
        haps[a[0]] = founder(male, n_x) if a[1] is None else child(haps[a[1]], haps[a[2]], male)
    geno = {a[0]: calls(haps[a[0]], a[0] == "HM") for a in ANIMALS if a[0] != "K2B"}
    geno["K2B"] = list(geno["K2"])
    n = N_AUTO + n_x
    chip2 = [k for k in range(n) if k % 3 == 0]
    place2 = {k: i + 1 for i, k in enumerate(chip2)}
    std_map = ["SNPID Chr Pos Chip1 Chip2"]
    aipl_map = ["SNPID Chr f3 f4 Pos f6 Chip1 Chip2"]
    for k in range(n):
        chr_no, pos = (1, 1000 * (k + 1)) if k < N_AUTO else (2, 1000 * (k - N_AUTO + 1))
        std_map.append(f"s{k + 1} {chr_no} {pos} {k + 1} {place2.get(k, 0)}")
        aipl_map.append(f"s{k + 1} {chr_no} x y {pos} z {k + 1} {place2.get(k, 0)}")
    std_geno = ["ID Chip Calls"]
    aipl_geno = []
    for a in ANIMALS:
        if a[6] == 0:
            continue
        g = geno[a[0]]
        if a[6] == 2:
            g = [g[k] for k in chip2]
        text = "".join(str(c) for c in g)
        std_geno.append(f"{a[0]} {a[6]} {text}")
        aipl_geno.append(f"{a[0]} {a[6]} x {text}")
    write(f"map{suffix}.txt", "\n".join(std_map) + "\n")
    write(f"geno{suffix}.txt", "\n".join(std_geno) + "\n")
    if suffix == "":
        write("map_aipl.txt", "\n".join(aipl_map) + "\n")
        write("geno_aipl.txt", "\n".join(aipl_geno) + "\n")
        ped = ["ID Sire Dam Sex"] + [f"{a[0]} {a[4]} {a[5]} {a[3]}" for a in ANIMALS]
        write("ped.txt", "\n".join(ped) + "\n")
        aipl = [f"{a[3]} {a[0]} {a[4]} {a[5]}" for a in ANIMALS]
        write("ped_aipl.txt", "\n".join(aipl) + "\n")


make(120, "")
make(60, "_few_x")
