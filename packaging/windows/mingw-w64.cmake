# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (the
# -posix ones, whose C++ library has std::thread), against the libraries
# packaging/windows/cross_deps.sh built into KALVEX_CROSS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KALVEX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALVEX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALVEX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KALVEX_MINGW}-windres)

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALVEX_CROSS_PREFIX)
if(NOT KALVEX_CROSS_PREFIX AND DEFINED ENV{KALVEX_CROSS_PREFIX})
  set(KALVEX_CROSS_PREFIX "$ENV{KALVEX_CROSS_PREFIX}")
endif()
# Libraries and headers come from the MinGW sysroot and the cross-built
# prefix only, never from the host's /usr; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KALVEX_MINGW} ${KALVEX_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here (the icon tool, test discovery) and the tests run
# under Wine, through wine-run (which says why).
find_program(KALVEX_WINE wine)
if(KALVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()

# The C and C++ runtimes linked in, so that the programs need no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
