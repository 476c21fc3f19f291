#!/usr/bin/env bash
# The installer packages under Wine, in a fresh WoW64 prefix of this test's own. The x64 plug-in
# package writes the keys regsvr32 of each module writes in its own view, key by key; installing
# twice changes nothing; uninstalling removes exactly what it wrote, from both views; with the
# sample engine package each player (64-bit and 32-bit) lists the plug-in and plays it with
# pictures, and each installed check (and its Start-menu entry) says it will draw; a newer package replaces an older one, an older one is refused; uninstalling after the
# module was deleted by hand is clean. The x86 packages, for 32-bit Windows, install and uninstall
# cleanly in the same prefix, whose 32-bit view and Program Files (x86) stand in for 32-bit
# Windows, and the 32-bit player plays from them.
#
# usage: packaging-end-to-end.sh BIN BIN32 PACKAGES VERSION NEXT_MSI NEXT_DIR PREFIX SCRATCH
#   BIN, BIN32   the x64 and x86 trees' programs and modules
#   PACKAGES     the folder of Lumatide-{Plugin,SampleEngine}-VERSION-{x64,x86}.msi
#   NEXT_MSI     the x64 plug-in package of the next version, holding NEXT_DIR's marked modules
set -uo pipefail

if (($# != 8)); then
  echo "usage: packaging-end-to-end.sh BIN BIN32 PACKAGES VERSION NEXT_MSI NEXT_DIR PREFIX SCRATCH" >&2
  exit 2
fi
bin=$1 bin32=$2 packages=$3 version=$4 next_msi=$5 next_dir=$6 prefix=$7 scratch=$8
# The x86 tree builds its player apart from the modules the packages take in.
if [[ ! -f $bin32/player-sim.exe ]]; then
  echo "packaging end to end: no $bin32/player-sim.exe: build the x86 tree's player-sim first" >&2
  exit 1
fi
root=$(dirname "$0")/../..
eval "$(cmake -P "$root/cmake/BCWine.cmake" -- env "$prefix")"
export LC_ALL=C
# The 64-bit loader starts programs of both bitnesses.
wine() { "$BC_WINE" "$@"; }

module=$bin/BC_WMP.x64.dll module32=$bin32/BC_WMP.x86.dll
plugin_msi=$packages/Lumatide-Plugin-$version-x64.msi
plugin_x86_msi=$packages/Lumatide-Plugin-$version-x86.msi
engine_msi=$packages/Lumatide-SampleEngine-$version-x64.msi
engine_x86_msi=$packages/Lumatide-SampleEngine-$version-x86.msi
# Package names carry the version: Lumatide-Plugin-<version>-x64.msi.
next_version=$(basename "$next_msi" | sed -E 's/^Lumatide-Plugin-(.*)-x64\.msi$/\1/')
product_name="Lumatide for Windows Media Player"
maker="$prefix/drive_c/Program Files/Brightcurrent"
maker32="$prefix/drive_c/Program Files (x86)/Brightcurrent"
installed_module="$maker/Lumatide/BC_WMP.x64.dll"
installed_module32="$maker32/Lumatide/BC_WMP.x86.dll"
installed_module_windows='C:\Program Files\Brightcurrent\Lumatide\BC_WMP.x64.dll'
installed_module32_windows='C:\Program Files (x86)\Brightcurrent\Lumatide\BC_WMP.x86.dll'
regsvr32_32='C:\windows\syswow64\regsvr32.exe'
clsid=$(sed -nE 's/^#define BC_WMP_CLSID_TEXT "([0-9A-F-]+)"$/\1/p' "$root/src/plugin/PluginIds.h")
class_key="HKLM\\Software\\Classes\\CLSID\\{$clsid}\\InprocServer32"
effect_key='HKLM\Software\Microsoft\MediaPlayer\Objects\Effects\Lumatide\Properties'

source "$(dirname "$0")/test-steps.sh"

# Debian's wineserver ends with the last program, and the next one starts it and Wine's services
# anew, seconds each time: the server is kept between steps (bc_wine_keep_server, with the services
# detached from the pipes that a step's $(...) waits on). A kept server writes the registry out
# only when it ends, and `wineserver -w` would wait for it a minute: settle_wine ends the prefix's
# programs and server, then keeps a new one.
keep_wine_server() { cmake -P "$root/cmake/BCWine.cmake" -- keep "$prefix"; }
end_wine() {
  wineserver -k 2>/dev/null
  wineserver -w
}
settle_wine() {
  end_wine
  keep_wine_server
}

# The machine hive as sorted lines "[key]" and "[key]<TAB>value", without the installer's own
# records of what it installed, in either view (checked apart), and the hardware keys Wine rewrites
# on each start.
snapshot() {
  settle_wine
  awk '
    /^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key); print key; next }
    /^[#;]/ || /^$/ || key == "" { next }
    {
      line = $0
      while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); sub(/^ +/, "", more); line = line more }
      print key "\t" line
    }' "$prefix/system.reg" |
    grep -Ev '^\[(System\\\\|Software\\\\Classes\\\\Installer[]\\]|Software\\\\(Wow6432Node\\\\)?Microsoft\\\\Windows\\\\CurrentVersion\\\\(Installer|Uninstall)[]\\]|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards[]\\])' |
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
  settle_wine
  awk -v entry="\"DisplayName\"=\"$product_name\"" '
    /^\[/ { listed = index($0, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\") == 1 }
    listed && $0 == entry { count++ }
    END { print count + 0 }' "$prefix/system.reg"
}

expect_file() { cmp -s "$1" "$2" || fail "$3: $2 is not $1"; }
expect_no_file() { [[ ! -e $1 ]] || fail "$2: $1 is still there"; }

# expect_views WHAT MODULE64 MODULE32: each view's class key names its own module (empty: no key),
# and each view's Effects\Lumatide is there exactly when its class key is.
expect_views() {
  local view expected
  for view in 64 32; do
    [[ $view == 64 ]] && expected=$2 || expected=$3
    if [[ -n $expected ]]; then
      run "$1: $view-bit view's class key" 0 wine reg query "$class_key" /ve /reg:$view
      [[ $output == *"$expected"* ]] || fail "$1: the $view-bit view's class key does not name $expected"
      run "$1: $view-bit view's Effects\\Lumatide" 0 wine reg query "$effect_key" /v classid /reg:$view
    else
      run "$1: no class key in the $view-bit view" 1 wine reg query "$class_key" /reg:$view
      run "$1: no Effects\\Lumatide in the $view-bit view" 1 wine reg query "$effect_key" /reg:$view
    fi
  done
}

# The Start-menu entry NAME, wherever this Windows keeps the menu (Wine: the user's own).
start_menu_entry() { find "$prefix/drive_c" -name "$1.lnk" -print -quit 2>/dev/null; }
expect_no_entry() { [[ -z $(start_menu_entry "$1") ]] || fail "$2: the Start-menu entry \"$1\" is still there"; }

# expect_check CHECK BITNESS ENTRY: the installed check says Lumatide will draw in that player, and
# the Start-menu entry of that name is there.
expect_check() {
  [[ -f $1 ]] || fail "the plug-in package did not install $(basename "$1")"
  [[ -n $(start_menu_entry "$3") ]] || fail "no Start-menu entry \"$3\""
  run "check for the $2 player" 0 wine "$(windows_path "$1")"
  [[ $output == *"Verdict: Lumatide will show and draw in the $2 player."* ]] ||
    fail "$(basename "$1") does not say Lumatide will draw in the $2 player"
}

# play NAME PLAYER: the player lists Lumatide and plays it, with pictures.
play() {
  run "$1 player: installed visualizations" 0 wine "$2" --list
  [[ $output == *Lumatide* ]] || fail "the $1 player does not list Lumatide"
  run "$1 player: play" 0 wine "$2" --effect Lumatide --seconds 3 --quiet --screenshot-every 1 \
    --out "$(windows_path "$scratch/shots-$1")"
  local pictures
  pictures=$(find "$scratch/shots-$1" -name '*.png' 2>/dev/null | wc -l)
  ((pictures >= 2)) || fail "$1 player: $pictures pictures, expected at least 2"
}

echo "=== fresh prefix $prefix"
rm -rf "$scratch"
mkdir -p "$scratch"
cmake -P "$root/cmake/BCWine.cmake" -- prefix "$prefix" FRESH DESKTOP || exit 1
keep_wine_server
# What any Windows machine with the player has and a bare prefix lacks: the player's own
# visualizations under its Effects key in both views, and 32-bit interfaces. Wine's installer
# deletes every key its uninstall leaves empty, parents included; on Windows these keys are never
# empty.
cat >"$scratch/machine.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\MediaPlayer\Objects\Effects\Bars\Properties]
"classid"="{00000000-0000-0000-0000-000000000001}"
"name"="Bars"

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\MediaPlayer\Objects\Effects\Bars\Properties]
"classid"="{00000000-0000-0000-0000-000000000001}"
"name"="Bars"

[HKEY_LOCAL_MACHINE\Software\Classes\Wow6432Node\Interface\{00020400-0000-0000-C000-000000000046}]
@="IDispatch"
REG
run "machine state" 0 wine regedit /S "$(windows_path "$scratch/machine.reg")"
snapshot clean

# Install: the same keys and values as regsvr32 of the same files in the same places, written by
# the package's registry table alone.
for package in "$plugin_msi" "$plugin_x86_msi"; do
  msiinfo tables "$package" | tr -d '\r' | grep -qx SelfReg && fail "$(basename "$package") registers itself"
  [[ -z $(msiinfo export "$package" CustomAction | tail -n +4) ]] || fail "$(basename "$package") has custom actions"
done
upgrade_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "UpgradeCode" { print $2 }'; }
[[ $(upgrade_code "$plugin_msi") != "$(upgrade_code "$plugin_x86_msi")" ]] ||
  fail "the x64 and x86 plug-in packages share an upgrade code"
msi "install the plug-in" 0 /i "$(windows_path "$plugin_msi")"
snapshot installed
expect_file "$module" "$installed_module" "install"
expect_file "$module32" "$installed_module32" "install"
expect_views "installed" BC_WMP.x64.dll BC_WMP.x86.dll
msi "install the plug-in again" 0 /i "$(windows_path "$plugin_msi")"
snapshot installed_twice
expect_same "registry after a second install" "$(changes clean installed)" "$(changes clean installed_twice)"
[[ $(installed_plugins) == 1 ]] || fail "after a second install: $(installed_plugins) installed products, expected 1"

msi "uninstall the plug-in" 0 /x "$(windows_path "$plugin_msi")"
snapshot uninstalled
expect_same "registry after uninstall" "" "$(changes clean uninstalled)"
expect_no_file "$maker" "uninstall"
expect_no_file "$maker32" "uninstall"
expect_no_entry "Lumatide Check" "uninstall"
expect_no_entry "Lumatide Check (32-bit player)" "uninstall"
expect_views "uninstalled" "" ""
[[ $(installed_plugins) == 0 ]] || fail "after uninstall: the plug-in is still listed"

mkdir -p "$maker/Lumatide" "$maker32/Lumatide"
cp "$module" "$installed_module"
cp "$module32" "$installed_module32"
# The x86 module alone, as the x86 package registers it.
run "regsvr32, x86 module" 0 wine "$regsvr32_32" /s "$installed_module32_windows"
snapshot regsvr32_x86
run "regsvr32 /u, x86 module" 0 wine "$regsvr32_32" /s /u "$installed_module32_windows"
# Both: the type library's HELPDIR, one value for both views, names the x64 module's folder in the
# package; Wine's RegisterTypeLib keeps the folder of the first registration.
run "regsvr32, x64 module" 0 wine regsvr32 /s "$installed_module_windows"
run "regsvr32, x86 module" 0 wine "$regsvr32_32" /s "$installed_module32_windows"
snapshot regsvr32
expect_same "the package's registration and regsvr32's" "$(changes uninstalled regsvr32)" "$(changes clean installed)"
[[ $(changes clean installed | grep -c '^+ ') -ge 40 ]] || fail "the package wrote almost nothing"
run "regsvr32 /u, x64 module" 0 wine regsvr32 /s /u "$installed_module_windows"
run "regsvr32 /u, x86 module" 0 wine "$regsvr32_32" /s /u "$installed_module32_windows"
rm -rf "$maker" "$maker32"

# With the sample engine package as the product, each player plays its own module with pictures.
msi "install the plug-in" 0 /i "$(windows_path "$plugin_msi")"
msi "install the sample engine" 0 /i "$(windows_path "$engine_msi")"
for file in Resources/engine.txt LumatideEngine.x64.dll LumatideEngine.x86.dll; do
  [[ -f "$maker/Lumatide/$file" ]] || fail "the sample engine package did not install $file"
done
grep -q '^LIB = "LumatideEngine.dll"' "$maker/Lumatide/Resources/engine.txt" ||
  fail "the installed engine.txt does not name the base LumatideEngine.dll"
settle_wine
play 64-bit "$bin/player-sim.exe"
play 32-bit "$bin32/player-sim.exe"
# Each check, from where the package put it and as its Start-menu entry starts it, says the same.
expect_check "$maker/Lumatide/LumatideCheck.x64.exe" 64-bit "Lumatide Check"
expect_check "$maker32/Lumatide/LumatideCheck.x86.exe" 32-bit "Lumatide Check (32-bit player)"

# Upgrade: one registration, of the newer version, and the newer files in their places.
msi "upgrade" 0 /i "$(windows_path "$next_msi")"
snapshot upgraded
expect_same "registry after upgrade" "$(changes clean installed | sed "s/@=\"$version\"\$/@=\"$next_version\"/")" \
  "$(changes clean upgraded)"
expect_file "$next_dir/BC_WMP.x64.dll" "$installed_module" "upgrade"
expect_file "$next_dir/BC_WMP.x86.dll" "$installed_module32" "upgrade"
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
expect_file "$next_dir/BC_WMP.x64.dll" "$installed_module" "refused downgrade"
expect_file "$next_dir/BC_WMP.x86.dll" "$installed_module32" "refused downgrade"

# The modules deleted by hand: uninstall still removes every key, and leaves the product's files.
rm "$installed_module" "$installed_module32"
msi "uninstall after the modules were deleted" 0 /x "$(windows_path "$next_msi")"
snapshot uninstalled_without_module
expect_same "registry after uninstall without the modules" "" "$(changes clean uninstalled_without_module)"
expect_views "uninstalled without the modules" "" ""
[[ -f "$maker/Lumatide/Resources/engine.txt" ]] || fail "uninstalling the plug-in removed the product's files"
expect_no_file "$maker32" "uninstall without the modules"
msi "uninstall the sample engine" 0 /x "$(windows_path "$engine_msi")"
expect_no_file "$maker" "sample engine uninstall"

# The x86 packages, as on 32-bit Windows: everything in the 32-bit Program Files and view, where
# the 32-bit player finds the plug-in and the product. The 64-bit view stays as it was: an x86
# package cannot write it, and on 32-bit Windows there is none.
msi "install the x86 plug-in" 0 /i "$(windows_path "$plugin_x86_msi")"
msi "install the x86 sample engine" 0 /i "$(windows_path "$engine_x86_msi")"
snapshot installed_x86
expect_file "$module32" "$installed_module32" "x86 install"
for file in Resources/engine.txt LumatideEngine.x86.dll; do
  [[ -f "$maker32/Lumatide/$file" ]] || fail "the x86 sample engine package did not install $file"
done
expect_no_file "$maker" "x86 install"
expect_views "x86 installed" "" BC_WMP.x86.dll
# regsvr32 of the x86 module wrote these, and the interface into the 64-bit view as well.
expect_same "the x86 package's registration and regsvr32's in the 32-bit view" \
  "$(changes clean regsvr32_x86 | grep -v '^+ \[Software\\\\Classes\\\\Interface\\\\')" \
  "$(changes clean installed_x86)"
settle_wine
play x86 "$bin32/player-sim.exe"
expect_check "$maker32/Lumatide/LumatideCheck.x86.exe" 32-bit "Lumatide Check"
msi "uninstall the x86 sample engine" 0 /x "$(windows_path "$engine_x86_msi")"
msi "uninstall the x86 plug-in" 0 /x "$(windows_path "$plugin_x86_msi")"
snapshot uninstalled_x86
expect_same "registry after the x86 packages' uninstall" "" "$(changes clean uninstalled_x86)"
expect_no_file "$maker32" "x86 uninstall"
expect_no_entry "Lumatide Check" "x86 uninstall"
expect_views "x86 uninstalled" "" ""

end_wine
if ((failures)); then
  echo "packaging end to end: $failures failure(s); the prefix is kept for a look"
  exit 1
fi
# Made anew on every run: only a failed one is worth its space.
rm -rf "$prefix"
echo "packaging end to end: all checks passed"
