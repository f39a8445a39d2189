#!/usr/bin/env bash
# Style gate run by `make test`: one formatting for the whole tree, and includes
# that only point down the layering (support < data < impute, parentage <
# control). The build enforces the same layering (each layer compiles against
# the folders below it only); this check names the offending lines at once.
set -uo pipefail
cd "$(dirname "$0")/../.."

status=0
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "style: $fmt not found (Debian package clang-format)" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h' 2>/dev/null ||
                        find support control data impute parentage tests tools bench cmake -name '*.cpp' -o -name '*.h')
for f in "${sources[@]}"; do
  [ -f "$f" ] || continue
  if ! "$fmt" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "style: $f is not formatted (run: $fmt -i $f)" >&2
    status=1
  fi
done

# Prints the offending include lines of the files matching a glob.
forbid() {
  local pattern=$1 why=$2
  shift 2
  local hits
  hits=$(grep -HnE "^#include \"($pattern)/" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "style: $why" >&2
    echo "$hits" >&2
    status=1
  fi
}
shopt -s nullglob globstar
# Like forbid, but lets through control/Tolvane.h: the options object every
# layer reads, which itself includes only support/.
forbid_control() {
  local why=$1
  shift
  local hits
  hits=$(grep -HnE '^#include "control/' "$@" 2>/dev/null | grep -v '"control/Tolvane.h"')
  if [ -n "$hits" ]; then
    echo "style: $why" >&2
    echo "$hits" >&2
    status=1
  fi
}
forbid 'control|data|impute|parentage' 'support/ must not include a folder above it' \
  support/**/*.cpp support/**/*.h
forbid 'data|impute|parentage' 'control/Tolvane.h (read by every layer) must include only support/' \
  control/Tolvane.h
forbid 'impute|parentage' 'data/ must not include impute/ or parentage/' data/**/*.cpp data/**/*.h
forbid_control 'data/ must not include control/ (but for control/Tolvane.h)' \
  data/**/*.cpp data/**/*.h
forbid 'parentage' 'impute/ must not include parentage/' impute/**/*.cpp impute/**/*.h
forbid 'impute' 'parentage/ must not include impute/' parentage/**/*.cpp parentage/**/*.h
forbid_control 'impute/ and parentage/ must not include control/ (but for control/Tolvane.h)' \
  impute/**/*.cpp impute/**/*.h parentage/**/*.cpp parentage/**/*.h
exit $status
