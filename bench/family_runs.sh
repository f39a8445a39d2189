#!/usr/bin/env bash
# Family-only runs (turnoff_pop) of the simulator's presets: checks that the
# outputs agree with each other and scores the imputation against the truth.
#
# For each preset: the run twice (outputs must be byte-identical), then
#   - the report's "Genotyping errors" counts equal the sums of the per-SNP
#     column of stat_snp.txt;
#   - every per-SNP count of stat_snp_imp.txt is 0 (nothing left in conflict);
#   - "Missing remaining" equals the share of missing digits of
#     genotypes_imp.txt (over the genotyped and added animals written);
#   - org_vs_imp.txt: calls changed to another genotype are at most the calls
#     the checks set missing;
# then tolvane_score's figures per group and the share of missing calls the
# family steps filled ("Infered" / "Missing" of the report).
#
# Usage: bench/family_runs.sh [preset ...]   (default: small medium)
#   BUILD_DIR  release build folder (default build/release; built if needed)
#   WORK       work folder (default: a new temporary folder, removed at the end
#              unless KEEP=1; a folder you name is always kept)
set -euo pipefail

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(small medium)
source "$(dirname "$0")/bench_common.sh"
bench_work "${WORK:-}" tolvane_family

fail=0
check() { # message, test command...
  local message=$1
  shift
  if "$@"; then echo "  ok    $message"; else echo "  FAIL  $message"; fail=1; fi
}

for preset in "${presets[@]}"; do
  data="$work/$preset"
  "$build/tolvane_sim" --preset "$preset" --seed 1 --out "$data" >/dev/null
  # Added animals are written whatever their missing rate, so that they are
  # scored; a third run without them checks "Missing remaining".
  sed -i 's|^add_ungen;|add_ungen /output_min_call_rate = 0;|' "$data/run.ctr"
  printf 'turnoff_pop;\nimp_vs_org;\n' >>"$data/run.ctr"
  sed 's/"run_output"/"run_again"/' "$data/run.ctr" >"$data/again.ctr"
  sed -e 's/"run_output"/"run_plain"/' -e '/^add_ungen/d' "$data/run.ctr" >"$data/plain.ctr"
  for ctr in run again plain; do
    (cd "$data" && "$build/tolvane" $ctr.ctr -o >$ctr.out 2>$ctr.err)
  done
  out="$data/run_output"
  echo "== $preset"

  same=true
  for f in genotypes_imp.txt stat_snp.txt stat_snp_imp.txt stat_anim.txt stat_anim_imp.txt org_vs_imp.txt; do
    cmp -s "$out/$f" "$data/run_again/$f" || same=false
  done
  check "two runs give byte-identical outputs" $same

  report="$out/report.txt"
  read -r snps errs miss < <(awk '
    /^No. SNP with error/ {s = $6}
    /^Mendelian errors/ {gsub(/[()]/, "", $5); e = $5}
    /^Genotypes updated to missing/ {gsub(/[()]/, "", $7); m = $7}
    END {print s, e, m}' "$report")
  read -r col_snps col_errs < <(awk 'NR > 2 {n += $NF > 0; e += $NF} END {print n, e}' "$out/stat_snp.txt")
  check "report's errors ($snps SNPs, $errs) = stat_snp.txt column ($col_snps, $col_errs)" \
    test "$snps $errs" = "$col_snps $col_errs"
  after=$(awk 'NR > 2 {e += $NF} END {print e + 0}' "$out/stat_snp_imp.txt")
  check "stat_snp_imp.txt column sums to 0 ($after)" test "$after" = 0

  remaining=$(awk '/^Missing remaining/ {sub(/%/, "", $4); print $4}' "$data/run_plain/report.txt")
  counted=$(awk 'NR > 1 {n += length($3); m += gsub(/[5-9]/, "", $3)} END {printf "%.4f", 100 * m / n}' \
    "$data/run_plain/genotypes_imp.txt")
  check "\"Missing remaining\" $remaining% = missing digits of genotypes_imp.txt $counted%" \
    test "$remaining" = "$counted"
  changed=$(awk 'NR > 4 {c += $7} END {print c + 0}' "$out/org_vs_imp.txt")
  check "calls changed to another genotype ($changed) <= calls set missing ($miss)" \
    test "$changed" -le "$miss"

  missing=$(awk '/^Missing  / {sub(/%/, "", $3); print $3}' "$report")
  inferred=$(awk '/^Infered/ {sub(/%/, "", $3); print $3}' "$report")
  awk -v m="$missing" -v i="$inferred" 'BEGIN {printf "  missing after the first check %.4f%%, filled by the family steps %.4f%% (%.1f%% of the missing)\n", m, i, 100 * i / m}'
  "$build/tolvane_score" "$out" "$data" | tail -n +1 | sed 's/^/  /'
done
exit $fail
