#!/usr/bin/env bash
# The plug-in at work with one command, as on 64-bit Windows: builds both
# Windows targets, registers BC_WMP.x86.dll and BC_WMP.x64.dll in one fresh
# WoW64 Wine prefix, installs the sample engine as the Lumatide product (both
# engines in the one product folder), and lets each player play a tune (or
# AUDIO_FILE, WAV or Ogg Vorbis) for about ten seconds under a virtual
# display, with one trip into full screen and back: the 32-bit player
# simulator (the player Windows starts by default) with the x86 module, then
# the 64-bit one as Media Center with the x64 module. The tune's cover is
# served as the player serves embedded pictures, under a vnd.ms.wmhtml:// URL
# that only the player's process answers. Pictures land in demo-out/x86/ and
# demo-out/x64/.
#
# usage: scripts/demo.sh [AUDIO_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

audio=()
if (($# > 1)); then
  echo "usage: scripts/demo.sh [AUDIO_FILE]" >&2
  exit 1
fi
if (($# == 1)); then
  # Made absolute here: Wine sees the same file through its Z: drive.
  audio=("$(realpath -m -- "$1")")
  # Only a missing file is caught here, before the build; the player names
  # every other problem with the file itself.
  if [[ ! -f ${audio[0]} ]]; then
    echo "demo: $1: file not found" >&2
    exit 2
  fi
fi

./scripts/setup.sh

# Wine shows the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

prefix=$root/build/demo-prefix
eval "$(cmake -P cmake/BCWine.cmake -- env "$prefix")"
mkdir -p "$root/build"
echo "demo: fresh Wine prefix $prefix (made while the build runs)"
cmake -P cmake/BCWine.cmake -- prefix "$prefix" FRESH DESKTOP >"$root/build/demo-prefix.log" 2>&1 &
prefix_job=$!

for arch in x64 x86; do
  preset=win64
  [[ $arch == x86 ]] && preset=win32
  tree=build/demo-$preset
  echo "demo: building the $arch plug-in, player simulator and sample engine ($tree)"
  cmake --preset "$preset" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree" -j2 --target BC_WMP player-sim lumatide-product >/dev/null
done

if ! wait "$prefix_job"; then
  echo "demo: the Wine prefix could not be made; see build/demo-prefix.log" >&2
  exit 1
fi

# Each regsvr32 writes its own registry view.
echo "demo: regsvr32 BC_WMP.x64.dll (64-bit view) and BC_WMP.x86.dll (32-bit view)"
"$BC_WINE" 'C:\windows\system32\regsvr32.exe' /s "$(windows_path "$root/build/demo-win64/bin/BC_WMP.x64.dll")"
"$BC_WINE" 'C:\windows\syswow64\regsvr32.exe' /s "$(windows_path "$root/build/demo-win32/bin/BC_WMP.x86.dll")"
echo "demo: installing the sample engine under C:\\Program Files\\Brightcurrent\\Lumatide (both engines)"
for preset in win64 win32; do
  cmake --install "build/demo-$preset" --component LumatideProduct --prefix "$prefix/drive_c/Program Files" >/dev/null
done
# Wine programs started without a display leave a desktop without one behind
# for a few seconds; the player must not start into it.
wineserver -w

# Each run writes into a folder of its own; demo-out/ is replaced only when both succeed.
run=$root/build/demo-run
rm -rf "$run"
mkdir -p "$run"
wine_audio=()
if ((${#audio[@]})); then
  wine_audio=("$(windows_path "${audio[0]}")")
fi
summary_lines=()
for arch in x86 x64; do
  if [[ $arch == x86 ]]; then
    player=$root/build/demo-win32/bin/player-sim.exe
    label="32-bit player with BC_WMP.x86.dll"
  else
    player=$root/build/demo-win64/bin/ehshell.exe
    label="64-bit Media Center with BC_WMP.x64.dll"
  fi
  echo "demo: $label: playing ${audio[0]:-the synthesised tune} for 10 seconds (full screen from 4 s to 7 s)"
  status=0
  summary=$root/build/demo-summary-$arch.txt
  xvfb-run -a -s "-screen 0 ${BC_WINE_DESKTOP_SIZE}x24" \
    "$BC_WINE" "$player" "${wine_audio[@]}" --seconds 10 --screenshot-every 1 \
    --out "$(windows_path "$run/$arch")" --script "4:alt+enter,7:alt+enter" | tee "$summary" || status=$?
  wineserver -w

  if ((status != 0)); then
    echo "demo: the $arch player simulator ended with exit code $status" >&2
    rm -rf "$run"
    exit "$status"
  fi
  if ((${#audio[@]} == 0)); then
    if ! grep -q 'embedded picture *vnd\.ms\.wmhtml://' "$summary" || ! grep -q 'album art' "$summary"; then
      echo "demo: the $arch engine did not show the cover served under vnd.ms.wmhtml" >&2
      rm -rf "$run"
      exit 3
    fi
  fi
  rate=$(sed -n 's/^ *engine rate *//p' "$summary")
  shows=$(sed -n 's/^ *engine shows *//p' "$summary")
  summary_lines+=("demo: $label: $(find "$run/$arch" -name '*.png' | wc -l) pictures; engine shows ${shows:-nothing}; engine rate ${rate:-unknown}")
done
rm -rf "$root/demo-out"
mv "$run" "$root/demo-out"
printf '%s\n' "${summary_lines[@]}"
echo "demo: pictures in $root/demo-out/x86/ and $root/demo-out/x64/"
