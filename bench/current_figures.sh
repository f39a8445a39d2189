#!/usr/bin/env bash
# Measures again every figure of the "Current figures" part of
# docs/performance.md and of the README's "Speed and memory": accuracy, time
# and peak memory of whole runs on the simulator's presets, the memory of one
# chromosome job, the njob table and the comparison with Beagle. Prints rows
# ready to paste into those tables, headed by the date, the commit and the
# load. Times need an idle machine; scores and memory do not depend on load.
#
# Usage: bench/current_figures.sh [PART ...]   (default: all five, in this order)
#   runs    small and medium with each stage setting, large with both stages,
#           njob 8 (bench/pop_bench.sh): scores, whole run, largest process
#   memory  the peaks of the main process and of the largest chromosome job
#           (bench/jobs_bench.py), in bytes per genotyped animal and SNP of
#           the job's chromosome: medium; one chromosome of 60,000 SNPs with
#           the medium preset's animals; chromosome 1 of large alone; large's
#           main process without imputation
#   parentage  the parentage test scored against the true parents
#           (tolvane_ptscore): small and medium with a sex chromosome, large
#   njob    medium with njob 1, 4 and 8 (bench/jobs_bench.py)
#   beagle  small and medium beside Beagle (bench/compare_beagle.py; skipped
#           without the Debian package beagle)
#   WORK       folder of the data sets and runs (default build/current_figures,
#              kept for a look afterwards; about 12 GB after every part)
#   BUILD_DIR  release build folder, as for the other benchmarks
#
# On an idle machine with 8 cores all parts take about 22 minutes: Beagle on
# medium (about 9), the large run (about 5) and the one-chromosome jobs of the
# memory part (about 4) take most of it. Under a load average of 20 to 30 they
# took 70 minutes.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
source "$bench/bench_common.sh"
bench_build
out=${WORK:-$root/build/current_figures}
mkdir -p "$out"
parts=${*:-runs memory parentage njob beagle}
njob=8

# stage_statements STAGE: what the data set's run.ctr gets for a stage setting.
stage_statements() {
  case $1 in
    family) echo 'turnoff_pop;' ;;
    population) echo 'turnoff_fam;' ;;
    both) echo '' ;;
  esac
}

# measure NAME PRESET STAGE [SIMULATOR OPTIONS]: one whole run, kept in
# $out/NAME with pop_bench's screen in $out/NAME.txt.
measure() {
  local name=$1 preset=$2 stage=$3 sim=${4:-}
  rm -rf "${out:?}/$name"
  SIM_OPTS=$sim CTR_EXTRA=$(stage_statements "$stage") \
    bash "$bench/pop_bench.sh" "$preset" "$njob" "$out/$name" >"$out/$name.txt"
}

# field RUN LABEL: the number after "LABEL:" in a run's pop_bench screen.
field() { sed -n "s/^$2: *\([0-9.]*\).*/\1/p" "$out/$1.txt"; }

# score RUN GROUP COLUMN: a column of tolvane_score's line for a group.
score() {
  awk -v g="$2" -v c="$3" '
    { name = $1; k = 0; if ($1 == "not") { name = "not genotyped"; k = 1 } }
    name == g { print $(c + k) }' "$out/$1.txt"
}

round4() { awk -v x="$1" 'BEGIN { printf "%.4f", x }'; }
percent() { awk -v x="$1" 'BEGIN { printf "%.1f%%", 100 * x }'; }
megabytes() { awk -v k="$1" 'BEGIN { printf "%d MB", k * 1024 / 1e6 + 0.5 }'; }

accuracy_row() {
  local run=$1 preset=$2 stage=$3 ungen
  if [ "$(score "$run" 'not genotyped' 3)" = 0 ]; then
    ungen='none written'
  else
    ungen="$(round4 "$(score "$run" 'not genotyped' 5)"), $(percent "$(score "$run" 'not genotyped' 6)")"
  fi
  printf '| `%s` | %s | %s | %s | %s | %s | %s |\n' "$preset" "$stage" \
    "$(round4 "$(score "$run" low-density 5)")" "$(round4 "$(score "$run" low-density 7)")" \
    "$(percent "$(score "$run" low-density 6)")" "$(round4 "$(score "$run" high-density 5)")" \
    "$ungen"
}

speed_row() {
  printf '| `%s` | %s | %s s | %s (%s KiB) |\n' "$2" "$3" "$(field "$1" 'whole run')" \
    "$(megabytes "$(field "$1" 'peak memory (kB)')")" "$(field "$1" 'peak memory (kB)')"
}

# jobs FOLDER ARGS...: bench/jobs_bench.py with its data set and runs in FOLDER.
jobs() {
  local folder=$1
  shift
  python3 "$bench/jobs_bench.py" --folder "$folder" --binary "$build/tolvane" \
    --sim "$build/tolvane_sim" "$@"
}

# memory_row FOLDER LABEL CHROMOSOME: the largest job of the last run of
# jobs_bench.py in FOLDER (saved as FOLDER.txt) against the genotyped animals
# times the SNPs of the chromosome the job imputed.
memory_row() {
  local data animals snps job main
  data=$(echo "$1"/*_seed1*)
  animals=$(for f in "$data"/genotypes_chip*.txt; do tail -n +2 "$f"; done | wc -l)
  snps=$(awk -v c="$3" '$2 == c' "$data/snp_map.txt" | wc -l)
  main=$(tail -1 "$1.txt" | cut -d'|' -f8 | tr -d ' MB')
  job=$(tail -1 "$1.txt" | cut -d'|' -f9 | tr -d ' MB')
  printf '| %s | %s | %s | %s MB | %s | %s MB |\n' "$2" "$animals" "$snps" "$job" \
    "$(awk -v m="$job" -v c="$((animals * snps))" 'BEGIN { printf "%.1f", m * 1e6 / c }')" "$main"
}

# each_run COMMAND: COMMAND NAME PRESET STAGE for every run of the runs part:
# small and medium with each stage setting, then large with both stages.
each_run() {
  local preset stage
  for preset in small medium; do
    for stage in family population both; do "$1" "${preset}_$stage" "$preset" "$stage"; done
  done
  "$1" large_both large both
}

runs_part() {
  each_run measure
  echo
  echo '| preset | stages | LD concordance | LD r2 | LD missing | HD concordance | added ungenotyped: concordance, missing |'
  echo '|---|---|---|---|---|---|---|'
  each_run accuracy_row
  echo
  echo "| preset | stages | whole run, njob = $njob | largest process |"
  echo '|---|---|---|---|'
  each_run speed_row
}

memory_part() {
  local others='exclude_chr = 2 3 4 5 6 7 8 9 10;'
  echo
  jobs "$out/memory_medium" --preset medium --njob 8 | tee "$out/memory_medium.txt"
  jobs "$out/memory_wide" --preset medium --sim-options '--chromosomes 1 --snps 60000' \
    --njob 2 | tee "$out/memory_wide.txt"
  jobs "$out/memory_large" --preset large --njob 2 --extra "$others" | tee "$out/memory_large.txt"
  jobs "$out/memory_large" --preset large --njob 8 --extra 'turnoff_fam; turnoff_pop;' |
    tee "$out/memory_large_main.txt"
  echo
  echo '| data, both stages | genotyped animals | SNPs of the chromosome | largest job | bytes per animal and SNP | main process |'
  echo '|---|---|---|---|---|---|'
  memory_row "$out/memory_medium" '`medium`, 5 chromosomes' 1
  memory_row "$out/memory_wide" '`medium`, one chromosome of 60,000 SNPs' 1
  memory_row "$out/memory_large" '`large`, chromosome 1 alone' 1
  echo "main process of the whole \`large\` run without imputation:" \
    "$(tail -1 "$out/memory_large_main.txt" | cut -d'|' -f8)"
}

# parentage_row PRESET [SIMULATOR OPTIONS]: the default test with the search
# for the true parents of mismatches, on the data set's own files.
parentage_row() {
  local data=$out/parentage_$1
  rm -rf "$data"
  # shellcheck disable=SC2086 # $2 holds several options
  "$build/tolvane_sim" --preset "$1" --seed 1 ${2:-} --out "$data" >/dev/null
  {
    grep -E '^(ped_file|genotype_file|snp_info_file)' "$data/run.ctr"
    printf 'output_folder = "pt_out";\nparentage_test /find_match_cnflt /exit;\n'
  } >"$data/pt.ctr"
  (cd "$data" && "$build/tolvane" pt.ctr -o >/dev/null 2>&1)
  "$build/tolvane_ptscore" "$data/pt_out" "$data" | tail -1 | awk -v p="$1" '
    { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    END { printf "| %s | %s | %s | %s | %s | %s | %s |\n", p, v["planted"], v["detected"],
          v["true_typed"], v["true_found"], v["correct_links"], v["false_mismatches"] }'
}

parentage_part() {
  echo
  echo '| preset | testable wrong sires | found as mismatches | true sire genotyped | true sire among the candidates | correct links tested | false mismatches |'
  echo '|---|---|---|---|---|---|---|'
  parentage_row small --sex-chromosome
  parentage_row medium --sex-chromosome
  parentage_row large
}

njob_part() {
  echo
  python3 "$bench/jobs_bench.py" --preset medium --njob 1 4 8 --folder "$out/njob" \
    --binary "$build/tolvane" --sim "$build/tolvane_sim"
}

beagle_part() {
  if ! command -v beagle >/dev/null; then
    echo
    echo "beagle: skipped, not installed (Debian package beagle)"
    return
  fi
  local preset
  for preset in small medium; do
    echo
    echo "beagle, $preset:"
    python3 "$bench/compare_beagle.py" --preset "$preset" --threads 8 --work "$out/beagle_$preset"
  done
}

echo "date $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD)," \
  "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start=$SECONDS
for part in $parts; do
  case $part in
    runs | memory | parentage | njob | beagle) "${part}_part" ;;
    *) echo "unknown part: $part (runs, memory, parentage, njob, beagle)" >&2 && exit 2 ;;
  esac
done
echo
echo "took $((SECONDS - start)) s; load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
