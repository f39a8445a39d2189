#!/usr/bin/env bash
# Times the merge of the chromosome result files and the writing of the
# output files (genotypes_imp.txt, snp_info.txt, the statistics files,
# org_vs_imp.txt) on the simulator's large preset with a sex chromosome,
# family and population imputation off, so that the imputation adds nothing
# to the figure. The merge starts when the last chromosome reports "done"
# and ends with "Completed."; each screen line is stamped as it arrives (the
# program flushes its screen after every chromosome).
#
# Usage: bench/impute_merge_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   KEEP=1     keep the temporary work folder (a folder you name is always kept)
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
bench_work "${1:-}" tolvane_merge_bench

"$build/tolvane_sim" --preset large --sex-chromosome --seed 1 --out "$work" >/dev/null
rm -f "$work/truth_haplotypes.txt"  # not needed here, and large
printf 'turnoff_fam;\nturnoff_pop;\n' >>"$work/run.ctr"

cd "$work"
start=$EPOCHREALTIME
"$build/tolvane" run.ctr -o 2>/dev/null |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >stamped.txt

merge_start=$(grep ' Chromosome .* done\.$' stamped.txt | tail -1 | cut -d' ' -f1)
merge_end=$(grep ' Completed\.$' stamped.txt | cut -d' ' -f1)
[ -n "$merge_start" ] && [ -n "$merge_end" ] || { echo "the run did not complete" >&2; exit 1; }

out=run_output
bytes=0
for f in genotypes_imp.txt snp_info.txt stat_anim.txt stat_anim_imp.txt stat_snp.txt stat_snp_imp.txt org_vs_imp.txt; do
  [ -f "$out/$f" ] && bytes=$((bytes + $(stat -c %s "$out/$f")))
done
animals=$(($(wc -l <"$out/genotypes_imp.txt") - 1))
snps=$(($(wc -l <"$out/snp_info.txt") - 1))

# The same number of bytes written by dd through the page cache, as the
# program writes them (neither syncs): the disk speed of this machine.
dd_start=$EPOCHREALTIME
dd if=/dev/zero of="$work/dd_reference" bs=1M count=$((bytes / 1048576)) 2>/dev/null
dd_end=$EPOCHREALTIME
rm -f "$work/dd_reference"

awk -v s="$start" -v ms="$merge_start" -v me="$merge_end" -v b="$bytes" -v ds="$dd_start" -v de="$dd_end" \
  -v n="$animals" -v m="$snps" 'BEGIN {
    mb = b / 1048576
    printf "Animals x SNPs             : %d x %d\n", n, m
    printf "Whole run                  : %.2f s\n", me - s
    printf "Merge and output writing   : %.2f s (%.0f MB written, %.0f MB/s)\n", me - ms, mb, mb / (me - ms)
    printf "Plain write of as many MB  : %.2f s (%.0f MB/s, dd through the page cache)\n", de - ds, mb / (de - ds)
  }'
