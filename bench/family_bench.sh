#!/usr/bin/env bash
# Times the family stage (family imputation, population imputation off) on
# the simulator's large preset at two numbers of animals, to show the cost
# per animal and SNP staying flat. The family stage is the difference
# between a run with family imputation and the same run with `turnoff_fam`;
# a third run with `phase_iter = 1` gives the cost of the six further
# refinement rounds of pedigree phasing (the default is 7).
#
# Usage: bench/family_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   ANIMALS    animal counts to run (default "10000 20000")
#   KEEP=1     keep the work folder (default: removed at the end)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
work=${1:-$(mktemp -d /tmp/tolvane_family_bench_XXXXXX)}
mkdir -p "$work"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j3 >/dev/null

# Wall time of one run of control file $2 in folder $1, in seconds.
run_time() {
  local dir=$1 ctr=$2 start end
  start=$EPOCHREALTIME
  (cd "$dir" && "$build/tolvane" "$ctr" -o >/dev/null 2>&1)
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

# Control file $3 in folder $1: run.ctr with the statements $2 and its own
# output folder.
variant() {
  local dir=$1 extra=$2 name=$3
  sed "s/\"run_output\"/\"${name%.ctr}_output\"/" "$dir/run.ctr" >"$dir/$name"
  printf '%s\n' "$extra" >>"$dir/$name"
}

printf '%-8s %-8s %10s %10s %12s %14s %16s\n' animals SNPs no_family family phase_iter_1 \
  "family ns/cell" "6 rounds ns/cell"
for n in ${ANIMALS:-10000 20000}; do
  dir=$work/a$n
  "$build/tolvane_sim" --preset large --animals "$n" --seed 1 --out "$dir" >/dev/null
  rm -f "$dir/truth_haplotypes.txt"  # not needed here, and large
  variant "$dir" 'turnoff_fam; turnoff_pop;' base.ctr
  variant "$dir" 'turnoff_pop;' fam.ctr
  variant "$dir" 'turnoff_pop; phase_iter = 1;' iter1.ctr
  base=$(run_time "$dir" base.ctr)
  fam=$(run_time "$dir" fam.ctr)
  iter1=$(run_time "$dir" iter1.ctr)
  animals=$(($(wc -l <"$dir/fam_output/genotypes_imp.txt") - 1))
  snps=$(($(wc -l <"$dir/fam_output/snp_info.txt") - 1))
  awk -v n="$animals" -v m="$snps" -v b="$base" -v f="$fam" -v i="$iter1" 'BEGIN {
    cells = n * m
    printf "%-8d %-8d %9.1fs %9.1fs %11.1fs %14.1f %16.1f\n", n, m, b, f, i,
      (f - b) * 1e9 / cells, (f - i) * 1e9 / cells
  }'
done
