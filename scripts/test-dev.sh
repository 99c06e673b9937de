# Sourced by scripts/test: the dev preset (build-dev/), Debug as a
# contributor first builds it, and its whole test suite. A Debug build keeps
# what an optimised one inlines away, such as the standard library's
# template instances, which the installed library's checks must tell apart.
configure_preset dev
cmake --build --preset dev -j "$jobs"
run_ctest --preset dev -j "$jobs"
