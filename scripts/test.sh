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

# Every fuzz target (fuzz/*_fuzz.cpp) runs briefly from its seeds in
# tests/data/fuzz/<target>/. FUZZ_SECONDS=0 skips this step.
fuzz_seconds=${FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ] && compgen -G "fuzz/*_fuzz.cpp" >/dev/null; then
  step "configure and build linux-fuzz"
  if ! cmake --preset linux-fuzz >/dev/null || ! cmake --build --preset linux-fuzz -j "$jobs"; then
    failed+=("build linux-fuzz")
  else
    for src in fuzz/*_fuzz.cpp; do
      target=$(basename "$src" .cpp)
      step "fuzz $target for ${fuzz_seconds}s"
      corpus=$(mktemp -d)
      artifacts="$root/build/linux-fuzz/artifacts/$target/"
      mkdir -p "$artifacts"
      seeds=()
      [ -d "tests/data/fuzz/$target" ] && seeds=("tests/data/fuzz/$target")
      if ! "build/linux-fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
           -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" 2>&1 | tail -n 12; then
        failed+=("fuzz $target")
      fi
      rm -rf "$corpus"
    done
  fi
fi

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
