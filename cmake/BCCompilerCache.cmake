# Every tree compiles through ccache when it is installed, so a rebuild, or a second clone on the
# same machine, compiles only what changed. The cache lies outside the checkout (ccache's own
# folder, ~/.cache/ccache), which clean clones share. Release builds switch it off
# (-DBC_COMPILER_CACHE=OFF) so that published bytes never depend on what a cache holds.
option(BC_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(NOT BC_COMPILER_CACHE)
  return()
endif()
find_program(BC_CCACHE ccache)
if(NOT BC_CCACHE)
  message(STATUS "ccache not found: compiling without a cache (scripts/setup.sh installs it)")
  return()
endif()

# Paths are hashed relative to the source tree, so clones in other folders share entries; the
# objects themselves name no absolute path (see BCRelativePaths), so sharing is safe. The size
# holds the three trees a few times over. Depend mode keys an entry by the compiler's own list of
# headers (-MD), so a miss is not preprocessed twice: a sixth less processor time on a cold build.
set(BC_CCACHE_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                       CCACHE_DEPEND=1 CCACHE_MAXSIZE=8G ${BC_CCACHE})
set(CMAKE_C_COMPILER_LAUNCHER ${BC_CCACHE_LAUNCHER})
set(CMAKE_CXX_COMPILER_LAUNCHER ${BC_CCACHE_LAUNCHER})
