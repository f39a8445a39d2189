#!/usr/bin/env bash
# Style gate run by `make test`: one formatting for the whole tree, and includes
# that only point down the layering (control helpers < data < impute, parentage).
set -uo pipefail
cd "$(dirname "$0")/../.."

status=0
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "style: $fmt not found (Debian package clang-format)" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h' 2>/dev/null ||
                        find control data impute parentage tests tools bench -name '*.cpp' -o -name '*.h')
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
shopt -s nullglob
forbid 'impute|parentage' 'data/ must not include impute/ or parentage/' data/*.cpp data/*.h
# data/ includes the run options' header, so it may not reach into them either.
forbid 'impute|parentage' 'control/Tolvane.h (included by data/) must not include impute/ or parentage/' \
  control/Tolvane.h
forbid 'data|impute|parentage' 'control helpers must not include a subsystem folder' \
  control/func_*.cpp control/func_*.h
forbid 'parentage' 'impute/ must not include parentage/' impute/*.cpp impute/*.h
forbid 'impute' 'parentage/ must not include impute/' parentage/*.cpp parentage/*.h
exit $status
