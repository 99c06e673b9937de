# Sourced by scripts/test: the whole suite again, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests that run the
# program run this instrumented one. The first report ends a process.
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
echo "sanitize: leaving out bench_instruction_ratio (valgrind cannot run a sanitized program) and" \
  "ProgramRun.LoadsOnlyTheCRuntime (the sanitizer runtime itself loads libm)"
UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j "$jobs"
