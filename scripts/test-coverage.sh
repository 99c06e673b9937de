# Sourced by scripts/test: line and branch coverage of palette/ and app/ from
# the whole suite, built by g++ with --coverage (build-coverage/). A report to
# read, not a gate: only failing tests fail this stage.
configure_preset coverage
cmake --build --preset coverage -j "$jobs"
# Counts from an earlier run would add up with this one's.
find build-coverage -name '*.gcda' -delete
run_ctest --preset coverage -j "$jobs"
mkdir -p build-coverage/coverage
# Exception edges would count as untaken branches in every call.
gcovr --root . --object-directory build-coverage --filter 'palette/' --filter 'app/' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --html-details build-coverage/coverage/index.html --txt --print-summary
echo "coverage: build-coverage/coverage/index.html"
