#!/usr/bin/env python3
"""Speed of the parentage test on the simulator's `large` preset.

Runs the release binary with the default parentage test (pseudo pedigree on)
plus /find_identical, ending after the test (/exit), once per number of jobs
(njob_parentage). The test's time is taken from the screen: from the line
opening the "Parentage" block to the time rule closing it (standard output
is made line-buffered with stdbuf), so the reading of the genotypes before
the test is left out. Pairs compared per second = G (G - 1) / 2 over that
time, G the animals on a chip; every pair is scanned twice (identical
genotypes, pseudo parents). Also checks that every run wrote the same
parentage_test.txt (line order aside: with several jobs the candidate lines
of a record range move) and prints the whole-run time and peak memory of
the largest process.

Usage (from the source folder, after `make release`):
    python3 bench/parentage_bench.py [--jobs 1 8] [--folder build/bench]
        [--binary build/release/tolvane] [--sim build/release/tolvane_sim]

The data set is generated once into the folder (never committed) and reused.
"""

import argparse
import os
import subprocess
import sys
import time

CTR = """ped_file = "pedigree.txt";
genotype_file = "genotypes_chip1.txt" "genotypes_chip2.txt" "genotypes_chip3.txt";
snp_info_file = "snp_map.txt";
output_folder = "{out}";
parentage_test /find_identical /exit;
njob_parentage = {jobs};
"""


def run(binary, folder, jobs):
    out = "pt_bench_{}".format(jobs)
    ctr = os.path.join(folder, "pt_bench_{}.ctr".format(jobs))
    with open(ctr, "w") as f:
        f.write(CTR.format(out=out, jobs=jobs))
    start = time.monotonic()
    proc = subprocess.Popen(["stdbuf", "-oL", os.path.abspath(binary), os.path.basename(ctr), "-o"],
                            cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    t_open = t_close = None
    animals = 0
    in_block = False
    for line in proc.stdout:
        if " Parentage " in line and line.startswith("-----"):
            t_open = time.monotonic()
            in_block = True
        elif in_block and line.startswith("No. genotyped individuals"):
            animals = int(line.split(":")[1])
        elif in_block and line.startswith("-----") and line.rstrip()[-3:-2] == ":":
            t_close = time.monotonic()
            in_block = False
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or t_open is None or t_close is None:
        sys.exit("run with {} jobs failed".format(jobs))
    total = time.monotonic() - start
    peak_mb = usage.ru_maxrss / 1024.0
    with open(os.path.join(folder, out, "parentage_test.txt")) as f:
        lines = sorted(f)
    return t_close - t_open, total, animals, peak_mb, lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--jobs", type=int, nargs="+", default=[1, 8])
    ap.add_argument("--folder", default="build/bench")
    ap.add_argument("--binary", default="build/release/tolvane")
    ap.add_argument("--sim", default="build/release/tolvane_sim")
    args = ap.parse_args()
    data = os.path.join(args.folder, "sim_large")
    if not os.path.exists(os.path.join(data, "run.ctr")):
        os.makedirs(args.folder, exist_ok=True)
        subprocess.run([args.sim, "--preset", "large", "--out", data], check=True,
                       stdout=subprocess.DEVNULL)
    print("| jobs | animals on a chip | parentage test | pairs compared per second | whole run | peak memory |")
    print("|---|---|---|---|---|---|")
    first = None
    for jobs in args.jobs:
        test_s, total_s, g, peak_mb, lines = run(args.binary, data, jobs)
        pairs = g * (g - 1) / 2
        print("| {} | {:,} | {:.1f} s | {:,.0f} | {:.1f} s | {:,.0f} MB |".format(
            jobs, g, test_s, pairs / test_s, total_s, peak_mb))
        if first is None:
            first = lines
        elif lines != first:
            sys.exit("parentage_test.txt differs with {} jobs".format(jobs))


if __name__ == "__main__":
    main()
