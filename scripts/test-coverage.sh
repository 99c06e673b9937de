# Sourced by scripts/test: line and branch coverage of palette/, app/, checker/ and convert/ from
# the whole suite, built by g++ with --coverage (build-coverage/). A report to
# read, not a gate: only failing tests fail this stage, and the report is
# made from what ran even then.
configure_preset coverage
cmake --build --preset coverage -j "$jobs"
# Counts from an earlier run would add up with this one's.
find build-coverage -name '*.gcda' -delete
coverage_tests=0
run_ctest --preset coverage -j "$jobs" || coverage_tests=$?
mkdir -p build-coverage/coverage
# Exception edges would count as untaken branches in every call. The counts
# are looked for in build-coverage/ alone: by default gcovr searches the
# whole tree, and a Wine prefix a failed test leaves in build-win/ has a
# z: that leads to / and every other tree on the machine.
gcovr --root . --object-directory build-coverage --filter 'palette/' --filter 'app/' --filter 'checker/' --filter 'convert/' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --html-details build-coverage/coverage/index.html --txt --print-summary build-coverage
echo "coverage: build-coverage/coverage/index.html"
[ "$coverage_tests" -eq 0 ] || { echo "coverage: some tests failed (ctest exit code $coverage_tests)" >&2; exit 1; }
