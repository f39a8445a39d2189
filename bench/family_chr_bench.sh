#!/usr/bin/env bash
# Times the family stage of the chromosome step on the simulator's large
# preset (20,000 animals, 10 chromosomes of 10,000 SNPs), family imputation
# only (turnoff_pop), one job: for each chromosome step the wall time and the
# CPU time of the process between two "Chromosome .. done." lines (with
# turnoff_pop that is reading the work file, the Mendelian checks, the family
# steps and writing the result file; the CPU time does not count the waits
# on a busy machine), and the peak memory of the whole run.
#
# Usage: bench/family_chr_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   KEEP=1     keep the temporary work folder (a folder you name is always kept)
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
bench_work "${1:-}" tolvane_family_bench

[ -f "$work/run.ctr" ] || {
  "$build/tolvane_sim" --preset large --seed 1 --out "$work" >/dev/null
  rm -f "$work/truth_haplotypes.txt"  # not needed here, and large
  printf 'turnoff_pop;\n' >>"$work/run.ctr"
}

cd "$work"
ticks=$(getconf CLK_TCK)
rm -f screen.fifo
mkfifo screen.fifo
"$build/tolvane" run.ctr -o >screen.fifo 2>/dev/null &
pid=$!
# CPU seconds of the run so far (user and system), from /proc.
cpu() { awk -v t="$ticks" '{printf "%.2f", ($14 + $15) / t}' "/proc/$pid/stat" 2>/dev/null || echo 0; }
peak_kb=0
while IFS= read -r line; do
  now=$EPOCHREALTIME
  kb=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  [ "${kb:-0}" -gt "$peak_kb" ] && peak_kb=$kb
  case $line in
  "Chromosome "*" done.")
    c=$(cpu)
    # The screen is flushed after each chromosome, so the first one's start
    # is not seen: it is left out.
    [ -n "${last_wall:-}" ] && awk -v l="$line" -v w="$now" -v lw="$last_wall" -v c="$c" -v lc="$last_cpu" \
      'BEGIN {split(l, f, " "); printf "Chromosome %2d : %6.2f s wall, %6.2f s CPU\n", f[2], w - lw, c - lc}'
    last_wall=$now last_cpu=$c
    ;;
  "Completed.") echo "Completed." ;;
  esac
done <screen.fifo
wait "$pid"
rm -f screen.fifo
awk -v k="$peak_kb" 'BEGIN {printf "Peak memory   : %.0f MB (high-water resident size)\n", k / 1024}'
grep -E '^(No. SNP with error|Mendelian errors|Genotypes updated|Missing|Infered)' run_output/report.txt
