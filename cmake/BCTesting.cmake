# Test, fuzz-target and benchmark helpers shared by every folder under tests/.
include(GoogleTest)

if(BC_BUILD_TESTS AND NOT TARGET gtest)
  # Built from the distribution's sources so the same version serves both
  # the native and the mingw build.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The test, fuzz and benchmark helpers take LIBRARY: the layer library under
# test, which brings the layers below it. Without it a program links the top
# one, bcplugin.
macro(bc_parse_program_arguments one_value_keywords multi_value_keywords)
  cmake_parse_arguments(ARG "" "LIBRARY;${one_value_keywords}" "${multi_value_keywords}" ${ARGN})
  if(NOT ARG_LIBRARY)
    set(ARG_LIBRARY bcplugin)
  endif()
endmacro()

# bc_add_gtest(<name> [LIBRARY <layer>] SOURCES ... [LIBS ...])
# Natively every test case is its own CTest test; under Wine one CTest test
# runs the whole program, since each Wine start costs about a second.
function(bc_add_gtest name)
  if(NOT BC_BUILD_TESTS)
    return()
  endif()
  bc_parse_program_arguments("" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY} ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  bc_target_defaults(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# bc_path_definition(<macro> <path> <source>...): <macro> as the quoted path, for these sources of
# the current folder only. An absolute path in a program's flags would give every one of its
# files a compiler-cache key of this checkout's own.
function(bc_path_definition macro path)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS ${macro}="${path}")
endfunction()

# bc_add_fuzzer(<name> [LIBRARY <layer>] SOURCE <file> CORPUS <dir>)
# With BC_BUILD_FUZZERS the target links libFuzzer; otherwise it is linked
# with a replay main and runs over its seed corpus as an ordinary test, so
# every saved finding stays a regression test.
function(bc_add_fuzzer name)
  bc_parse_program_arguments("SOURCE;CORPUS" "" ${ARGN})
  if(BC_BUILD_FUZZERS)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBRARY})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    bc_target_defaults(fuzz_${name})
    set_property(GLOBAL APPEND PROPERTY BC_FUZZ_TARGETS "${name}=${ARG_CORPUS}")
  elseif(BC_BUILD_TESTS)
    add_executable(fuzz_${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
    target_link_libraries(fuzz_${name}_replay PRIVATE ${ARG_LIBRARY})
    bc_target_defaults(fuzz_${name}_replay)
    add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name}_replay ${ARG_CORPUS})
  endif()
endfunction()

# bc_add_benchmark(<name> [LIBRARY <layer>] SOURCES ... [LIBS ...]): native Release builds only.
function(bc_add_benchmark name)
  if(NOT BC_BUILD_BENCHMARKS)
    return()
  endif()
  bc_parse_program_arguments("" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBRARY} ${ARG_LIBS} benchmark::benchmark_main)
  bc_target_defaults(bench_${name})
endfunction()
