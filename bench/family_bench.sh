#!/usr/bin/env bash
# Times the family stage (family imputation, population imputation off) and
# the refinement rounds of pedigree phasing on the simulator's large preset
# at two numbers of animals, to show how the cost grows.
#
# Three runs per size, timed in CPU seconds (user + system, so that other
# load on the machine counts less than in wall time):
#   no_family     `turnoff_fam`: reading, writing and the merge alone;
#   family        the default: Mendelian checks, fills and phasing;
#   phase_iter_1  `phase_iter = 1`: the same with one refinement round.
# family - no_family is the family stage; family - phase_iter_1 is six
# refinement rounds (the default is 7). Pass one of a round costs about
# progeny x heterozygous SNPs x flanks for each parent: W, the sum over
# parents of genotyped progeny x heterozygous calls as read, is printed
# with the rounds' cost per unit of W.
#
# Usage: bench/family_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   ANIMALS    animal counts to run (default "10000 20000")
#   KEEP=1     keep the temporary work folder (a folder you name is always kept)
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
bench_work "${1:-}" tolvane_family_bench

# CPU seconds (user + system) of one run of control file $2 in folder $1.
run_time() {
  local dir=$1 ctr=$2
  (cd "$dir" && /usr/bin/time -f '%U %S' -o cpu.txt "$build/tolvane" "$ctr" -o >/dev/null 2>&1)
  awk '{ printf "%.1f", $1 + $2 }' "$dir/cpu.txt"
}

# Control file $3 in folder $1: run.ctr with the statements $2 and its own
# output folder.
variant() {
  local dir=$1 extra=$2 name=$3
  sed "s/\"run_output\"/\"${name%.ctr}_output\"/" "$dir/run.ctr" >"$dir/$name"
  printf '%s\n' "$extra" >>"$dir/$name"
}

# W of the data set in folder $1: sum over parents of genotyped progeny x
# heterozygous calls as read.
work_units() {
  python3 - "$1" <<'EOF'
import glob, sys
d = sys.argv[1]
het, prg = {}, {}
for name in glob.glob(d + "/genotypes_chip*.txt"):
    with open(name) as f:
        next(f)
        for line in f:
            animal, _, calls = line.split()
            het[animal] = calls.count("1")
with open(d + "/pedigree.txt") as f:
    next(f)
    for line in f:
        animal, sire, dam, _ = line.split()
        if animal in het:
            for p in (sire, dam):
                prg[p] = prg.get(p, 0) + 1
print(sum(n * het.get(p, 0) for p, n in prg.items()))
EOF
}

printf '%-8s %-8s %8s %10s %10s %13s %15s %17s %16s\n' animals SNPs W_1e9 no_family family \
  phase_iter_1 "family ns/cell" "6 rounds ns/cell" "6 rounds ns/W"
for n in ${ANIMALS:-10000 20000}; do
  dir=$work/a$n
  "$build/tolvane_sim" --preset large --animals "$n" --seed 1 --out "$dir" >/dev/null
  rm -f "$dir/truth_haplotypes.txt"  # not needed here, and large
  variant "$dir" 'turnoff_fam; turnoff_pop;' base.ctr
  variant "$dir" 'turnoff_pop;' fam.ctr
  variant "$dir" 'turnoff_pop; phase_iter = 1;' iter1.ctr
  units=$(work_units "$dir")
  base=$(run_time "$dir" base.ctr)
  fam=$(run_time "$dir" fam.ctr)
  iter1=$(run_time "$dir" iter1.ctr)
  animals=$(($(wc -l <"$dir/fam_output/genotypes_imp.txt") - 1))
  snps=$(($(wc -l <"$dir/fam_output/snp_info.txt") - 1))
  awk -v n="$animals" -v m="$snps" -v w="$units" -v b="$base" -v f="$fam" -v i="$iter1" 'BEGIN {
    cells = n * m
    printf "%-8d %-8d %8.2f %9.1fs %9.1fs %12.1fs %15.1f %17.1f %16.2f\n", n, m, w / 1e9, b, f, i,
      (f - b) * 1e9 / cells, (f - i) * 1e9 / cells, (f - i) * 1e9 / w
  }'
done
