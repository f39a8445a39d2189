# Set-up shared by the shell benchmarks; sourced, not run.
# root: the source tree; build: the release build folder (BUILD_DIR, default
# build/release).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}

# bench_build: makes the release build (the programs only, no tests).
bench_build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j3 >/dev/null
}

# bench_work FOLDER PREFIX: sets work to FOLDER, or to a new temporary folder
# named after PREFIX when FOLDER is empty. Only a folder made here is removed
# at exit (unless KEEP=1): a folder the user names is never deleted. Then
# makes the release build.
bench_work() {
  if [ -n "$1" ]; then
    work=$1
    mkdir -p "$work"
  else
    work=$(mktemp -d "/tmp/${2}_XXXXXX")
    trap '[ "${KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
  fi
  bench_build
}
