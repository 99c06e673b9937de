# Sourced by scripts/test: the whole suite again, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests that run the
# program run this instrumented one. The first report ends a process.
# Each instrumented process reads its own maps there as it starts, the build's
# listing of the test cases too.
proc_mounted || stage_needs "needs /proc, which is not mounted (the sanitizers read /proc/self/maps)"
configure_preset sanitize
cmake --build --preset sanitize -j "$jobs"
# The preset leaves out the tests labelled plain-only or not-under-sanitizer;
# each says why beside it (cmake/testing.cmake).
echo "sanitize: leaving out $(ctest --test-dir build-sanitize -N -L '^(plain-only|not-under-sanitizer)$' |
  sed -n 's/^Total Tests: //p') tests labelled plain-only or not-under-sanitizer"
UBSAN_OPTIONS=print_stacktrace=1 run_ctest --preset sanitize -j "$jobs"
