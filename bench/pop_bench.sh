#!/usr/bin/env bash
# Times the whole pipeline, stage by stage, on a simulated preset: the data
# steps up to "Imputing...", every chromosome step (family and population
# imputation, from the previous "done" line to its own) and the merge (from
# the last "done" line to "Completed."), with the run's peak memory. Each
# screen line is stamped as it arrives; the program flushes its screen after
# every chromosome and runs line-buffered here. Also scores the run when the truth is there.
#
# Usage: bench/pop_bench.sh PRESET [NJOB] [work folder]   (PRESET: small, medium, large)
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   KEEP=1     keep the temporary work folder (a folder you name is always kept)
#   SIM_OPTS   more simulator options, after the preset (e.g. "--chromosomes 1")
#   CTR_EXTRA  statements added to the data set's run.ctr (e.g. "turnoff_pop;")
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
preset=${1:?preset}
njob=${2:-1}
bench_work "${3:-}" tolvane_pop_bench

# shellcheck disable=SC2086 # SIM_OPTS holds several options
"$build/tolvane_sim" --preset "$preset" --seed 1 ${SIM_OPTS:-} --out "$work" >/dev/null
{
  [ -z "${CTR_EXTRA:-}" ] || printf '%s\n' "$CTR_EXTRA"
  printf 'njob = %d;\n' "$njob"
} >>"$work/run.ctr"

cd "$work"
start=$EPOCHREALTIME
/usr/bin/time -v -o time.txt stdbuf -oL "$build/tolvane" run.ctr -o 2>/dev/null |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >stamped.txt

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
imputing=$(grep ' Imputing' stamped.txt | cut -d' ' -f1)
completed=$(grep ' Completed\.$' stamped.txt | cut -d' ' -f1)
[ -n "$imputing" ] && [ -n "$completed" ] || { echo "the run did not complete" >&2; exit 1; }
echo "preset $preset, njob $njob"
echo "data steps and parentage test: $(elapsed "$start" "$imputing") s"
prev=$imputing
while read -r stamp _ chr _; do
  echo "chromosome $chr done after $(elapsed "$prev" "$stamp") s"
  prev=$stamp
done < <(grep ' Chromosome .* done\.$' stamped.txt | sed 's/ Chromosome *\([0-9]*\) done\./ x \1 y/')
echo "merge and output files: $(elapsed "$prev" "$completed") s"
echo "whole run: $(elapsed "$start" "$completed") s"
grep 'Maximum resident' time.txt | sed 's/^\s*/peak memory (kB): /; s/Maximum resident set size (kbytes): //'
if [ -f truth_haplotypes.txt ]; then "$build/tolvane_score" run_output . | head -4; fi
