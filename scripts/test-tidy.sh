# Sourced by scripts/test: clang-tidy over the sources of palette/, app/,
# cli/, checker/ and convert/ that the CI build compiles, through its
# compile database (build/, made by the native stage, or configured here
# when that stage did not run). Any finding fails.
[ -f build/compile_commands.json ] || configure_preset ci
# The database names files by their real paths.
tidy_root=$(pwd -P)
tidy_sources="^$tidy_root/(palette|app|cli|checker|convert)/"
tidy_count=$(grep -cE "\"file\": \"$tidy_root/(palette|app|cli|checker|convert)/" build/compile_commands.json || true)
[ "$tidy_count" -gt 0 ] || { echo "tidy: no palette/, app/, cli/ or checker/ source in build/compile_commands.json" >&2; exit 1; }
echo "tidy: $tidy_count sources"
# run-clang-tidy-14 always asks for colours; logs read better without them.
run-clang-tidy-14 -p build -quiet -j "$jobs" "$tidy_sources" 2>&1 | sed 's/\x1b\[[0-9;]*m//g'
