# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
# The -posix variant on purpose: its libstdc++ has std::mutex, std::thread and
# std::condition_variable (the -win32 one of GCC 12 lacks them, and GoogleTest
# needs them). Its one extra runtime, winpthread, is linked statically along
# with libstdc++ and libgcc, so the exe still imports system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TINTWELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TINTWELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TINTWELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TINTWELL_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TINTWELL_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TINTWELL_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot only; tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TINTWELL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No build folder reaches the objects, so two checkouts of one commit give the same exe.
get_filename_component(_tintwell_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${_tintwell_source_dir}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

# Every exe of this build runs on a clean Windows, without MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# CTest runs the cross-built test programs under Wine, each in a prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
  bash ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${CMAKE_BINARY_DIR}/wine-tmp)
