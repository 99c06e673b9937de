# Sourced by scripts/test: the CI build (build/) and its whole test suite.
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
