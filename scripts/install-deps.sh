#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Idempotent: packages already present are skipped, the i386 architecture is
# added only when missing, and apt runs only when something is missing.
set -euo pipefail

packages=(
  # native build, tests and benchmarks
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  # Windows cross builds and running them
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386
  # reference software for differential tests and checks
  zlib1g-dev libpng-dev libjpeg-turbo-progs libjpeg62-turbo-dev fonts-dejavu-core
  dpf-plugins-vst lsp-plugins-vst ardour muse qtractor
  # misc tools used by scripts
  xxd python3 file
  # regenerating the editor's embedded files (assets/tarvisen/generate.py; the build does not need them)
  python3-pil python3-fonttools
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

# qemu-user from bookworm-backports runs wine's 32-bit side on kernels that
# refuse i386 programs (see enable-i386.sh); bookworm's own qemu 7.2 crashes
# there as soon as several threads run.
backports=/etc/apt/sources.list.d/vexil-bookworm-backports.list
need_update=0
if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "install-deps: adding bookworm-backports"
  echo 'deb http://deb.debian.org/debian bookworm-backports main' | "${sudo_cmd[@]}" tee "$backports" >/dev/null
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then missing+=("$p"); fi
done

qemu_version=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
need_qemu=0
if [ -z "$qemu_version" ] || dpkg --compare-versions "$qemu_version" lt 1:10; then need_qemu=1; fi

if [ ${#missing[@]} -eq 0 ] && [ $need_qemu -eq 0 ]; then
  echo "install-deps: all packages present"
else
  if [ ${#missing[@]} -ne 0 ] || [ $need_update -eq 1 ] || [ $need_qemu -eq 1 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  if [ ${#missing[@]} -ne 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ $need_qemu -eq 1 ]; then
    echo "install-deps: installing qemu-user from bookworm-backports"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports qemu-user
  fi
fi

# wine's 32-bit loader must be able to run (see enable-i386.sh).
"$(dirname "${BASH_SOURCE[0]}")/enable-i386.sh"
