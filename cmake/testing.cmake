# How the project's tests are added, so that each says next to itself which
# pass leaves it out, and why, as a ctest label the presets filter on:
#
#   plain-only           needs the plain build: no sanitizer, no coverage
#                        (CMakePresets.json: sanitize and coverage leave it out)
#   not-under-sanitizer  the sanitize pass leaves it out
#   not-under-coverage   the coverage pass leaves it out
#
# Each use gives its reason in a comment beside the label.

include(GoogleTest)

# tintwell_add_gtest(TARGET
#                    SOURCES file...
#                    [LIBRARIES library...] [DEFINITIONS definition...] [DEPENDS target...]
#                    [LABEL label gtest-filter]...)
# A GoogleTest executable, linked with the warnings and gtest_main, whose
# cases become tests: discovered after the build, or, in a cross build,
# the whole executable as one test under the emulator, which exits 77 where
# Wine is missing outside CI. Each LABEL gives the cases its gtest filter
# picks (patterns joined by ":") that label.
function(tintwell_add_gtest target)
  set(kinds SOURCES LIBRARIES DEFINITIONS DEPENDS)
  foreach(kind IN LISTS kinds)
    set(${kind})
  endforeach()
  set(labelled)
  set(kind)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args arg)
    if(arg IN_LIST kinds)
      set(kind ${arg})
    elseif(arg STREQUAL "LABEL")
      list(POP_FRONT args label filter)
      list(APPEND labelled "${label}|${filter}")
      set(kind)
    elseif(kind)
      list(APPEND ${kind} ${arg})
    else()
      message(FATAL_ERROR "tintwell_add_gtest(${target}): ${arg} belongs to no keyword")
    endif()
  endwhile()

  add_executable(${target} ${SOURCES})
  target_link_libraries(${target} PRIVATE ${LIBRARIES} tintwell_warnings GTest::gtest_main)
  # g++ 12 warns on designated initializers that leave defaulted members out.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
  if(DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${DEFINITIONS})
  endif()
  if(DEPENDS)
    add_dependencies(${target} ${DEPENDS})
  endif()

  if(CMAKE_CROSSCOMPILING)
    # Discovering cases would mean running the exe at build time.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  set(unlabelled)
  foreach(entry IN LISTS labelled)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 label)
    list(GET entry 1 filter)
    gtest_discover_tests(${target} TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${label})
    list(APPEND unlabelled ${filter})
  endforeach()
  if(unlabelled)
    list(JOIN unlabelled ":" unlabelled)
    gtest_discover_tests(${target} TEST_FILTER "-${unlabelled}" DISCOVERY_TIMEOUT 30)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()

# tintwell_add_script_test(NAME script [argument...]
#                          [LABELS label...] [TIMEOUT seconds] [ENVIRONMENT variable=value...])
# A bash script as a test; exit code 77 means skipped, as the shell helpers
# (scripts/common.sh) give for a missing prerequisite outside CI.
function(tintwell_add_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 test "" "TIMEOUT" "LABELS;ENVIRONMENT")
  add_test(NAME ${name} COMMAND bash ${script} ${test_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(test_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${test_LABELS}")
  endif()
  if(test_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${test_TIMEOUT})
  endif()
  if(test_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_ENVIRONMENT}")
  endif()
endfunction()

# tintwell_add_wine_test(NAME script [argument...] [TIMEOUT seconds])
# A bash script that runs a Windows exe under Wine: it makes its own prefix
# and HOME under wine-tmp/ (where a failed one stays for a look), saves its
# screenshots beside its own build folder, and exits 77 where Wine is missing
# outside CI. The fixture's cleanup ends whatever a killed one left running.
function(tintwell_add_wine_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 test "" "TIMEOUT" "")
  if(NOT test_TIMEOUT)
    set(test_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND bash ${script} ${test_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TINTWELL_WINE_TMP=${CMAKE_BINARY_DIR}/wine-tmp;TINTWELL_SHOTS=${CMAKE_CURRENT_BINARY_DIR}"
    SKIP_RETURN_CODE 77
    TIMEOUT ${test_TIMEOUT}
    FIXTURES_REQUIRED wine)
endfunction()
