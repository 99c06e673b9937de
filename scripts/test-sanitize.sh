# Sourced by scripts/test: the whole suite again, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests that run the
# program run this instrumented one. The first report ends a process.
configure_preset sanitize
cmake --build --preset sanitize -j "$jobs"
# The preset's filter is the list; this only says it.
echo "sanitize: leaving out $(sed -n '/"name": "sanitize",/,/exclude/s/.*"exclude": {"name": "\(.*\)"}}.*/\1/p' \
  CMakePresets.json) (see the README)"
UBSAN_OPTIONS=print_stacktrace=1 run_ctest --preset sanitize -j "$jobs"
