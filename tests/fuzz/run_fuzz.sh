#!/usr/bin/env bash
# Runs every fuzz target (tests/fuzz/fuzz_*.cpp) for a fixed number of
# iterations under AddressSanitizer and UndefinedBehaviorSanitizer, starting
# from a seed corpus taken from tests/data. Needs clang++ with libFuzzer
# (Debian: clang and libclang-rt-14-dev); without it the fuzzing is skipped
# with a message and the script succeeds.
#
#   tests/fuzz/run_fuzz.sh                    # the short run of make test
#   FUZZ_RUNS=5000000 FUZZ_SECONDS=600 tests/fuzz/run_fuzz.sh   # a longer run by hand
#
# FUZZ_RUNS: iterations per target (default 20000); FUZZ_SECONDS: at most this
# many seconds per target (default 5); JOBS: build jobs (default 2).
# Inputs that make a target fail are kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

RUNS=${FUZZ_RUNS:-20000}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-5}
JOBS=${JOBS:-2}
ROUND=20000  # executions per process at most
BUILD=build/fuzz
CXX_FUZZ=${CXX_FUZZ:-clang++}

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
  > "$probe_dir/probe.cpp"
if ! command -v "$CXX_FUZZ" > /dev/null 2>&1 ||
   ! "$CXX_FUZZ" -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" \
       -o "$probe_dir/probe" > /dev/null 2>&1; then
  echo "Fuzzing skipped: $CXX_FUZZ with libFuzzer (-fsanitize=fuzzer) is not available."
  exit 0
fi

cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets > /dev/null

# Seeds of each target, from the fixtures of its reader and its own seeds in
# tests/fuzz/seeds/<target>/.
seeds_of() {
  case "$1" in
    fuzz_ctrfile) ls tests/data/lex/*.ctr tests/data/options/*.ctr examples/*.ctr ;;
    fuzz_pedigree) ls tests/data/ped/ped_*.txt tests/data/geno/ped_*.txt ;;
    fuzz_snpinfo) ls tests/data/snpmap/map_*.txt tests/data/ped/snp_*.txt tests/data/options/snp_info.txt ;;
    fuzz_genotype) ls tests/data/geno/geno_*.txt ;;
    fuzz_outside) ls tests/data/outside/results/* ;;
    fuzz_haplib) ls tests/fuzz/seeds/fuzz_haplib/* tests/data/pop/haplib_*.txt ;;
    fuzz_idlist) ls tests/fuzz/seeds/fuzz_idlist/* tests/data/pop/ref_*.txt tests/data/pop/target_*.txt ;;
    fuzz_ptsnplist) ls tests/fuzz/seeds/fuzz_ptsnplist/* ;;
  esac 2> /dev/null || true
}

# The targets write each input to a file: in memory when possible.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
scratch=$(mktemp -d "$scratch_root/tolvane_fuzz_run_XXXXXX")
trap 'rm -rf "$probe_dir" "$scratch"' EXIT

failed=0
for src in tests/fuzz/fuzz_*.cpp; do
  target=$(basename "$src" .cpp)
  corpus="$BUILD/corpus/$target"
  findings="$BUILD/findings/$target"
  mkdir -p "$corpus" "$findings"
  for seed in $(seeds_of "$target"); do cp "$seed" "$corpus/"; done
  log="$BUILD/$target.log"
  # Rounds of fresh processes: a refused input leaves its stream's memory
  # behind (the program would have ended there), so no process runs long.
  done_runs=0
  start=$(date +%s)
  result=ok
  while [ "$done_runs" -lt "$RUNS" ]; do
    left_time=$((SECONDS_PER_TARGET - ($(date +%s) - start)))
    [ "$left_time" -gt 0 ] || break
    round=$((RUNS - done_runs))
    [ "$round" -gt "$ROUND" ] && round=$ROUND
    if ! TMPDIR="$scratch" "$BUILD/$target" -runs="$round" -max_total_time="$left_time" \
         -max_len=4096 -close_fd_mask=3 -detect_leaks=0 -artifact_prefix="$findings/" \
         "$corpus" > "$log" 2>&1; then
      result=failed
      break
    fi
    ran=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
    done_runs=$((done_runs + ${ran:-0}))
    [ "${ran:-0}" -gt 0 ] || break
  done
  if [ "$result" = ok ]; then
    echo "$target: $done_runs executions in $(($(date +%s) - start)) s, no findings"
  else
    echo "$target: FAILED after $done_runs executions, see $log and $findings/"
    tail -n 30 "$log"
    failed=1
  fi
done
exit $failed
