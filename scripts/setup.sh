#!/usr/bin/env bash
# Installs what building and testing need, and only what is missing: the
# native and both Windows toolchains, Wine for both bitnesses, and the
# emulator that runs 32-bit code on this 64-bit-only processor.
set -euo pipefail

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

packages=(
  cmake g++ make clang libclang-rt-14-dev clang-tidy ccache
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  python3
  wine wine64 wine32:i386 fonts-wine fonts-liberation xvfb xauth
  googletest libbenchmark-dev libinih-dev libstb-dev
  msitools wixl faketime
  osslsigncode openssl
)

# wine32 comes from the i386 half of the archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

"$(dirname "$0")/setup-i386-emulator.sh"
