# The palette formats' suite: every row of the format table read, written
# and recognised over bytes in memory. Its cases are named formats/... so
# that `ctest -R formats` picks them.
add_executable(palette_formats_tests ${CMAKE_CURRENT_LIST_DIR}/formats_test.cpp)
target_link_libraries(palette_formats_tests PRIVATE tintwell::palette palette_in_memory tintwell_test_support
  tintwell_warnings GTest::gtest_main)
# g++ 12 warns on designated initializers that leave defaulted members out.
target_compile_options(palette_formats_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
if(CMAKE_CROSSCOMPILING)
  add_test(NAME palette_formats_tests COMMAND palette_formats_tests)
  set_tests_properties(palette_formats_tests PROPERTIES SKIP_RETURN_CODE 77)
else()
  gtest_discover_tests(palette_formats_tests TEST_PREFIX formats/ DISCOVERY_TIMEOUT 30)
endif()
