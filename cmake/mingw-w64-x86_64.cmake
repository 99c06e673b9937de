# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
# The -win32 thread model is chosen on purpose: the program has one thread,
# and this runtime needs no winpthread at all, so nothing beyond the system
# DLLs is ever imported. (The -posix variant would pull in libwinpthread.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TINTWELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TINTWELL_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TINTWELL_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${TINTWELL_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TINTWELL_MINGW_PREFIX}-gcc-ar-win32 CACHE FILEPATH "")
set(CMAKE_RANLIB ${TINTWELL_MINGW_PREFIX}-gcc-ranlib-win32 CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot only; tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TINTWELL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
