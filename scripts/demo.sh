#!/usr/bin/env bash
# The main job: builds the plug-in for Linux and both Windows targets and
# says what it built.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
for p in linux win64 win32; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$(nproc)"
done
echo
echo "Built:"
find build/linux build/win64 build/win32 -maxdepth 1 -type f \( -name '*.so' -o -name '*.dll' -o -name '*.a' \) -printf '  %p (%s bytes)\n' | sort
