# Cross-compiles the Windows x86 build with mingw-w64 (POSIX thread model).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(BC_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Every processor that runs 64-bit Windows has SSE2, and x87 arithmetic is
# both slower and differently rounded than the x64 build's.
# The player and other compilers' engines call us on a stack aligned to 4 bytes
# only; gcc would otherwise assume 16 and misplace its aligned spills. Assuming
# 4 everywhere costs a realignment only in functions that need one.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")

# The export files' plain names stand for the __stdcall symbols (Name@N); the
# DLLs export the plain names only.
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
