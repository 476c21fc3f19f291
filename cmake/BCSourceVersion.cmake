# cmake -DSOURCE_DIR=<tree> -DTEMPLATE=<file.in> -DOUTPUT=<file> -DVERSION=<x.y.z> [-DBUILD_NUMBER=<n>]
#       -P BCSourceVersion.cmake
# Writes the version header from the commit being built, on every build (the commit changes without
# a new configure), and touches it only when its text changes. The build number is the count of
# commits up to this one: the same in every full clone, wherever and whenever it is built. A
# shallow clone cannot count them; a source tree without Git history gives its number with
# -DBC_BUILD_NUMBER=<n>.
cmake_policy(VERSION 3.25)

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" matched "${VERSION}")
if(NOT matched)
  message(FATAL_ERROR "BCSourceVersion: version '${VERSION}' is not x.y.z")
endif()
set(BC_VERSION_MAJOR ${CMAKE_MATCH_1})
set(BC_VERSION_MINOR ${CMAKE_MATCH_2})
set(BC_VERSION_PATCH ${CMAKE_MATCH_3})
set(BC_VERSION ${VERSION})

function(bc_git out)
  execute_process(COMMAND git -C ${SOURCE_DIR} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    set(text "")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

bc_git(BC_SOURCE_COMMIT rev-parse HEAD)
if(BC_SOURCE_COMMIT)
  bc_git(changes status --porcelain --untracked-files=no)
  if(changes)
    string(APPEND BC_SOURCE_COMMIT " with local changes")
  endif()
else()
  set(BC_SOURCE_COMMIT "unknown")
endif()

if(NOT "${BUILD_NUMBER}" STREQUAL "")
  set(BC_BUILD_NUMBER ${BUILD_NUMBER})
else()
  bc_git(shallow rev-parse --is-shallow-repository)
  bc_git(BC_BUILD_NUMBER rev-list --count HEAD)
  if(shallow STREQUAL "true" OR BC_BUILD_NUMBER STREQUAL "")
    message(WARNING "BCSourceVersion: no full Git history in ${SOURCE_DIR}: build number 0 "
                    "(give it with -DBC_BUILD_NUMBER=<n>)")
    set(BC_BUILD_NUMBER 0)
  endif()
endif()
if(NOT BC_BUILD_NUMBER MATCHES "^[0-9]+$" OR BC_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "BCSourceVersion: build number '${BC_BUILD_NUMBER}' does not fit a file version")
endif()

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
