# Sourced by scripts/test: the CI build (build/) and its whole test suite.
configure_preset ci
cmake --build --preset ci -j "$jobs"
run_ctest --preset ci -j "$jobs"
