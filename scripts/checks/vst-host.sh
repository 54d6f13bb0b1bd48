#!/usr/bin/env bash
# The test host (vsthost) on our plug-in and on Debian's third-party plug-ins:
# - our plug-in is described (identity, channels, parameters, programs),
#   rendered in the three process modes (which must agree), and stressed;
# - on Windows (under wine) its renders must equal the Linux build's (every
#   program, and two of them in all three modes): bit for bit, or within
#   1e-4 (the difference is printed);
# - Debian's 3 Band EQ (exports main only) is described and is the identity
#   at its defaults; LSP's limiter (exports VSTPluginMain only) is described
#   and keeps a loud input below 0 dBFS.
# Usage: vst-host.sh PRESET BUILD_DIR (linux, linux-asan, linux-tsan, win64, win32).
set -uo pipefail
preset=$1 build=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/vst-expected.sh"

case "$preset" in
  linux|linux-asan|linux-tsan)
    host=("$build/vsthost"); plugin="$build/Tarvisen.so" ;;
  win64|win32)
    source "$root/scripts/wine-env.sh"
    "$root/scripts/wine-prefix.sh" || exit 1
    host=("$root/scripts/wine-run.sh" "$build/vsthost.exe"); plugin="$build/Tarvisen.dll" ;;
  *) echo "vst-host: nothing to check for $preset"; exit 0 ;;
esac
linuxHost="$root/build/linux/vsthost"
linuxPlugin="$root/build/linux/Tarvisen.so"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "vst-host: FAIL: $*" >&2; failures=$((failures + 1)); }
run() { timeout 1800 "$@"; }

# expect FILE LINE...: every LINE appears in FILE as a whole line.
expect() {
  local file=$1; shift
  for line in "$@"; do
    grep -qxF -- "$line" "$file" || fail "$(head -1 "$file"): no line '$line'"
  done
}

for f in "${host[-1]}" "$plugin"; do
  [ -f "$f" ] || { echo "vst-host: $f was not built" >&2; exit 1; }
done

# --- our plug-in -------------------------------------------------------------
run "${host[@]}" describe "$plugin" >"$work/describe.txt" 2>&1 || fail "describe failed"
expect "$work/describe.txt" \
  "entry point: VSTPluginMain" "name: $PLUGIN_NAME" "vendor: $PLUGIN_VENDOR" \
  "product: $PLUGIN_VENDOR $PLUGIN_NAME" "unique id: '$PLUGIN_ID_CHARS' ($(printf '0x%08X' "$PLUGIN_ID"))" \
  "version: $PLUGIN_VERSION" "vst version: 2400" "category: 1 (effect)" \
  "inputs: $PLUGIN_INPUTS" "outputs: $PLUGIN_OUTPUTS" "parameters: $PLUGIN_PARAMS" "programs: $PLUGIN_PROGRAMS"
grep -q "^flags: $PLUGIN_FLAGS " "$work/describe.txt" || fail "flags are not $PLUGIN_FLAGS: $(grep '^flags' "$work/describe.txt")"
grep -q "longer than the interface allows" "$work/describe.txt" && fail "a text is longer than its buffer"
sed -n '2,4p' "$work/describe.txt" | sed 's/^/  /'

# The input: the synthetic voice, made by the Linux host so that every build
# renders the same samples.
if [ ! -x "$linuxHost" ]; then
  echo "vst-host: $linuxHost is missing; build the linux preset first" >&2
  exit 1
fi
run "$linuxHost" voice --out "$work/voice.wav" --seconds 3 >/dev/null || fail "voice failed"
# Every program of PLUGIN_RENDER_PROGRAMS in the three modes, in blocks of
# 1000 frames (not a multiple of the plug-in's 512-frame sub-blocks).
renders=()
for program in $PLUGIN_RENDER_PROGRAMS; do
  for mode in replacing accumulating double; do
    out="$work/$preset-$program-$mode.wav"
    run "${host[@]}" render "$plugin" --in "$work/voice.wav" --out "$out" --mode "$mode" --block 1000 \
      --program "$program" >"$work/render.txt" 2>&1 || { cat "$work/render.txt"; fail "render ($program, $mode) failed"; }
    renders+=("$program-$mode")
  done
  for mode in accumulating double; do
    "$linuxHost" compare "$work/$preset-$program-replacing.wav" "$work/$preset-$program-$mode.wav" >"$work/cmp.txt" \
      || fail "program $program: $mode output differs from replacing: $(cat "$work/cmp.txt")"
  done
  echo "  program $program: the three process modes agree"
done

case "$preset" in
  win*)
    # The other programs in the replacing mode, so that every program's
    # voices are compared with the Linux build.
    for ((program = 0; program < PLUGIN_PROGRAMS; program++)); do
      [[ " $PLUGIN_RENDER_PROGRAMS " == *" $program "* ]] && continue
      run "${host[@]}" render "$plugin" --in "$work/voice.wav" --out "$work/$preset-$program-replacing.wav" \
        --block 1000 --program "$program" >"$work/render.txt" 2>&1 || { cat "$work/render.txt"; fail "render ($program) failed"; }
      renders+=("$program-replacing")
    done
    for r in "${renders[@]}"; do
      program=${r%%-*} mode=${r#*-}
      run "$linuxHost" render "$linuxPlugin" --in "$work/voice.wav" --out "$work/linux-$r.wav" --mode "$mode" \
        --block 1000 --program "$program" >/dev/null || fail "linux render ($r) failed"
      if "$linuxHost" compare "$work/linux-$r.wav" "$work/$preset-$r.wav" --tolerance 1e-4 >"$work/cmp.txt"; then
        echo "  $preset vs linux, program $program, $mode: $(cat "$work/cmp.txt")"
      else
        fail "$preset output differs from linux (program $program, $mode): $(cat "$work/cmp.txt")"
      fi
    done
    ;;
esac

stressArgs=()
case "$preset" in
  linux-tsan|win32) stressArgs+=(--quick) ;;
esac
run "${host[@]}" stress "$plugin" "${stressArgs[@]}" >"$work/stress.txt" 2>&1
rc=$?
sed 's/^/  /' "$work/stress.txt"
[ $rc -eq 0 ] && grep -q '^stress: passed' "$work/stress.txt" || fail "stress failed (exit $rc)"

# --- Debian's plug-ins (native Linux builds only) ----------------------------
case "$preset" in
  linux|linux-asan)
    # Their leaks are not ours to report.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    eq=/usr/lib/vst/3BandEQ-vst.so
    limiter=/usr/lib/vst/lsp-plugins/limiter-stereo.so
    run "${host[@]}" describe "$eq" >"$work/eq.txt" 2>/dev/null || fail "describe $eq failed"
    expect "$work/eq.txt" "entry point: main" "name: 3 Band EQ" "vendor: DISTRHO" "inputs: 2" "outputs: 2" \
      "parameters: 6"
    grep -q '^  5: Mid-High Freq = ' "$work/eq.txt" || fail "3 Band EQ parameter 5 is not Mid-High Freq"
    run "${host[@]}" render "$eq" --in "$work/voice.wav" --out "$work/eq.wav" --block 333 >/dev/null 2>&1 \
      || fail "render $eq failed"
    "$linuxHost" compare "$work/voice.wav" "$work/eq.wav" --tolerance 1e-6 >"$work/cmp.txt" \
      || fail "3 Band EQ at its defaults is not the identity: $(cat "$work/cmp.txt")"
    echo "  3 Band EQ (main) at its defaults: the identity ($(cat "$work/cmp.txt"))"

    run "${host[@]}" describe "$limiter" >"$work/limiter.txt" 2>/dev/null || fail "describe $limiter failed"
    expect "$work/limiter.txt" "entry point: VSTPluginMain" "name: Limiter Stereo" "vendor: LSP VST" \
      "inputs: 2" "outputs: 2" "parameters: 27" "  1: g_in = 0.00 dB (normalized 0.571582)"
    # Input gain at its maximum: the voice far above 0 dBFS comes out below it.
    run "${host[@]}" render "$limiter" --in "$work/voice.wav" --out "$work/limiter.wav" --param 1=1 \
      >"$work/render.txt" 2>/dev/null || fail "render $limiter failed"
    peak=$(sed -n 's/.*(peak \([0-9.]*\)).*/\1/p' "$work/render.txt")
    awk -v p="$peak" 'BEGIN { exit !(p > 0.5 && p <= 1.0001) }' || fail "limiter output peak $peak is not just below 1"
    echo "  LSP limiter (VSTPluginMain): loud input limited to peak $peak"
    ;;
esac

if [ $failures -ne 0 ]; then
  echo "vst-host: $failures failures on $preset" >&2
  exit 1
fi
echo "vst-host: passed on $preset"
