#!/usr/bin/env bash
# This processor runs no 32-bit code: the kernel hands every i386 program to
# qemu-i386 through binfmt_misc. Bookworm's emulator takes a minute to start
# each Wine process, so the binary comes from the next release's qemu-user,
# fetched with an apt configuration of its own that leaves the machine's
# sources, lists and package database as they are.
set -euo pipefail

emulator=/usr/local/bin/qemu-i386
wanted_major=10
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

emulator_is_current() {
  [[ -x $emulator ]] || return 1
  local version
  version=$("$emulator" --version | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [[ -n $version ]] && ((version >= wanted_major))
}

if ! emulator_is_current; then
  echo "setup: fetching qemu-i386 from trixie's qemu-user"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  touch "$work/status"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    >"$work/sources.list"
  apt_private=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Dir::State::Status="$work/status"
    -o Dir::Cache="$work/cache" -o APT::Architecture=amd64 -o APT::Architectures=amd64
    -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update -qq
  (cd "$work" && apt-get "${apt_private[@]}" download -qq qemu-user)
  dpkg-deb -x "$work"/qemu-user_*.deb "$work/unpacked"
  "${sudo_cmd[@]}" install -m 755 "$work/unpacked/usr/bin/qemu-i386" "$emulator"
fi

# The entry lives in the running kernel only: a restarted machine has the
# binary but not the entry, so it is checked on every run.
binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e $binfmt/register ]]; then
  "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
entry=$binfmt/lumatide-i386
if [[ -e $entry ]] && ! grep -qx "interpreter $emulator" "$entry"; then
  echo -1 | "${sudo_cmd[@]}" tee "$entry" >/dev/null
fi
if [[ ! -e $entry ]]; then
  # i386 ELF executables and shared objects; F opens the emulator now, so it
  # serves programs in any mount namespace.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":lumatide-i386:M::$magic:$mask:$emulator:F" | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
fi
