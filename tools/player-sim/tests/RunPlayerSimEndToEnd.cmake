# End to end in a Wine prefix of its own: regsvr32 registers the plug-in,
# the sample engine is installed as the product, and the player simulator
# plays through them: in-process checks, the Media Center case, the picture
# as the player's URL, as a path and as bytes that are no image, bad audio
# input, and a player left without a working engine.
#
# cmake -DBIN=<programs> -DPLUGIN=<BC_WMP.x64.dll or .x86.dll> -DPRODUCT=<staged product folder>
#       -DDATA=<test data> -DPREFIX=<Wine prefix> -DSCRATCH=<folder> [-DOBJECTS_TIMEOUT=<seconds>]
#       -P RunPlayerSimEndToEnd.cmake

# The prefix's user folders link into the real home folder: never follow links.
cmake_policy(SET CMP0009 NEW)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/BCWine.cmake)
bc_wine_prefix(${PREFIX} DESKTOP)
bc_wine_keep_server()
set(BC_WINE_STEP_FOLDER ${BIN})

set(maker "${PREFIX}/drive_c/Program Files/Brightcurrent")
function(install_product)
  file(REMOVE_RECURSE "${maker}")
  file(COPY "${PRODUCT}" DESTINATION "${maker}")
endfunction()

bc_wine_path(plugin ${PLUGIN})
bc_wine_path(scratch ${SCRATCH})
bc_wine_path(data ${DATA})
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

bc_wine_step("regsvr32" 0 COMMAND wine regsvr32 /s "${plugin}")
bc_wine_step("installed visualizations" 0 MATCH "Lumatide" COMMAND wine player-sim.exe --list)
install_product()

# The one step that plays many times over: it may take longer than the others.
set(step_timeout ${BC_WINE_STEP_TIMEOUT})
if(OBJECTS_TIMEOUT)
  set(BC_WINE_STEP_TIMEOUT ${OBJECTS_TIMEOUT})
endif()
bc_wine_step("player objects with the plug-in and the sample engine" 0 COMMAND wine player_sim_e2e.exe)
set(BC_WINE_STEP_TIMEOUT ${step_timeout})
bc_wine_step("Media Center" 0 MATCH "Media Center case" "'Nset' +0 75 0 75" "engine rate"
             COMMAND wine ehshell.exe --seconds 3 --quiet)
bc_wine_step("demo-like run with screenshots" 0
             MATCH "full screen +1 trip" "PNG file" "embedded picture +vnd\\.ms\\.wmhtml://localhost/WMP{" "album art"
             COMMAND wine player-sim.exe --seconds 6 --quiet --screenshot-every 1 --out "${scratch}\\shots"
                     --script 2:alt+enter,4:alt+enter)
file(GLOB pictures ${SCRATCH}/shots/*.png)
list(LENGTH pictures picture_count)
if(picture_count LESS 5)
  message(SEND_ERROR "screenshots: ${picture_count} PNG files, expected at least 5")
endif()

# The picture as a plain path still reaches the engine; bytes that are no
# image are handed on and only show no art; the player keeps playing and the
# plug-in leaves none of its copies behind.
bc_wine_step("picture as a path" 0 MATCH "album art"
             COMMAND wine player-sim.exe --seconds 2 --quiet --picture-as-path)
bc_wine_step("picture that is no image" 0 MATCH "engine shows +track text\n"
             COMMAND wine player-sim.exe --seconds 2 --quiet --picture "${data}\\notes.txt")
file(GLOB_RECURSE art_left "${PREFIX}/drive_c/users/Lumatide Art *")
if(art_left)
  message(SEND_ERROR "album-art copies left behind: ${art_left}")
endif()

# Bad audio: a clear reason naming the file, exit 2, no output folder.
foreach(case "missing.wav|file not found" "truncated.wav|truncated" "notes.txt|not an audio file"
             "adpcm.wav|unsupported format")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 reason)
  bc_wine_step("bad input ${file}" 2 MATCH "${file}: ${reason}"
               COMMAND wine player-sim.exe "${data}\\${file}" --screenshot-every 1 --out "${scratch}\\bad")
endforeach()
if(EXISTS ${SCRATCH}/bad)
  message(SEND_ERROR "bad input left an output folder behind")
endif()

# No engine, then a broken one: the player keeps playing and says so. It ran its whole time
# when its clock did; its last frame may come a little before the end on a loaded machine.
file(REMOVE_RECURSE "${maker}")
bc_wine_step("no engine installed" 3 MATCH "shows nothing" "played .* in [2-9]\\.[0-9] s"
             COMMAND wine player-sim.exe --seconds 2 --quiet)
bc_wine_step("no engine, tolerated" 0 MATCH "shows nothing"
             COMMAND wine player-sim.exe --seconds 2 --quiet --tolerate-blank)
install_product()
file(WRITE "${maker}/Lumatide/Resources/engine.txt" "REVISION = 1\nPRODUCT_NAME = \"Lumatide\"\nVERSION = 1\nLIB = \"Resources\\\\engine.txt\"\n")
bc_wine_step("broken engine" 3 MATCH "shows nothing" COMMAND wine player-sim.exe --seconds 2 --quiet)
file(REMOVE_RECURSE "${maker}")

bc_wine_step("regsvr32 /u" 0 COMMAND wine regsvr32 /s /u "${plugin}")
bc_wine_end()
