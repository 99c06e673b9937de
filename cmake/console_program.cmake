# How tintwell-check and tintwell-convert are made into programs, said once:
#   tintwell_console_program(TARGET NAME name [LEAN_START])
# names the target's file, builds it without exceptions over the console
# seam (cli/), and links it as a program that needs nothing beside it: the
# C++ runtime inside. On Windows the wide entry, wmain, so arguments come in
# UTF-16; the manifest win32/NAME.manifest of the calling folder and the
# version information of cli/win32/program.rc embedded; ASLR, DEP and no
# link time. LEAN_START links it as tintwell is (app/posix/platform.cmake),
# for a program whose start-up has tintwell's whole run as its budget.
if(WIN32)
  # In file scope, as CMake asks, and above every folder that compiles a resource.
  enable_language(RC)
else()
  include(CheckLinkerFlag)
  check_linker_flag(CXX LINKER:-z,pack-relative-relocs TINTWELL_LINKER_PACKS_RELOCS)
  check_linker_flag(CXX LINKER:-z,nodynamic-undefined-weak TINTWELL_LINKER_NO_DYNAMIC_WEAK)
endif()

function(tintwell_console_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LEAN_START" "NAME" "")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_NAME})
  # Nothing in either program throws or catches, and neither uses a library
  # facility that can: without exceptions it carries no unwinder and no
  # exception runtime, whose start-up alone would cost more than its run.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-exceptions>)
  target_link_libraries(${target} PRIVATE tintwell_cli tintwell_warnings)
  if(WIN32)
    string(REPLACE "." ";" version_parts "${PROJECT_VERSION}.0.0.0")
    list(SUBLIST version_parts 0 4 version_parts)
    # configure_file reads these from the function's scope.
    list(JOIN version_parts "." TINTWELL_VERSION_QUAD)
    set(TINTWELL_PROGRAM ${arg_NAME})
    set(TINTWELL_PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.manifest)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/win32/${arg_NAME}.manifest ${TINTWELL_PROGRAM_MANIFEST} @ONLY)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cli/win32/program.rc ${resources} @ONLY)
    target_sources(${target} PRIVATE ${resources})
    # windres does not see that the script embeds the manifest.
    set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS ${TINTWELL_PROGRAM_MANIFEST})
    target_link_options(${target} PRIVATE -static -municode
      LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat LINKER:--no-insert-timestamp)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed
      LINKER:--gc-sections)
    if(arg_LEAN_START AND TINTWELL_LINKER_PACKS_RELOCS)
      target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
    if(arg_LEAN_START AND TINTWELL_LINKER_NO_DYNAMIC_WEAK)
      target_link_options(${target} PRIVATE LINKER:-z,nodynamic-undefined-weak)
    endif()
  endif()
endfunction()
