#!/usr/bin/env bash
# The plug-in binaries export exactly VSTPluginMain and main; the Windows DLLs
# are of the right architecture and import only system DLLs.
# Usage: vst-binaries.sh PRESET BUILD_DIR (presets linux, win64, win32).
set -uo pipefail
preset=$1 build=$2
fail() { echo "vst-binaries: $*" >&2; exit 1; }

case "$preset" in
  linux)
    so="$build/Tarvisen.so"
    [ -f "$so" ] || fail "$so was not built"
    exports=$(objdump -T "$so" | awk '$2 == "g" && $4 != "*UND*" {print $NF}' | sort | tr '\n' ' ')
    [ "$exports" = "VSTPluginMain main " ] || fail "$so exports '$exports', not exactly VSTPluginMain and main"
    file -b "$so" | grep -q 'ELF 64-bit LSB shared object, x86-64' || fail "$so is not an x86-64 shared object"
    # Loading runs nothing of ours: no static constructors from our code.
    ctors=$(nm "$so" | grep '_GLOBAL__sub_I' | grep -iE 'vexil|tarvisen|quenby|brevallo')
    [ -z "$ctors" ] || fail "$so runs code of ours when loaded: $ctors"
    echo "vst-binaries: $so exports VSTPluginMain and main only"
    ;;
  win64|win32)
    dll="$build/Tarvisen.dll"
    [ -f "$dll" ] || fail "$dll was not built"
    format=pei-x86-64
    [ "$preset" = win32 ] && format=pei-i386
    info=$(objdump -p "$dll")
    objdump -f "$dll" | grep -q "file format $format" || fail "$dll is not $format"
    exports=$(echo "$info" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && !/^\t\[/ {t=0}' | sort | tr '\n' ' ')
    [ "$exports" = "VSTPluginMain main " ] || fail "$dll exports '$exports', not exactly VSTPluginMain and main"
    # Both names lead to the same routine.
    rvas=$(echo "$info" | awk '/Export Address Table -- Ordinal Base/ {t=1; next} t && /^\t\[/ {print $(NF-2)} t && !/^\t\[/ {t=0}' | sort -u | wc -l)
    [ "$rvas" = 1 ] || fail "$dll: VSTPluginMain and main are different routines"
    imports=$(echo "$info" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
    for dep in $imports; do
      case "$dep" in
        KERNEL32.DLL|USER32.DLL|GDI32.DLL|SHELL32.DLL|MSVCRT.DLL) ;;
        *) fail "$dll imports $dep, which is not a system DLL" ;;
      esac
    done
    nm=x86_64-w64-mingw32-nm
    [ "$preset" = win32 ] && nm=i686-w64-mingw32-nm
    ctors=$($nm "$dll" | grep '_GLOBAL__sub_I' | grep -iE 'vexil|tarvisen|quenby|brevallo')
    [ -z "$ctors" ] || fail "$dll runs code of ours when loaded: $ctors"
    echo "vst-binaries: $dll ($format) exports VSTPluginMain and main only; imports $(echo $imports)"
    ;;
  *) echo "vst-binaries: nothing to check for $preset" ;;
esac
