# Sourced by scripts/test: every C and C++ file in the tree as .clang-format
# lays it out; run `clang-format-14 -i FILE` to fix one.
git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | xargs -0 clang-format-14 --dry-run --Werror
echo "format: $(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | wc -l) files as .clang-format lays them out"
