# Compiler settings for the project's own targets (not for third-party code).
function(bc_target_defaults target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
  if(WIN32)
    # Unicode Win32 entry points; keep windows.h lean and free of min/max.
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
endfunction()

# bc_add_layer(<name> [BELOW <library>] SOURCES ...)
# One layer of src/ as a static library. It links only the layer directly
# below it, PUBLIC, so a user of a layer gets the whole stack under it; no
# library ever names one above it. src/layers.txt holds the same order for
# the include check.
function(bc_add_layer name)
  cmake_parse_arguments(ARG "" "BELOW" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_BELOW)
    target_link_libraries(${name} PUBLIC ${ARG_BELOW})
  endif()
  bc_target_defaults(${name})
endfunction()
