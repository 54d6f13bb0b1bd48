#!/usr/bin/env bash
# Builds every preset and runs every test: natively, under the sanitizers,
# and the Windows builds under wine (x86-64 and x86). Fails when anything
# fails. Set PRESETS="linux win64" to run a subset while developing.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

scripts/install-deps.sh || { echo "test.sh: installing dependencies failed" >&2; exit 1; }

presets=(${PRESETS:-linux linux-asan linux-tsan win64 win32})
jobs=$(nproc)
failed=()
start=$(date +%s)

step() { echo; echo "=== [$(( $(date +%s) - start ))s] $*"; }

for p in "${presets[@]}"; do
  step "configure and build $p"
  if ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
    failed+=("build $p")
  fi
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

for p in "${presets[@]}"; do
  [[ " ${failed[*]} " == *" build $p "* ]] && continue
  case "$p" in
    win*) step "wine prefix"; scripts/wine-prefix.sh || { failed+=("wine prefix"); continue; } ;;
  esac
  step "tests $p"
  if ! ctest --preset "$p" -j "$jobs"; then
    failed+=("tests $p")
  fi
  # Checks that need more than a GoogleTest program live in scripts/checks/.
  for check in scripts/checks/*.sh; do
    [ -e "$check" ] || continue
    step "check $(basename "$check") $p"
    if ! bash "$check" "$p" "$root/build/$p"; then
      failed+=("$(basename "$check") $p")
    fi
  done
done

if [[ " ${presets[*]} " == *" win"* ]]; then
  source scripts/wine-env.sh
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
fi

step "done"
if [ ${#failed[@]} -ne 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all passed"
