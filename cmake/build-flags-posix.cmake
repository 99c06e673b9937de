# Compile and link flags for every target of a POSIX build: the hardening
# Debian gives its own packages (dpkg-buildflags), and source paths kept out
# of the objects so two checkouts build the same bytes. Each flag is used only
# where the compiler or linker takes it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# About 18 thousand start-up instructions now that the run imports few symbols;
# the success run stays within its bound with it.
option(TINTWELL_BIND_NOW "Link with -z now (full RELRO)" ON)

# Each item is a group of flags tried together: format-security needs -Wformat beside it.
foreach(flags IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection
                       "-Wformat -Werror=format-security")
  string(MAKE_C_IDENTIFIER "TINTWELL_CXX_HAS_${flags}" known)
  check_cxx_compiler_flag("${flags}" ${known})
  if(${known})
    separate_arguments(flags UNIX_COMMAND "${flags}")
    add_compile_options(${flags})
  endif()
endforeach()

# Fortified calls need optimisation. Not in the fuzz build: ASan checks those
# calls itself, and a _chk variant would abort before ASan says where.
if(NOT TINTWELL_FUZZ)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
endif()

set(link_flags LINKER:-z,relro)
if(TINTWELL_BIND_NOW)
  list(APPEND link_flags LINKER:-z,now)
endif()
foreach(flag IN LISTS link_flags)
  string(MAKE_C_IDENTIFIER "TINTWELL_LINKER_HAS_${flag}" known)
  check_linker_flag(CXX ${flag} ${known})
  if(${known})
    add_link_options(${flag})
  endif()
endforeach()

# The build folder is mapped too when it lies outside the sources.
check_cxx_compiler_flag(-ffile-prefix-map=a=b TINTWELL_CXX_HAS_FILE_PREFIX_MAP)
if(TINTWELL_CXX_HAS_FILE_PREFIX_MAP)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${PROJECT_BINARY_DIR} binary_inside)
  if(NOT binary_inside)
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endif()
