#!/usr/bin/env bash
# The Linux plug-in in three hosts we did not write: Ardour 7's VST scanner,
# MusE's plug-in scanner and Qtractor's plug-in scanner. Each must find the
# plug-in and report its name, vendor, unique ID, channels and parameters
# (as far as the host reports them).
# Usage: vst-real-hosts.sh PRESET BUILD_DIR (linux only).
set -uo pipefail
preset=$1 build=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/vst-expected.sh"

[ "$preset" = linux ] || { echo "vst-real-hosts: nothing to check for $preset"; exit 0; }
[ -f "$build/Tarvisen.so" ] || { echo "vst-real-hosts: $build/Tarvisen.so was not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "vst-real-hosts: FAIL: $*" >&2; failures=$((failures + 1)); }

# A copy in a folder of its own; Ardour ignores a file written less than a
# second ago, so it is dated back.
plugin="$work/Tarvisen.so"
cp "$build/Tarvisen.so" "$plugin"
touch -d '-1 minute' "$plugin"

# has FILE PATTERN WHAT: grep -E PATTERN in FILE, else a failure about WHAT.
has() { grep -qE -- "$2" "$1" || fail "$3 (in $(basename "$1"))"; }

# --- Ardour 7 -------------------------------------------------------------------
# The scanner writes its findings to a cache file under XDG_CACHE_HOME.
XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 \
  /usr/lib/ardour7/ardour-vst-scanner -f "$plugin" >"$work/ardour.log" 2>&1 || fail "ardour-vst-scanner failed"
cache=$(sed -n 's/.*Saved VST2 plugin cache to \(.*\.v2i\).*/\1/p' "$work/ardour.log")
if [ -n "$cache" ] && [ -f "$cache" ]; then
  cp "$cache" "$work/ardour.v2i"
  a="$work/ardour.v2i"
  has "$a" "<VST2Info id=\"$PLUGIN_ID\"" "Ardour: unique ID is not $PLUGIN_ID ('$PLUGIN_ID_CHARS')"
  has "$a" " name=\"$PLUGIN_NAME\"" "Ardour: name is not $PLUGIN_NAME"
  has "$a" " creator=\"$PLUGIN_VENDOR\"" "Ardour: vendor is not $PLUGIN_VENDOR"
  has "$a" " n_inputs=\"$PLUGIN_INPUTS\" n_outputs=\"$PLUGIN_OUTPUTS\"" "Ardour: channels are not $PLUGIN_INPUTS in, $PLUGIN_OUTPUTS out"
  has "$a" ' category="Effect"' "Ardour: not an effect"
  has "$a" ' is_instrument="0" can_process_replace="1"' "Ardour: not a replacing effect"
  echo "  Ardour 7: $(grep -o '<VST2Info[^>]*' "$a" | sed 's/<VST2Info //')"
else
  fail "Ardour wrote no cache file: $(cat "$work/ardour.log")"
fi

# --- MusE -----------------------------------------------------------------------
: >"$work/muse.xml"
timeout 120 muse_plugin_scan -t 16 -f "$plugin" -o "$work/muse.xml" -p >"$work/muse.log" 2>&1 || fail "muse_plugin_scan failed"
m="$work/muse.xml"
has "$m" "<plugin file=\"$plugin\" label=\"$PLUGIN_NAME\">" "MusE: plug-in not found"
has "$m" "<uniqueID>$PLUGIN_ID</uniqueID>" "MusE: unique ID is not $PLUGIN_ID"
has "$m" "<name>$PLUGIN_NAME</name>" "MusE: name is not $PLUGIN_NAME"
has "$m" "<maker>$PLUGIN_VENDOR</maker>" "MusE: vendor is not $PLUGIN_VENDOR"
has "$m" "<inports>$PLUGIN_INPUTS</inports>" "MusE: inputs are not $PLUGIN_INPUTS"
has "$m" "<outports>$PLUGIN_OUTPUTS</outports>" "MusE: outputs are not $PLUGIN_OUTPUTS"
has "$m" "<ctlInports>$PLUGIN_PARAMS</ctlInports>" "MusE: parameters are not $PLUGIN_PARAMS"
echo "  MusE: $(grep -oE '<(name|maker|uniqueID|inports|outports|ctlInports)>[^<]*' "$m" | tr '\n' ' ')"

# --- Qtractor -------------------------------------------------------------------
# One line: type|name|audio in:out|midi in:out|controls in:out|flags|file|index|id
echo "VST2:$plugin" | timeout 120 /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan >"$work/qtractor.txt" 2>"$work/qtractor.log" \
  || fail "qtractor_plugin_scan failed"
q=$(grep -m1 "^VST|" "$work/qtractor.txt")
IFS='|' read -r type name audio midi controls flags file index id <<<"$q"
[ "$name" = "$PLUGIN_NAME" ] || fail "Qtractor: name is '$name', not $PLUGIN_NAME"
[ "$audio" = "$PLUGIN_INPUTS:$PLUGIN_OUTPUTS" ] || fail "Qtractor: channels are '$audio'"
[ "$midi" = "0:0" ] || fail "Qtractor: MIDI ports are '$midi'"
[ "$controls" = "$PLUGIN_PARAMS:0" ] || fail "Qtractor: controls are '$controls'"
[ "$file" = "$plugin" ] || fail "Qtractor: file is '$file'"
[ "$((id))" = "$PLUGIN_ID" ] || fail "Qtractor: unique ID is '$id'"
echo "  Qtractor: $q"

if [ $failures -ne 0 ]; then
  echo "vst-real-hosts: $failures failures" >&2
  exit 1
fi
echo "vst-real-hosts: Ardour 7, MusE and Qtractor found '$PLUGIN_NAME' by '$PLUGIN_VENDOR' ('$PLUGIN_ID_CHARS', $PLUGIN_INPUTS in, $PLUGIN_OUTPUTS out, $PLUGIN_PARAMS parameters)"
