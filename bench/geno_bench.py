#!/usr/bin/env python3
"""Throughput and peak memory of the genotype pre-scan and the genotype reading.

Generates a SNP info file and a genotype file (default 20,000 animals x 50,000
SNPs, about 1 GB of text; 95 % of the animals on the 50k chip, 5 % on a 10k
chip) and runs the release binary twice on them:

  1. stopping right after the pre-scan (a chip named by skip_chip has no
     animals, so the check after the pre-scan ends the run);
  2. stopping right after the genotype reading (one sw_max_size value for
     three chips, so the checks after the reading end the run).

The pre-scan time is run 1; the reading time is run 2 minus run 1 (both runs
read the same SNP info file first). Peak memory is the maximum resident set
size of each run. The same is repeated on the first quarter of the animals,
to show whether memory grows with the number of animals.

Usage (from the source folder, after `make release`):
    python3 bench/geno_bench.py [--animals 20000] [--snps 50000]
        [--binary build/release/tolvane] [--folder build/bench]

The data are generated once per size into the folder (never committed) and
reused by later runs; the work files of each run are removed afterwards.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time

NO_CHR = 30
LD_EVERY = 5        # chip 2 carries every 5th SNP
SKIP_EVERY = 100    # chip 3 (no animals) carries every 100th SNP
LD_SHARE = 0.05     # share of the animals on chip 2


def call_table():
    """Byte -> call character: about 1.2 % missing, the rest 0, 1, 2."""
    table = bytearray(256)
    for b in range(256):
        if b < 3:
            table[b] = ord('5')
        else:
            table[b] = ord('012'[(b - 3) % 3])
    return bytes(table)


def write_snp_info(path, no_snp):
    per_chr = (no_snp + NO_CHR - 1) // NO_CHR
    ld_place = 0
    skip_place = 0
    with open(path, 'w') as f:
        f.write('SNPID Chr Pos Chip1 Chip2 Chip3\n')
        for k in range(no_snp):
            ld = 0
            if k % LD_EVERY == 0:
                ld_place += 1
                ld = ld_place
            skip = 0
            if k % SKIP_EVERY == 0:
                skip_place += 1
                skip = skip_place
            chr_no = 1 + k // per_chr
            pos = 10000 + (k % per_chr) * 1000
            f.write(f'snp{k} {chr_no} {pos} {k + 1} {ld} {skip}\n')


def write_genotypes(path, no_anim, no_snp, seed):
    rng = random.Random(seed)
    table = call_table()
    with open(path, 'wb', buffering=1 << 22) as f:
        f.write(b'ID Chip Calls\n')
        for a in range(no_anim):
            calls = rng.randbytes(no_snp).translate(table)
            if rng.random() < LD_SHARE:
                line = b"ANIMAL%07d 2 " % a + calls[::LD_EVERY]
            else:
                line = b'ANIMAL%07d 1 ' % a + calls
            f.write(line + b'\n')


def head_lines(src, dst, no_line):
    with open(src, 'rb') as fin, open(dst, 'wb') as fout:
        for _ in range(no_line):
            fout.write(fin.readline())


def run(binary, folder, geno_name, stop_statement, label):
    """Runs the binary on a control file; returns (seconds, peak RSS in MB)."""
    out = f'out_{label}'
    ctr = os.path.join(folder, f'{label}.ctr')
    with open(ctr, 'w') as f:
        f.write('snp_info_file = "snp_info.txt";\n')
        f.write(f'genotype_file = "{geno_name}";\n')
        f.write(f'output_folder = "{out}";\n')
        f.write(stop_statement)
    start = time.perf_counter()
    proc = subprocess.Popen([os.path.abspath(binary), os.path.basename(ctr), '-o'], cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode()
    proc.stderr.close()
    if 'Error - ' not in err or 'Check "' not in err:
        sys.exit(f'{label}: the run did not stop where expected:\n{err}')
    shutil.rmtree(os.path.join(folder, out), ignore_errors=True)
    return seconds, usage.ru_maxrss / 1024.0


def measure(binary, folder, geno_name, repeats):
    size_mb = os.path.getsize(os.path.join(folder, geno_name)) / 1e6
    prescan = min(run(binary, folder, geno_name, 'skip_chip = 3;\n', 'prescan') for _ in range(repeats))
    both = min(run(binary, folder, geno_name, 'sw_max_size = 100;\n', 'read') for _ in range(repeats))
    read_s = max(both[0] - prescan[0], 1e-9)
    return size_mb, prescan, both, read_s


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--animals', type=int, default=20000)
    parser.add_argument('--snps', type=int, default=50000)
    parser.add_argument('--binary', default='build/release/tolvane')
    parser.add_argument('--folder', default='build/bench')
    parser.add_argument('--repeats', type=int, default=2)
    parser.add_argument('--seed', type=int, default=20240611)
    args = parser.parse_args()

    os.makedirs(args.folder, exist_ok=True)
    tag = f'{args.animals}x{args.snps}'
    geno_name = f'geno_{tag}.txt'
    small_name = f'geno_{tag}_quarter.txt'
    stamp = os.path.join(args.folder, f'done_{tag}_{args.seed}')
    if not os.path.exists(stamp):
        print(f'Generating {args.animals} animals x {args.snps} SNPs in {args.folder} ...', flush=True)
        write_snp_info(os.path.join(args.folder, 'snp_info.txt'), args.snps)
        write_genotypes(os.path.join(args.folder, geno_name), args.animals, args.snps, args.seed)
        head_lines(os.path.join(args.folder, geno_name), os.path.join(args.folder, small_name),
                   1 + args.animals // 4)
        open(stamp, 'w').close()

    print(f'{"animals":>8} {"text MB":>8} | {"pre-scan s":>10} {"MB/s":>7} {"peak MB":>8} |'
          f' {"reading s":>10} {"MB/s":>7} {"peak MB":>8}')
    for name, animals in ((small_name, args.animals // 4), (geno_name, args.animals)):
        size_mb, prescan, both, read_s = measure(args.binary, args.folder, name, args.repeats)
        print(f'{animals:>8} {size_mb:>8.0f} | {prescan[0]:>10.2f} {size_mb / prescan[0]:>7.0f} {prescan[1]:>8.1f} |'
              f' {read_s:>10.2f} {size_mb / read_s:>7.0f} {both[1]:>8.1f}', flush=True)


if __name__ == '__main__':
    main()
