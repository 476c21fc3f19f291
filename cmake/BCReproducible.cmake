# The same commit gives the same module bytes, whichever folders hold the clone and the build tree
# and whenever it is built, so anyone can check that a published module comes from the published
# source. Included for every Windows build, whatever its processor.

# Paths in objects are relative (BCRelativePaths); a build time in the code would make every build
# differ.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Werror=date-time>")

# No time stamp in the PE header, the export table or the debug directory.
add_link_options(-Wl,--no-insert-timestamp)

# Archives without member dates, owners or modes.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# Tools that write the time they run (widl into the type library) run at one fixed moment instead,
# the same for every build, clean or incremental: BC_FIXED_TIME <tool> <arguments>...
find_program(BC_FAKETIME faketime)
if(NOT BC_FAKETIME)
  message(FATAL_ERROR "faketime not found (Debian package faketime): scripts/setup.sh installs it")
endif()
set(BC_FIXED_TIME env TZ=UTC ${BC_FAKETIME} -f "2000-01-01 00:00:00")

# bc_signable_module(<target>): a module we ship is padded and checksummed as signing leaves it, so
# removing its signature gives back these very bytes (see pe-finish.py). A Release build ships it
# without its DWARF sections: they go to <module>.debug beside it, which the module names in its
# .gnu_debuglink section (with the file's CRC), for addr2line and gdb to read a crash address.
find_program(BC_PYTHON python3 REQUIRED)
function(bc_signable_module target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # objcopy stamps the PE header with the time it runs, unless told a time: 0, as the linker leaves it.
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${objcopy} --strip-debug --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
              $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${BC_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/pe-finish.py $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
