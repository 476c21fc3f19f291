# How every Windows program of ours runs under Wine: its environment, the
# making of a prefix (with a virtual desktop where windows come and go), and
# one checked step of an end-to-end run. The build's test emulator and the
# end-to-end scripts include it; shell scripts run it:
#   eval "$(cmake -P cmake/BCWine.cmake -- env PREFIX)"    the environment, exported
#   cmake -P cmake/BCWine.cmake -- prefix PREFIX [FRESH] [DESKTOP]
#                                                          makes the prefix (see bc_wine_prefix)
#   cmake -P cmake/BCWine.cmake -- keep PREFIX [FOREVER]   keeps its server (see bc_wine_keep_server)

# Included from scripts that set no policies, and run as a script of its own.
cmake_policy(VERSION 3.25)

# One prefix runs programs of both bitnesses (WoW64). "wine" in a command means
# the 64-bit loader, which starts 32-bit programs too: the wine wrapper would
# start every program through the emulated 32-bit loader first.
if(EXISTS /usr/lib/wine/wine64)
  set(BC_WINE_LOADER /usr/lib/wine/wine64)
else()
  set(BC_WINE_LOADER wine)
endif()

# Quiet, and without the .NET and HTML engines a new prefix would offer to download.
set(BC_WINE_SETTINGS WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=d)
# The virtual desktop, also the size of the screen a demo shows it on.
set(BC_WINE_DESKTOP_SIZE 1280x800)
# Longer than any one step takes on a loaded machine; a hung step fails by name.
set(BC_WINE_STEP_TIMEOUT 300)

# bc_wine_environment(<out> <prefix>): the variables that make Wine use the prefix and the settings.
function(bc_wine_environment out prefix)
  # Wine accepts only an absolute prefix path.
  get_filename_component(prefix "${prefix}" ABSOLUTE)
  set(${out} WINEPREFIX=${prefix} ${BC_WINE_SETTINGS} PARENT_SCOPE)
endfunction()

# bc_wine_command(<out> <prefix> <command>...): the command, run in that environment.
function(bc_wine_command out prefix)
  bc_wine_environment(environment ${prefix})
  set(command ${ARGN})
  list(GET command 0 program)
  if(program STREQUAL "wine")
    list(POP_FRONT command)
    list(PREPEND command ${BC_WINE_LOADER})
  endif()
  set(${out} env ${environment} ${command} PARENT_SCOPE)
endfunction()

# The prefix every other one is copied from, made once per checkout, Wine version and recipe (this
# file): a first start of Wine takes 30 to 40 s of both cores, a copy a second. Its Windows
# binaries, about 1.2 GB, are hard links into each copy; Wine never writes them in place once the
# prefix is up to date. The registry files, which wineserver replaces by renaming, and every other
# file are copied.
get_filename_component(BC_WINE_TEMPLATE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../build ABSOLUTE)
set(BC_WINE_LINKED_NAMES "*.dll" "*.exe" "*.nls" "*.drv" "*.sys" "*.vxd" "*.ocx" "*.cpl" "*.acm"
                         "*.tlb" "*.ds" "*.com" "*.ax" "*.mod" "*.msstyles" "*.icm")

# bc_wine_template(<out>): the template's folder, made unless it is there; one maker at a time.
function(bc_wine_template out)
  execute_process(COMMAND ${BC_WINE_LOADER} --version OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(SHA256 ${CMAKE_CURRENT_FUNCTION_LIST_FILE} recipe)
  string(SHA256 key "${version}\n${recipe}")
  string(SUBSTRING ${key} 0 12 key)
  set(template ${BC_WINE_TEMPLATE_ROOT}/wine-template-${key})
  set(${out} ${template} PARENT_SCOPE)
  file(MAKE_DIRECTORY ${BC_WINE_TEMPLATE_ROOT})
  file(LOCK ${template}.lock GUARD FUNCTION TIMEOUT 900 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "wine: could not lock ${template}.lock: ${locked}")
  endif()
  if(EXISTS ${template}/system.reg)
    return()
  endif()
  # A prefix first started without a display cannot show windows in its first
  # program that has one.
  set(display)
  if(NOT DEFINED ENV{DISPLAY})
    set(display xvfb-run -a)
  endif()
  set(part ${template}.part)
  set(BC_WINE_PREFIX ${part})
  bc_wine_command(boot ${part} sh -c "${BC_WINE_LOADER} wineboot --init >/dev/null 2>&1\nwineserver -w")
  # The registry files appear only once wineserver has written them out, and a
  # first start on a busy machine occasionally gives up early: try a few times.
  foreach(attempt 1 2 3)
    if(EXISTS ${part}/system.reg)
      break()
    endif()
    message(STATUS "wine: creating prefix ${template} (attempt ${attempt})")
    bc_wine_server(-k)
    file(REMOVE_RECURSE ${part})
    file(MAKE_DIRECTORY ${part})
    execute_process(COMMAND ${display} ${boot})
  endforeach()
  if(NOT EXISTS ${part}/system.reg)
    message(FATAL_ERROR "wine: could not create ${template}")
  endif()
  # Without a window manager Wine waits 2 s for every closing window to be
  # withdrawn; unmanaged windows are withdrawn at once.
  bc_wine_command(add ${part} wine reg add)
  execute_process(COMMAND ${add} "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f
                  OUTPUT_QUIET RESULT_VARIABLE managed_result)
  bc_wine_server(-w)
  if(NOT managed_result EQUAL 0)
    message(FATAL_ERROR "wine: could not make the windows of ${template} unmanaged")
  endif()
  file(RENAME ${part} ${template})
  # Templates of another Wine or recipe are never used again; their copies keep their own links.
  file(GLOB stale LIST_DIRECTORIES true ${BC_WINE_TEMPLATE_ROOT}/wine-template-*)
  list(FILTER stale EXCLUDE REGEX "/wine-template-${key}(\\.lock)?$")
  if(stale)
    file(REMOVE_RECURSE ${stale})
  endif()
endfunction()

# bc_wine_prefix(<folder> [FRESH] [DESKTOP]): makes the prefix unless it is there, and
# runs the following bc_wine_* calls in it. FRESH makes it anew; DESKTOP gives it a
# virtual desktop, since without a window manager Wine waits about a second on every
# hidden top-level window (such as the engine's full-screen one).
function(bc_wine_prefix folder)
  cmake_parse_arguments(ARG "FRESH;DESKTOP" "" "" ${ARGN})
  get_filename_component(folder "${folder}" ABSOLUTE)
  set(BC_WINE_PREFIX ${folder} PARENT_SCOPE)
  set(BC_WINE_PREFIX ${folder})
  if(ARG_FRESH)
    bc_wine_server(-k)
    file(REMOVE_RECURSE ${folder})
  endif()
  if(EXISTS ${folder}/system.reg)
    return()
  endif()
  bc_wine_template(template)
  # Linked where the folders share a file system, copied whole where they do not.
  set(part ${folder}.part)
  set(name_tests)
  foreach(name IN LISTS BC_WINE_LINKED_NAMES)
    list(APPEND name_tests "! -name '${name}'")
  endforeach()
  list(JOIN name_tests " " name_tests)
  execute_process(
    COMMAND sh -c "rm -rf \"$1\" && { cp -al \"$0\" \"$1\" 2>/dev/null || { rm -rf \"$1\"; cp -a \"$0\" \"$1\"; }; } &&
find \"$1\" -type f ${name_tests} -links +1 -exec sh -c 'for f; do cp -p \"$f\" \"$f.copy\" && mv -f \"$f.copy\" \"$f\" || exit 1; done' sh {} +"
            ${template} ${part}
    RESULT_VARIABLE copy_result)
  if(NOT copy_result EQUAL 0)
    message(FATAL_ERROR "wine: could not copy ${template} to ${folder}")
  endif()
  file(REMOVE_RECURSE ${folder})
  file(RENAME ${part} ${folder})
  if(ARG_DESKTOP)
    bc_wine_command(add ${folder} wine reg add)
    execute_process(COMMAND ${add} "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f
                    OUTPUT_QUIET RESULT_VARIABLE desktop_result)
    execute_process(COMMAND ${add} "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default
                            /d ${BC_WINE_DESKTOP_SIZE} /f
                    OUTPUT_QUIET RESULT_VARIABLE size_result)
    if(NOT desktop_result EQUAL 0 OR NOT size_result EQUAL 0)
      message(FATAL_ERROR "wine: could not give ${folder} a virtual desktop")
    endif()
    bc_wine_server(-w)
  endif()
endfunction()

# bc_wine_server(<option>): wineserver of the current prefix; -w waits until every
# program of the prefix has ended, -k ends them.
function(bc_wine_server option)
  bc_wine_command(server ${BC_WINE_PREFIX} wineserver ${option})
  execute_process(COMMAND ${server} OUTPUT_QUIET ERROR_QUIET)
endfunction()

# bc_wine_keep_server(): the current prefix's server, and Wine's services with it, stay between
# the steps of a script. Debian's wineserver ends with the last program (-p0), and the next
# program starts it anew and runs wineboot and the services first: 4 to 6 s a step on a loaded
# machine, against 1 to 2 s with the server kept. The
# kept server ends at bc_wine_end(), or a minute after its last program when the script dies first.
# bc_wine_keep_server(FOREVER) keeps it until `wineserver -k`: a tree's tests may leave its prefix
# idle for minutes, and a server started again by a test would start the services on its pipes.
function(bc_wine_keep_server)
  set(persistence -p60)
  set(desktop)
  if(ARGV0 STREQUAL "FOREVER")
    set(persistence -p)
    # The first program that needs the desktop starts Wine's desktop process, which holds that
    # program's output pipe and lives while any program of the prefix uses the desktop: a test that
    # started it waited minutes for its pipe to close, while other tests ran. So the desktop
    # process starts here, detached, from a program that waits on a pipe nobody writes and so keeps
    # the desktop in use until the server ends.
    set(fifo ${BC_WINE_PREFIX}/desktop-holder.fifo)
    set(desktop "\nrm -f '${fifo}' && mkfifo '${fifo}' && ${BC_WINE_LOADER} cmd /c \"start explorer.exe /desktop & set /p x=\" <>'${fifo}' >/dev/null 2>&1 &")
  endif()
  # The server and Wine's services live on after a step: both start detached from the pipes of
  # execute_process, which would otherwise wait for them.
  bc_wine_command(keep ${BC_WINE_PREFIX} sh -c
                  "wineserver ${persistence} </dev/null >/dev/null 2>&1\n${BC_WINE_LOADER} cmd /c exit </dev/null >/dev/null 2>&1${desktop}")
  execute_process(COMMAND ${keep})
endfunction()

# bc_wine_end(): ends every program of the current prefix and its server, and waits until the
# server is gone, which writes the registry out.
function(bc_wine_end)
  bc_wine_server(-k)
  bc_wine_server(-w)
endfunction()

# bc_wine_path(<out> <path>): the Windows path Wine gives a Unix path.
function(bc_wine_path out path)
  bc_wine_command(winepath ${BC_WINE_PREFIX} winepath -w ${path})
  execute_process(COMMAND ${winepath} OUTPUT_VARIABLE windows_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${windows_path}" PARENT_SCOPE)
endfunction()

# bc_wine_step(<name> <expected exit> [MATCH <regex>...] COMMAND <command>...)
# Runs one command in the current prefix, from BC_WINE_STEP_FOLDER when set, and
# fails the run (going on with the next step) when its exit code differs or its
# output misses a pattern.
function(bc_wine_step name expected)
  cmake_parse_arguments(ARG "" "" "MATCH;COMMAND" ${ARGN})
  bc_wine_command(command ${BC_WINE_PREFIX} ${ARG_COMMAND})
  set(folder)
  if(BC_WINE_STEP_FOLDER)
    set(folder WORKING_DIRECTORY ${BC_WINE_STEP_FOLDER})
  endif()
  string(TIMESTAMP started "%s")
  execute_process(COMMAND ${command} ${folder} TIMEOUT ${BC_WINE_STEP_TIMEOUT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  message("=== ${name}: exit ${result} (${seconds} s)\n${output}${errors}")
  if(NOT "${result}" STREQUAL "${expected}")
    message(SEND_ERROR "${name}: exit ${result}, expected ${expected}")
  endif()
  foreach(pattern IN LISTS ARG_MATCH)
    if(NOT "${output}${errors}" MATCHES "${pattern}")
      message(SEND_ERROR "${name}: output does not match \"${pattern}\"")
    endif()
  endforeach()
endfunction()

# Shell quoting for the exports: single quotes, with each quote in the text closed and reopened.
function(bc_wine_shell_word out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

function(bc_wine_main)
  math(EXPR last "${CMAKE_ARGC} - 1")
  set(words)
  foreach(index RANGE 0 ${last})
    if(found_separator)
      list(APPEND words "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
      set(found_separator ON)
    endif()
  endforeach()
  list(LENGTH words count)
  if(count LESS 2)
    message(FATAL_ERROR "usage: cmake -P BCWine.cmake -- env PREFIX | prefix PREFIX [FRESH] [DESKTOP] | keep PREFIX [FOREVER]")
  endif()
  list(POP_FRONT words action prefix)
  if(action STREQUAL "env")
    bc_wine_environment(environment ${prefix})
    set(line "export")
    foreach(setting IN LISTS environment ITEMS BC_WINE_DESKTOP_SIZE=${BC_WINE_DESKTOP_SIZE}
                                               BC_WINE=${BC_WINE_LOADER})
      string(FIND "${setting}" "=" equals)
      string(SUBSTRING "${setting}" 0 ${equals} variable)
      math(EXPR equals "${equals} + 1")
      string(SUBSTRING "${setting}" ${equals} -1 value)
      bc_wine_shell_word(value "${value}")
      string(APPEND line " ${variable}=${value}")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
  elseif(action STREQUAL "prefix")
    bc_wine_prefix(${prefix} ${words})
  elseif(action STREQUAL "keep")
    get_filename_component(BC_WINE_PREFIX "${prefix}" ABSOLUTE)
    bc_wine_keep_server(${words})
  else()
    message(FATAL_ERROR "BCWine.cmake: unknown action ${action}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  bc_wine_main()
endif()
