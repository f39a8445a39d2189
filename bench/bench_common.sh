# Set-up shared by the shell benchmarks; sourced, not run.
# root: the source tree; build: the release build folder (BUILD_DIR, default
# build/release).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}

# bench_work FOLDER PREFIX: sets work to FOLDER, or to a new temporary folder
# named after PREFIX when FOLDER is empty; the folder is removed at exit
# unless KEEP=1. Then makes the release build.
bench_work() {
  work=${1:-$(mktemp -d "/tmp/${2}_XXXXXX")}
  mkdir -p "$work"
  trap '[ "${KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j3 >/dev/null
}
