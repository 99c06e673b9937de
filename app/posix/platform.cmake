# POSIX systems: the XDG desktop lookup, the failure line and dialog, and main.
include(CheckCXXSymbolExists)
include(CheckLinkerFlag)

# The desktop lookup is a library of its own so its tests can link it; the
# user-dirs.dirs language within it one of its own again, which touches no
# system and so is what the fuzzer reads.
add_library(tintwell_user_dirs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/user_dirs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_dirs_folders.cpp)
target_include_directories(tintwell_user_dirs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tintwell_user_dirs PRIVATE tintwell_warnings)
add_library(tintwell_desktop STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp)
target_include_directories(tintwell_desktop PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(tintwell_desktop PUBLIC tintwell::palette tintwell_text tintwell_user_dirs PRIVATE tintwell_warnings)
# Built without exceptions or RTTI, as the program is.
foreach(lookup tintwell_user_dirs tintwell_desktop)
  target_compile_options(${lookup} PRIVATE "$<$<CXX_COMPILER_ID:GNU,Clang>:-fno-exceptions;-fno-rtti>")
endforeach()

# What the error box shows of a reason, a library of its own so its tests
# can link it too; it needs no GTK.
add_library(tintwell_box_text STATIC ${CMAKE_CURRENT_LIST_DIR}/box_text.cpp)
target_include_directories(tintwell_box_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tintwell_box_text PUBLIC tintwell_text PRIVATE tintwell_warnings)
target_compile_options(tintwell_box_text PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-exceptions>)

target_sources(tintwell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/failure_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tintwell PRIVATE tintwell_desktop tintwell_box_text)

# glibc 2.34 and later have dlopen in libc itself; older ones need libdl.
check_cxx_symbol_exists(dlopen dlfcn.h TINTWELL_LIBC_HAS_DLOPEN)
if(NOT TINTWELL_LIBC_HAS_DLOPEN)
  target_link_libraries(tintwell_desktop PUBLIC ${CMAKE_DL_LIBS})
  target_link_libraries(tintwell PRIVATE ${CMAKE_DL_LIBS})
endif()

# A shared C++ runtime costs several times the whole run in start-up work;
# leaving out unused libraries (clang++ always adds libm) and sections and
# packing relative relocations trims the loader's work further.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(tintwell PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed LINKER:--gc-sections)
  check_linker_flag(CXX LINKER:-z,pack-relative-relocs TINTWELL_LINKER_PACKS_RELOCS)
  if(TINTWELL_LINKER_PACKS_RELOCS)
    target_link_options(tintwell PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
  # Weak references the static C++ runtime makes (to pthread and the like)
  # then resolve at link time instead of costing every start a lookup.
  check_linker_flag(CXX LINKER:-z,nodynamic-undefined-weak TINTWELL_LINKER_NO_DYNAMIC_WEAK)
  if(TINTWELL_LINKER_NO_DYNAMIC_WEAK)
    target_link_options(tintwell PRIVATE LINKER:-z,nodynamic-undefined-weak)
  endif()
endif()

# The sanitizer build links in the suppressions of GTK's own leaks.
if(TINTWELL_SANITIZE)
  target_sources(tintwell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gtk_leaks.cpp)
endif()
