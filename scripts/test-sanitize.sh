# Sourced by scripts/test: the whole suite again, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests that run the
# program run this instrumented one. The first report ends a process.
configure_preset sanitize
cmake --build --preset sanitize -j "$jobs"
# The preset leaves out the tests labelled plain-only or not-under-sanitizer;
# each says why beside it (cmake/testing.cmake).
echo "sanitize: leaving out $(ctest --test-dir build-sanitize -N -L '^(plain-only|not-under-sanitizer)$' |
  sed -n 's/^Total Tests: //p') tests labelled plain-only or not-under-sanitizer"
UBSAN_OPTIONS=print_stacktrace=1 run_ctest --preset sanitize -j "$jobs"
