#!/usr/bin/env bash
# Runs one Windows program under wine; CMake uses it as the cross-compiling
# emulator, so `ctest` runs the Windows tests through it.
#
# - The prefix (see wine-env.sh) is created on first use.
# - The loader is chosen from the program's PE header: wine64 for x86-64,
#   the 32-bit loader for x86.
# - Every run is bounded by a timeout (WINE_RUN_TIMEOUT, seconds).
# - A 32-bit program that cannot start may print nothing and exit 0, so the
#   exit code alone proves nothing: a GoogleTest program (test_*) must print
#   a passing summary, and any other program must print something.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
"$here/wine-prefix.sh" || exit 1

exe=$1
# PE machine field: 0x8664 x86-64, 0x014c i386.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$exe" | tr -d ' ')
case "$machine" in
  8664) loader=$WINE64_LOADER ;;
  014c) loader=$WINE32_LOADER ;;
  *) echo "wine-run: $exe is not an x86 or x86-64 Windows program (machine $machine)" >&2; exit 2 ;;
esac

timeout_s=${WINE_RUN_TIMEOUT:-1200}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout --kill-after=10 "$timeout_s" "$loader" "$@" </dev/null 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
if [ $rc -eq 124 ]; then
  echo "wine-run: $exe timed out after ${timeout_s}s" >&2
  exit 124
fi
if [ $rc -ne 0 ]; then
  exit $rc
fi
case "$(basename "$exe")" in
  test_*)
    if ! grep -q '^\[  PASSED  \]' "$out" || grep -q '^\[  FAILED  \]' "$out"; then
      echo "wine-run: $exe printed no passing GoogleTest summary" >&2
      exit 1
    fi
    ;;
  *)
    if [ ! -s "$out" ]; then
      echo "wine-run: $exe printed nothing" >&2
      exit 1
    fi
    ;;
esac
exit 0
