# Both modules in one WoW64 prefix, as on 64-bit Windows: the 32-bit player
# (the one Windows starts by default) with BC_WMP.x86.dll and the 64-bit one
# (as Media Center) with BC_WMP.x64.dll, both finding the one product folder
# that holds both engines under the base name LumatideEngine.dll. Each view
# holds its own registration; removing one leaves the other working, in both
# orders. Then the bad installations of a product serving only one bitness.
#
# cmake -DBIN32=<x86 programs> -DBIN64=<x64 programs> -DPRODUCT32=<x86 product folder>
#       -DPRODUCT64=<x64 product folder> -DLIBID=<type library id> -DCLSID=<class id>
#       -DPREFIX=<Wine prefix> -DSCRATCH=<folder> -P RunBothBitnessesEndToEnd.cmake

# The prefix's user folders link into the real home folder: never follow links.
cmake_policy(SET CMP0009 NEW)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/BCWine.cmake)
bc_wine_prefix(${PREFIX} DESKTOP)
bc_wine_keep_server()
set(BC_WINE_STEP_FOLDER ${BIN32})

set(maker "${PREFIX}/drive_c/Program Files/Brightcurrent")
# The one product folder: both engines beside the engine.txt naming the base.
function(install_product)
  cmake_parse_arguments(ARG "" "LIB" "ENGINES" ${ARGN})
  file(REMOVE_RECURSE "${maker}")
  file(MAKE_DIRECTORY "${maker}/Lumatide/Resources")
  file(COPY "${PRODUCT32}/Resources/engine.txt" DESTINATION "${maker}/Lumatide/Resources")
  if(ARG_LIB)
    file(READ "${maker}/Lumatide/Resources/engine.txt" text)
    string(REGEX REPLACE "LIB = \"[^\"]*\"" "LIB = \"${ARG_LIB}\"" text "${text}")
    file(WRITE "${maker}/Lumatide/Resources/engine.txt" "${text}")
  endif()
  foreach(engine IN LISTS ARG_ENGINES)
    if(engine STREQUAL "x86")
      file(COPY "${PRODUCT32}/LumatideEngine.x86.dll" DESTINATION "${maker}/Lumatide")
    else()
      file(COPY "${PRODUCT64}/LumatideEngine.x64.dll" DESTINATION "${maker}/Lumatide")
    endif()
  endforeach()
endfunction()

bc_wine_path(module32 ${BIN32}/BC_WMP.x86.dll)
bc_wine_path(module64 ${BIN64}/BC_WMP.x64.dll)
bc_wine_path(player32 ${BIN32}/player-sim.exe)
bc_wine_path(player64 ${BIN64}/ehshell.exe)
bc_wine_path(scratch ${SCRATCH})
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
# Each regsvr32 writes its own view.
set(regsvr32_32 "C:\\windows\\syswow64\\regsvr32.exe")
set(regsvr32_64 "C:\\windows\\system32\\regsvr32.exe")
set(class_key "HKLM\\Software\\Classes\\CLSID\\{${CLSID}}\\InprocServer32")
set(effect_key "HKLM\\Software\\Microsoft\\MediaPlayer\\Objects\\Effects\\Lumatide\\Properties")
set(typelib_key "HKLM\\Software\\Classes\\TypeLib\\{${LIBID}}")

# view: 32 or 64. Present: the class key names the view's own module and the
# effect entry names the class.
function(expect_registered view module)
  bc_wine_step("${view}-bit view: class key" 0 MATCH "${module}"
               COMMAND wine reg query "${class_key}" /ve /reg:${view})
  bc_wine_step("${view}-bit view: Effects\\Lumatide" 0 MATCH "{${CLSID}}"
               COMMAND wine reg query "${effect_key}" /v classid /reg:${view})
endfunction()
function(expect_unregistered view)
  bc_wine_step("${view}-bit view: no class key" 1 COMMAND wine reg query "${class_key}" /reg:${view})
  bc_wine_step("${view}-bit view: no Effects\\Lumatide" 1 COMMAND wine reg query "${effect_key}" /reg:${view})
endfunction()
# The player of a bitness lists Lumatide and draws it with its own engine.
function(expect_drawing bits)
  if(bits EQUAL 32)
    set(player ${player32})
  else()
    set(player ${player64})
  endif()
  bc_wine_step("${bits}-bit player lists Lumatide" 0 MATCH "Lumatide" COMMAND wine ${player} --list)
  bc_wine_step("${bits}-bit player draws" 0 MATCH "engine shows +track text, album art" "engine rate"
               COMMAND wine ${player} --seconds 3 --quiet)
endfunction()

install_product(ENGINES x86 x64)
bc_wine_step("regsvr32 x64" 0 COMMAND wine ${regsvr32_64} /s "${module64}")
bc_wine_step("regsvr32 x86" 0 COMMAND wine ${regsvr32_32} /s "${module32}")
expect_registered(64 "BC_WMP.x64.dll")
expect_registered(32 "BC_WMP.x86.dll")
bc_wine_step("type library: win32 entry" 0 MATCH "BC_WMP.x86.dll"
             COMMAND wine reg query "${typelib_key}\\1.0\\0\\win32" /ve)
bc_wine_step("type library: win64 entry" 0 MATCH "BC_WMP.x64.dll"
             COMMAND wine reg query "${typelib_key}\\1.0\\0\\win64" /ve)

# The pixel checks of art and text, in each bitness's player (the rest of
# those tests runs in each tree's own player_sim_end_to_end).
set(pixel_checks "--gtest_filter=PlayerEndToEnd.MusicDraws*:PlayerEndToEnd.EmbeddedPicture*:PlayerEndToEnd.FolderJpg*")
bc_wine_step("32-bit player objects, pixel checks" 0 COMMAND wine ${BIN32}/player_sim_e2e.exe ${pixel_checks})
bc_wine_step("64-bit player objects, pixel checks" 0 COMMAND wine ${BIN64}/player_sim_e2e.exe ${pixel_checks})
expect_drawing(32)
expect_drawing(64)

# Removing one bitness leaves the other registered and drawing, in both orders.
bc_wine_step("regsvr32 /u x86" 0 COMMAND wine ${regsvr32_32} /s /u "${module32}")
expect_unregistered(32)
expect_registered(64 "BC_WMP.x64.dll")
bc_wine_step("type library: win64 entry kept" 0 MATCH "BC_WMP.x64.dll"
             COMMAND wine reg query "${typelib_key}\\1.0\\0\\win64" /ve)
expect_drawing(64)
bc_wine_step("regsvr32 x86 again" 0 COMMAND wine ${regsvr32_32} /s "${module32}")
bc_wine_step("regsvr32 /u x64" 0 COMMAND wine ${regsvr32_64} /s /u "${module64}")
expect_unregistered(64)
expect_registered(32 "BC_WMP.x86.dll")
bc_wine_step("type library: win32 entry kept" 0 MATCH "BC_WMP.x86.dll"
             COMMAND wine reg query "${typelib_key}\\1.0\\0\\win32" /ve)
expect_drawing(32)
bc_wine_step("regsvr32 x64 again" 0 COMMAND wine ${regsvr32_64} /s "${module64}")

# Only the other bitness's engine: the load fails after the retry, the
# player keeps playing and shows nothing.
install_product(ENGINES x64)
bc_wine_step("32-bit player, only the x64 engine" 3 MATCH "shows nothing" "played .* in [2-9]\\.[0-9] s"
             COMMAND wine ${player32} --seconds 2 --quiet)
install_product(ENGINES x86)
bc_wine_step("64-bit player, only the x86 engine" 3 MATCH "shows nothing" "played .* in [2-9]\\.[0-9] s"
             COMMAND wine ${player64} --seconds 2 --quiet)
# LIB names the other bitness's file outright: bad image, then the retry
# (LumatideEngine.x64.x86.dll), then nothing.
install_product(LIB "LumatideEngine.x64.dll" ENGINES x86 x64)
bc_wine_step("32-bit player, LIB names the x64 engine" 3 MATCH "shows nothing" "played .* in [2-9]\\.[0-9] s"
             COMMAND wine ${player32} --seconds 2 --quiet)
bc_wine_step("64-bit player, the same product" 0 MATCH "engine shows +track text"
             COMMAND wine ${player64} --seconds 2 --quiet)
file(REMOVE_RECURSE "${maker}")

bc_wine_step("regsvr32 /u x86, last" 0 COMMAND wine ${regsvr32_32} /s /u "${module32}")
bc_wine_step("regsvr32 /u x64, last" 0 COMMAND wine ${regsvr32_64} /s /u "${module64}")
expect_unregistered(32)
expect_unregistered(64)
bc_wine_step("type library gone" 1 COMMAND wine reg query "${typelib_key}")
bc_wine_end()
