#!/usr/bin/env bash
# Times the family stage of the chromosome step on the simulator's large
# preset (20,000 animals, 10 chromosomes of 10,000 SNPs), family imputation
# only (turnoff_pop), one job: the time of each chromosome step (the gap
# between two "Chromosome .. done." lines; with turnoff_pop that is reading
# the work file, the Mendelian checks, the family fills and writing the
# result file) and the peak memory of the whole run.
#
# Usage: bench/family_chr_bench.sh [work folder]
#   BUILD_DIR  release build folder (default build/release; built if needed)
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

"$build/tolvane_sim" --preset large --seed 1 --out "$work" >/dev/null
rm -f "$work/truth_haplotypes.txt"  # not needed here, and large
printf 'turnoff_pop;\n' >>"$work/run.ctr"

cd "$work"
/usr/bin/time -f '%M' -o peak_kb.txt "$build/tolvane" run.ctr -o 2>/dev/null |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >stamped.txt

grep -q ' Completed\.$' stamped.txt || { echo "the run did not complete" >&2; exit 1; }
# The screen is flushed after each chromosome, so the first chromosome's
# start is not seen: its gap is left out.
grep ' Chromosome .* done\.$' stamped.txt |
  awk 'NR > 1 {printf "Chromosome %2d : %6.2f s\n", $3, $1 - s} {s = $1}'
awk '{printf "Peak memory   : %.0f MB\n", $1 / 1024}' peak_kb.txt
grep -E '^(No. SNP with error|Mendelian errors|Genotypes updated|Missing|Infered)' run_output/report.txt
