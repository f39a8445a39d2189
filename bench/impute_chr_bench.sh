#!/usr/bin/env bash
# Times the chromosome step's fixed cost: reading the work file, building the
# genotype and confidence matrices, the call statistics and writing the
# result file, on the simulator's large preset with family and population
# imputation off, so that no imputation work adds to the figure. A
# chromosome step ends with its "Chromosome .. done." line (the program
# flushes its screen there); the figure is taken from the first such line to
# the last, over the chromosomes in between.
#
# Usage: bench/impute_chr_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   RUNS       runs to take the best of (default 3)
#   KEEP=1     keep the temporary work folder (a folder you name is always kept)
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
runs=${RUNS:-3}
bench_work "${1:-}" tolvane_chr_bench

"$build/tolvane_sim" --preset large --seed 1 --out "$work" >/dev/null
rm -f "$work/truth_haplotypes.txt"  # not needed here, and large
printf 'turnoff_fam;\nturnoff_pop;\n' >>"$work/run.ctr"

cd "$work"
best=""
for run in $(seq 1 "$runs"); do
  "$build/tolvane" run.ctr -o 2>/dev/null |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >stamped.txt
  grep -q ' Completed\.$' stamped.txt || { echo "the run did not complete" >&2; exit 1; }
  times=$(grep ' Chromosome .* done\.$' stamped.txt | cut -d' ' -f1)
  steps=$(($(echo "$times" | wc -l) - 1))
  span=$(echo "$times" | awk 'NR == 1 { first = $1 } END { printf "%.3f", $1 - first }')
  echo "run $run: $steps chromosome steps in $span s"
  if [ -z "$best" ] || awk -v a="$span" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$span; fi
done

out=run_output
animals=$(($(wc -l <"$out/genotypes_imp.txt") - 1))
snps=$(($(wc -l <"$out/snp_info.txt") - 1))
chrs=$(tail -n +2 "$out/snp_info.txt" | awk '{ print $2 }' | sort -u | wc -l)
awk -v n="$animals" -v m="$snps" -v c="$chrs" -v s="$steps" -v t="$best" 'BEGIN {
  per_chr = m / c
  bytes = n * per_chr * s / 1e6
  printf "Animals x SNPs per chromosome : %d x %d\n", n, per_chr
  printf "Chromosome step (best of runs): %.3f s each (%.0f MB of genotypes, %.0f MB/s)\n", t / s, bytes / s, bytes / t
}'
