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
  wine wine64 wine32:i386 qemu-user-static
  # reference software for differential tests and checks
  zlib1g-dev libpng-dev libjpeg-turbo-progs fonts-dejavu-core
  dpf-plugins-vst lsp-plugins-vst ardour muse qtractor
  # misc tools used by scripts
  xxd python3 file
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then missing+=("$p"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# wine's 32-bit loader must be able to run (see enable-i386.sh).
"$(dirname "${BASH_SOURCE[0]}")/enable-i386.sh"
