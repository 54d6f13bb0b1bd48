#!/usr/bin/env bash
# Creates the wine prefix once (under a lock): 64-bit with 32-bit support,
# no Mono or Gecko prompts, null display driver (windows need no X server).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ -f "$WINEPREFIX/.vexil-ready" ]; then
  exit 0
fi
echo "wine-prefix: creating $WINEPREFIX (takes a few minutes where 32-bit code is emulated)" >&2
rm -rf "$WINEPREFIX"
timeout 900 "$WINE64_LOADER" wineboot -i </dev/null >/dev/null 2>&1
timeout 120 "$WINE64_LOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
timeout 120 /usr/lib/wine/wineserver -w
if [ -z "$(ls "$WINEPREFIX/drive_c/windows/syswow64" 2>/dev/null)" ]; then
  echo "wine-prefix: the prefix has no 32-bit side (syswow64 is empty)" >&2
  exit 1
fi
touch "$WINEPREFIX/.vexil-ready"
