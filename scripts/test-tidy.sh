# Sourced by scripts/test: clang-tidy over the sources of palette/ and app/
# that the CI build compiles, through its compile database (build/, made by
# the native stage). Any finding fails.
[ -f build/compile_commands.json ] || { echo "tidy: no build/compile_commands.json; configure with: cmake --preset ci" >&2; exit 1; }
run-clang-tidy-14 -p build -quiet -j "$jobs" "^$PWD/(palette|app)/"
