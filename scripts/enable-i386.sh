#!/usr/bin/env bash
# Makes 32-bit x86 Linux programs (wine's 32-bit loader) runnable.
# Some kernels refuse i386 ELF files ("Exec format error") although the
# packages are installed; there qemu-i386 is registered through binfmt_misc
# as their interpreter. Idempotent; needs root when it has to register.
set -euo pipefail

if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  exit 0
fi
if [ ! -x /usr/bin/qemu-i386 ]; then
  echo "enable-i386: i386 programs cannot run and qemu-user is missing" >&2
  exit 1
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  echo "enable-i386: registering qemu-i386 for 32-bit x86 programs" >&2
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    | "${sudo_cmd[@]}" tee /proc/sys/fs/binfmt_misc/register >/dev/null
fi
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "enable-i386: 32-bit x86 programs still cannot run" >&2
  exit 1
fi
