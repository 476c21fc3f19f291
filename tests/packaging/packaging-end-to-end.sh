#!/usr/bin/env bash
# The installer packages under Wine, in a fresh prefix of this test's own: the plug-in package
# writes the keys regsvr32 writes, key by key; installing twice changes nothing; uninstalling
# removes exactly what it wrote; with the sample engine package the player simulator plays the
# plug-in with pictures; a newer package replaces an older one, an older one is refused; and
# uninstalling after the module was deleted by hand is clean.
#
# usage: packaging-end-to-end.sh BIN MODULE PLUGIN_MSI ENGINE_MSI NEXT_MSI NEXT_MODULE PREFIX SCRATCH
set -uo pipefail

if (($# != 8)); then
  echo "usage: packaging-end-to-end.sh BIN MODULE PLUGIN_MSI ENGINE_MSI NEXT_MSI NEXT_MODULE PREFIX SCRATCH" >&2
  exit 2
fi
bin=$1 module=$2 plugin_msi=$3 engine_msi=$4 next_msi=$5 next_module=$6 prefix=$7 scratch=$8
wine_setup=$(dirname "$0")/../../cmake/BCWine.cmake
eval "$(cmake -P "$wine_setup" -- env "$prefix")"
export LC_ALL=C

# Package names carry the version: Lumatide-Plugin-<version>-x64.msi.
version=$(basename "$plugin_msi" | sed -E 's/^Lumatide-Plugin-(.*)-x64\.msi$/\1/')
next_version=$(basename "$next_msi" | sed -E 's/^Lumatide-Plugin-(.*)-x64\.msi$/\1/')
product_name="Lumatide for Windows Media Player"
maker="$prefix/drive_c/Program Files/Brightcurrent"
installed_module="$maker/Lumatide/BC_WMP.x64.dll"
installed_module_windows='C:\Program Files\Brightcurrent\Lumatide\BC_WMP.x64.dll'

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Wine shows the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# run NAME EXPECTED_EXIT COMMAND...: the output and the exit code are kept in $output and $status.
output=
status=
run() {
  local name=$1 expected=$2
  shift 2
  output=$("$@" 2>&1)
  status=$?
  echo "=== $name: exit $status"
  [[ -z $output ]] || echo "$output"
  [[ $status == "$expected" ]] || fail "$name: exit $status, expected $expected"
}

# msiexec's result is a Windows code; Wine hands on its low byte: 1603 (installation failed) is 67.
# Each step keeps its verbose log, scratch/<step>.log; an unexpected result shows why from it.
msi() {
  local log="$scratch/${1// /-}.log"
  run "$1" "$2" wine msiexec "${@:3}" /qn /l*v "$(windows_path "$log")"
  [[ $status == "$2" ]] || grep -aiE 'return value 3|error|note:' "$log" | tail -n 20
}

# The machine hive as sorted lines "[key]" and "[key]<TAB>value", without the installer's own
# records of what it installed (checked apart) and the hardware keys Wine rewrites on each start.
snapshot() {
  wineserver -w
  awk '
    /^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key); print key; next }
    /^[#;]/ || /^$/ || key == "" { next }
    {
      line = $0
      while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); sub(/^ +/, "", more); line = line more }
      print key "\t" line
    }' "$prefix/system.reg" |
    grep -Ev '^\[(System\\\\|Software\\\\Classes\\\\Installer[]\\]|Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\(Installer|Uninstall)[]\\]|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards[]\\])' |
    sort >"$scratch/$1.reg"
}

# What changed from one snapshot to another: "- line" gone, "+ line" new.
changes() {
  comm -23 "$scratch/$1.reg" "$scratch/$2.reg" | sed 's/^/- /'
  comm -13 "$scratch/$1.reg" "$scratch/$2.reg" | sed 's/^/+ /'
}

# expect_same WHAT EXPECTED ACTUAL: two listings, shown line by line where they differ
# ("- line" and "+ line" from changes are the lines gone and new).
expect_same() {
  local difference
  difference=$(diff <(printf '%s\n' "$2") <(printf '%s\n' "$3"))
  [[ -z $difference ]] || fail "$1 differ (< expected, > actual):"$'\n'"$difference"
}

# How many products "Programs and Features" lists under the plug-in's name.
installed_plugins() {
  wineserver -w
  awk -v entry="\"DisplayName\"=\"$product_name\"" '
    /^\[/ { listed = index($0, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\") == 1 }
    listed && $0 == entry { count++ }
    END { print count + 0 }' "$prefix/system.reg"
}

expect_file() { cmp -s "$1" "$2" || fail "$3: $2 is not $1"; }
expect_no_file() { [[ ! -e $1 ]] || fail "$2: $1 is still there"; }

echo "=== fresh prefix $prefix"
rm -rf "$scratch"
mkdir -p "$scratch"
cmake -P "$wine_setup" -- prefix "$prefix" FRESH DESKTOP || exit 1
# What any Windows machine with the player has and a bare prefix lacks: the player's own
# visualizations under its Effects key, and 32-bit interfaces. Wine's installer deletes every key
# its uninstall leaves empty, parents included; on Windows these two keys are never empty.
cat >"$scratch/machine.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\MediaPlayer\Objects\Effects\Bars\Properties]
"classid"="{00000000-0000-0000-0000-000000000001}"
"name"="Bars"

[HKEY_LOCAL_MACHINE\Software\Classes\Wow6432Node\Interface\{00020400-0000-0000-C000-000000000046}]
@="IDispatch"
EOF
run "machine state" 0 wine regedit /S "$(windows_path "$scratch/machine.reg")"
snapshot clean

# Install: the same keys and values as regsvr32 of the same file in the same place, written by
# the package's registry table alone.
msiinfo tables "$plugin_msi" | tr -d '\r' | grep -qx SelfReg && fail "the plug-in package registers itself"
[[ -z $(msiinfo export "$plugin_msi" CustomAction | tail -n +4) ]] || fail "the plug-in package has custom actions"
msi "install the plug-in" 0 /i "$(windows_path "$plugin_msi")"
snapshot installed
expect_file "$module" "$installed_module" "install"
msi "install the plug-in again" 0 /i "$(windows_path "$plugin_msi")"
snapshot installed_twice
expect_same "registry after a second install" "$(changes clean installed)" "$(changes clean installed_twice)"
[[ $(installed_plugins) == 1 ]] || fail "after a second install: $(installed_plugins) installed products, expected 1"

msi "uninstall the plug-in" 0 /x "$(windows_path "$plugin_msi")"
snapshot uninstalled
expect_same "registry after uninstall" "" "$(changes clean uninstalled)"
expect_no_file "$maker" "uninstall"
[[ $(installed_plugins) == 0 ]] || fail "after uninstall: the plug-in is still listed"

mkdir -p "$maker/Lumatide"
cp "$module" "$installed_module"
run "regsvr32" 0 wine regsvr32 /s "$installed_module_windows"
snapshot regsvr32
expect_same "the package's registration and regsvr32's" "$(changes uninstalled regsvr32)" "$(changes clean installed)"
[[ $(changes clean installed | grep -c '^+ ') -ge 20 ]] || fail "the package wrote almost nothing"
run "regsvr32 /u" 0 wine regsvr32 /s /u "$installed_module_windows"
rm -rf "$maker"

# With the sample engine package as the product, the player plays the plug-in with pictures.
msi "install the plug-in" 0 /i "$(windows_path "$plugin_msi")"
msi "install the sample engine" 0 /i "$(windows_path "$engine_msi")"
[[ -f "$maker/Lumatide/Resources/engine.txt" && -f "$maker/Lumatide/LumatideEngine.x64.dll" ]] ||
  fail "the sample engine package did not install the product folder"
wineserver -w
run "installed visualizations" 0 wine "$bin/player-sim.exe" --list
[[ $output == *Lumatide* ]] || fail "the player does not list Lumatide"
run "play" 0 wine "$bin/player-sim.exe" --effect Lumatide --seconds 3 --quiet --screenshot-every 1 \
  --out "$(windows_path "$scratch/shots")"
pictures=$(find "$scratch/shots" -name '*.png' 2>/dev/null | wc -l)
((pictures >= 2)) || fail "play: $pictures pictures, expected at least 2"

# Upgrade: one registration, of the newer version, and the newer file in its place.
msi "upgrade" 0 /i "$(windows_path "$next_msi")"
snapshot upgraded
expect_same "registry after upgrade" "$(changes clean installed | sed "s/@=\"$version\"\$/@=\"$next_version\"/")" \
  "$(changes clean upgraded)"
expect_file "$next_module" "$installed_module" "upgrade"
[[ $(installed_plugins) == 1 ]] || fail "after upgrade: $(installed_plugins) installed products, expected 1"

# An older package over a newer one: refused by the package's downgrade condition.
msi "downgrade" 67 /i "$(windows_path "$plugin_msi")"
grep -aq '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$scratch/downgrade.log" ||
  fail "downgrade: the newer product was not detected"
condition=$(msiinfo export "$plugin_msi" LaunchCondition | tail -n +4 | tr -d '\r')
expect_same "downgrade condition" $'NOT WIX_DOWNGRADE_DETECTED\tA newer version of [ProductName] is already installed.' \
  "$condition"
snapshot after_downgrade
expect_same "registry after a refused downgrade" "" "$(changes upgraded after_downgrade)"
expect_file "$next_module" "$installed_module" "refused downgrade"

# The module deleted by hand: uninstall still removes every key, and leaves the product's files.
rm "$installed_module"
msi "uninstall after the module was deleted" 0 /x "$(windows_path "$next_msi")"
snapshot uninstalled_without_module
expect_same "registry after uninstall without the module" "" "$(changes clean uninstalled_without_module)"
[[ -f "$maker/Lumatide/Resources/engine.txt" ]] || fail "uninstalling the plug-in removed the product's files"
msi "uninstall the sample engine" 0 /x "$(windows_path "$engine_msi")"
expect_no_file "$maker" "sample engine uninstall"

wineserver -w
if ((failures)); then
  echo "packaging end to end: $failures failure(s); the prefix is kept for a look"
  exit 1
fi
# Made anew on every run: only a failed one is worth its space.
rm -rf "$prefix"
echo "packaging end to end: all checks passed"
