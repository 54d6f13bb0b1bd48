#!/usr/bin/env bash
# The main job: builds the plug-in (the Linux build and the two Windows DLLs)
# and renders a voice through each of its programs into out/, plus a picture
# of the editor (out/editor.ppm).
#
#   scripts/demo.sh [input.wav]
#
# Without an input, the test host's built-in synthetic voice is used (and
# written to out/voice.wav). The renders are 32-bit float WAV files at the
# input's sample rate, one per program, made by the test host (vsthost) with
# the Linux build of the plug-in.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

input=${1:-}
if [ -n "$input" ] && [ ! -f "$input" ]; then
  echo "demo: $input does not exist" >&2
  exit 2
fi

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target tarvisen_vst vsthost editorshot
for p in win64 win32; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$(nproc)" --target tarvisen_vst
done

host=build/linux/vsthost
plugin=$(pwd)/build/linux/Tarvisen.so
mkdir -p out
if [ -z "$input" ]; then
  input=out/voice.wav
  "$host" voice --out "$input" --seconds 4 >/dev/null
  echo "wrote $input (the built-in synthetic voice)"
fi

"$host" describe "$plugin" >out/plugin.txt
programs=$(sed -n 's/^programs: //p' out/plugin.txt)
echo "rendering $input through $(sed -n 's/^name: //p' out/plugin.txt) ($programs programs):"
for ((i = 0; i < programs; i++)); do
  name=$(sed -n "s/^  $i: //p" out/plugin.txt | head -1)
  slug=$(echo "$name" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-' | sed 's/--*/-/g; s/^-//; s/-$//')
  out=$(printf 'out/%d-%s.wav' "$i" "$slug")
  "$host" render "$plugin" --in "$input" --out "$out" --program "$i" >/dev/null
  echo "  wrote $out (program $i \"$name\")"
done
echo "wrote out/plugin.txt (what the plug-in reports to a host)"
build/linux/editorshot out/editor.ppm --scope --program 5 --ticks 3 >/dev/null
echo "wrote out/editor.ppm (the editor, rendered headless while the voice plays through \"All In\")"
echo
echo "The Windows plug-in: build/win64/Tarvisen.dll (64-bit hosts), build/win32/Tarvisen.dll (32-bit hosts)."
