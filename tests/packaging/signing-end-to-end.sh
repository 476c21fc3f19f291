#!/usr/bin/env bash
# Signing with a throwaway CA made here (no network): each package's recipe, given the signing
# script, signs its modules before packing and then the package; every package and every module in
# them (both processors') verifies against the CA; a copy with one byte changed does not; removing
# a module's signature gives back the unsigned build byte for byte; the signed x64 packages install
# under Wine, the signed module registers with regsvr32 and draws, and both packages uninstall. A certificate that cannot sign (wrong password,
# no code-signing use, expired, missing file) stops scripts/package.sh with a clear error before
# it writes a package, and a signing failure inside a package's build leaves no package.
#
# usage: signing-end-to-end.sh ROOT BIN BIN32 PREFIX SCRATCH RECIPE...
#   BIN, BIN32  the x64 and x86 trees' programs and modules (the unsigned builds)
#   RECIPE      the packages' recipes, the x64 plug-in's and the x64 sample engine's first
set -uo pipefail

if (($# < 7)); then
  echo "usage: signing-end-to-end.sh ROOT BIN BIN32 PREFIX SCRATCH PLUGIN_RECIPE ENGINE_RECIPE [RECIPE...]" >&2
  exit 2
fi
root=$1 bin=$2 bin32=$3 prefix=$4 scratch=$5
recipes=("${@:6}")
plugin_recipe=${recipes[0]}
eval "$(cmake -P "$root/cmake/BCWine.cmake" -- env "$prefix")"
export LC_ALL=C
maker="$prefix/drive_c/Program Files/Brightcurrent"
installed_module="$maker/Lumatide/BC_WMP.x64.dll"
installed_module_windows='C:\Program Files\Brightcurrent\Lumatide\BC_WMP.x64.dll'
sign=$root/scripts/sign.sh

source "$(dirname "$0")/test-steps.sh"
check_step() { [[ $output != *"$password"* ]] || fail "$1: the password shows in the output"; }

flip_byte() { python3 -c 'import sys
path, offset = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
data[offset] ^= 1
open(path, "wb").write(data)' "$1" "$2"; }

verify() { osslsigncode verify -CAfile "$pki/ca.pem" -in "$1"; }

rm -rf "$scratch"
pki=$scratch/pki
mkdir -p "$pki"

echo "=== certificates"
# Characters a shell or a command line would mangle.
password="pa ss'wo\"rd \$HOME;1"
printf '%s' "$password" >"$pki/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" -days 30 \
  -subj "/CN=Lumatide Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign" 2>/dev/null || fail "making the CA"
# certificate NAME EXTENDED_KEY_USAGE [ISSUED_AT]: NAME.pfx, issued by the CA for 30 days.
certificate() {
  local name=$1 usage=$2 issued=${3:-}
  openssl req -newkey rsa:2048 -nodes -keyout "$pki/$name.key" -out "$pki/$name.csr" \
    -subj "/CN=Lumatide Test $name" 2>/dev/null &&
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
      "extendedKeyUsage=$usage" >"$pki/$name.ext" &&
    ${issued:+faketime "$issued"} openssl x509 -req -in "$pki/$name.csr" -CA "$pki/ca.pem" \
      -CAkey "$pki/ca.key" -CAcreateserial -days 30 -extfile "$pki/$name.ext" -out "$pki/$name.pem" 2>/dev/null &&
    openssl pkcs12 -export -inkey "$pki/$name.key" -in "$pki/$name.pem" -certfile "$pki/ca.pem" \
      -passout "file:$pki/password" -out "$pki/$name.pfx" || fail "making the $name certificate"
}
certificate signer codeSigning
certificate server serverAuth
certificate expired codeSigning "2020-01-01 00:00:00"
export LUMATIDE_SIGN_PASSWORD=$password
unset LUMATIDE_SIGN_TIMESTAMP_URL

# A certificate that cannot sign: package.sh stops before it builds, and writes no package.
bad_certificate() {
  local name=$1 pfx=$2 pattern=$3 out="$scratch/bad/${1// /-}"
  LUMATIDE_SIGN_PFX=$pfx run "package.sh, $name" nonzero \
    "$root/scripts/package.sh" --trees "$scratch/bad/tree-" --out "$out"
  [[ $output == *"$pattern"* ]] || fail "package.sh, $name: no \"$pattern\" in its message"
  [[ ! -e $out && -z $(compgen -G "$scratch/bad/tree-*") ]] || fail "package.sh, $name: wrote something"
}
LUMATIDE_SIGN_PASSWORD=wrong bad_certificate "wrong password" "$pki/signer.pfx" "cannot be opened (wrong password"
bad_certificate "no code-signing use" "$pki/server.pfx" "not for code signing"
bad_certificate "expired certificate" "$pki/expired.pfx" "expired"
bad_certificate "missing certificate file" "$pki/none.pfx" "not found"

# A failure while a package is built: its module cannot be signed, and no package appears.
half=$scratch/bad/half-signed/plugin.msi
LUMATIDE_SIGN_PFX=$pki/signer.pfx LUMATIDE_SIGN_PASSWORD=wrong run "package with a failing signature" nonzero \
  cmake -DOUTPUT="$half" -DSTAGE="$scratch/bad/half-signed/stage" -DSIGN_TOOL="$sign" -P "$plugin_recipe"
[[ ! -e $half ]] || fail "a package was written although its module could not be signed"

# Signed packages from the same recipes the build uses.
export LUMATIDE_SIGN_PFX=$pki/signer.pfx
packages=()
for recipe in "${recipes[@]}"; do
  name=$(basename "$recipe" .pack.cmake)
  run "signed package $name" 0 cmake -DOUTPUT="$scratch/signed/$name.msi" -DSTAGE="$scratch/stage/$name" \
    -DSIGN_TOOL="$sign" -P "$recipe"
  packages+=("$scratch/signed/$name.msi")
  msiextract -C "$scratch/extracted/$name" "$scratch/signed/$name.msi" >/dev/null || fail "msiextract $name"
done
plugin_msi=${packages[0]} engine_msi=${packages[1]}
# Every module and check the packages hold, as packed: the x64 packages hold all six.
signed_modules=()
while IFS= read -r -d '' file; do signed_modules+=("$file"); done < <(find "$scratch/extracted" \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z)
x64_package_modules=$(printf '%s\n' "${signed_modules[@]}" | grep -cE "/($(basename "$plugin_msi" .msi)|$(basename "$engine_msi" .msi))/")
((x64_package_modules == 6)) || fail "the signed x64 packages hold $x64_package_modules modules and checks, expected 6"
signed_module=$(find "$scratch/extracted/$(basename "$plugin_msi" .msi)" -name BC_WMP.x64.dll)

for file in "${signed_modules[@]}" "${packages[@]}"; do
  run "verify $(basename "$file")" 0 verify "$file"
  tampered="$scratch/tampered-$(basename "$file")"
  cp "$file" "$tampered"
  if [[ $file == *.msi ]]; then
    # A byte of the package's own text (its summary and string pool are signed streams).
    offset=$(grep -obUa Brightcurrent "$tampered" | head -n 1 | cut -d: -f1)
  else
    offset=$(($(stat -c %s "$tampered") / 2))
  fi
  flip_byte "$tampered" "$offset"
  run "verify $(basename "$file") with byte $offset changed" nonzero verify "$tampered"
done

# The signature is an addition: without it, the module is the unsigned build.
for signed in "${signed_modules[@]}"; do
  unsigned=$bin/$(basename "$signed")
  [[ $signed == *.x86.dll || $signed == *.x86.exe ]] && unsigned=$bin32/$(basename "$signed")
  stripped="$scratch/stripped-$(basename "$signed")"
  # Each package holds its own copy of an x86 module: one name, checked more than once.
  rm -f "$stripped"
  run "remove the signature of $(basename "$signed")" 0 osslsigncode remove-signature -in "$signed" -out "$stripped"
  cmp "$stripped" "$unsigned" || fail "$(basename "$signed") without its signature is not the unsigned build"
done

echo "=== fresh prefix $prefix"
cmake -P "$root/cmake/BCWine.cmake" -- prefix "$prefix" FRESH DESKTOP || exit 1
msi "install the signed plug-in" 0 /i "$(windows_path "$plugin_msi")"
msi "install the signed sample engine" 0 /i "$(windows_path "$engine_msi")"
cmp "$signed_module" "$installed_module" || fail "the installed module is not the signed one"
run "regsvr32 the signed module" 0 wine regsvr32 /s "$installed_module_windows"
wineserver -w
run "installed visualizations" 0 wine "$bin/player-sim.exe" --list
[[ $output == *Lumatide* ]] || fail "the player does not list Lumatide"
run "play" 0 wine "$bin/player-sim.exe" --effect Lumatide --seconds 3 --screenshot-every 1 \
  --out "$(windows_path "$scratch/shots")"
[[ $output =~ "the visualization drew "[1-9] ]] || fail "play: the signed modules drew nothing"
msi "uninstall the signed sample engine" 0 /x "$(windows_path "$engine_msi")"
msi "uninstall the signed plug-in" 0 /x "$(windows_path "$plugin_msi")"
[[ ! -e $maker ]] || fail "uninstall left $maker"

wineserver -w
if ((failures)); then
  echo "signing end to end: $failures failure(s); the prefix is kept for a look"
  exit 1
fi
rm -rf "$prefix"
echo "signing end to end: all checks passed"
