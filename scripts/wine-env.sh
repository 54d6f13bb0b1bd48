# Sourced by the wine scripts: the prefix, quiet wine, no Mono/Gecko prompts.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
# Where 32-bit programs run through qemu-i386, wine's 32-bit side needs the
# guest address space reserved below 3 GiB (the default layout leaves no room
# for its shared user data). Ignored when i386 programs run natively.
export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0xc0000000}
WINE64_LOADER=/usr/lib/wine/wine64
WINE32_LOADER=/usr/lib/wine/wine
