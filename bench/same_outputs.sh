#!/usr/bin/env bash
# Checks that two builds write the same output files on a simulated preset:
# runs both binaries on one data set and compares the output folders with
# `diff -r`, ignoring only the report's date and time lines. The end of the
# population stage fills what is still missing at random from the clock, so
# the runs with the population stage hide those calls (`gp_thresh`), which
# leaves every other call in the comparison.
#
# Usage: bench/same_outputs.sh OLD_BINARY NEW_BINARY PRESET [family|both] [NJOB]
#   DATA_DIR  where the preset's data is kept between calls
#             (default /tmp/tolvane_same_outputs); made with seed 1
#   SIM       the simulator (default build/release/tolvane_sim)
# Exit status 0 when the folders are the same, 1 when they differ.
set -euo pipefail

old=$(realpath "${1:?old binary}")
new=$(realpath "${2:?new binary}")
preset=${3:?preset}
stages=${4:-both}
njob=${5:-4}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sim=${SIM:-$root/build/release/tolvane_sim}
data=${DATA_DIR:-/tmp/tolvane_same_outputs}/$preset

if [ ! -f "$data/run.ctr" ]; then
  mkdir -p "$data"
  "$sim" --preset "$preset" --seed 1 --out "$data" >/dev/null
fi

# run BINARY SIDE: runs the preset's control file with the chosen stages in
# the folder SIDE beside the data, where the data files are linked, so both
# runs see the same names.
run() {
  local dir="$data/$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  for f in "$data"/*.txt; do ln -s "$f" "$dir/"; done
  cp "$data/run.ctr" "$dir/run.ctr"
  printf 'njob = %d;\n' "$njob" >>"$dir/run.ctr"
  if [ "$stages" = family ]; then
    printf 'turnoff_pop;\n' >>"$dir/run.ctr"
  else
    printf 'gp_thresh = 0.001;\n' >>"$dir/run.ctr"
  fi
  (cd "$dir" && "$1" run.ctr -o >/dev/null 2>stderr.txt)
}

run "$old" old &
run "$new" new &
wait %1 && wait %2

# The report's first lines say when the run started and ended, its last one
# how long it took, its section rules how long each section took; with
# several jobs the chromosomes end in any order, so their lines are compared
# as a set.
timed='^(Date|Time|Start|End|Run time|Elapsed|Overall time)|^-+ [0-9:]+$'
# The first line is the start's date and time (two runs started a second
# apart differ there).
timed+='|^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$'
done_line='^Chromosome +[0-9]+ done\.$'
strip() { grep -v -E "$timed|$done_line" "$1" || true; }
chr_done() { grep -E "$done_line" "$1" | sort || true; }
status=0
out=run_output
diff -rq -x report.txt "$data/old/$out" "$data/new/$out" || status=1
diff <(strip "$data/old/$out/report.txt") <(strip "$data/new/$out/report.txt") || status=1
diff <(chr_done "$data/old/$out/report.txt") <(chr_done "$data/new/$out/report.txt") || status=1
if [ "$status" = 0 ]; then echo "same outputs: $preset, $stages"; else echo "OUTPUTS DIFFER: $preset, $stages"; fi
exit "$status"
