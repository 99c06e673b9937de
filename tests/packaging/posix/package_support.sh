# Sourced by the package tests: prerequisites, a scratch folder removed on
# exit that holds the tools' temporary files too, and a copy of the working tree built into a .deb the way
# scripts/package-linux.sh builds it.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../support/shell_support.sh"

# The package is built from the files git knows of, so the sources must be a checkout.
need_checkout() {
  git -C "$1" rev-parse --git-dir >/dev/null 2>&1 || missing_prerequisite "$1 is not a git checkout"
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The tools' own temporary files go with it: lintian leaves an mldbm-elf-*
# file in its TMPDIR on every run.
mkdir "$WORK/tmp"
export TMPDIR=$WORK/tmp

# Copies the files git knows of (tracked, or new and not ignored) from
# checkout $1 into folder $2, so no build folder or artefact comes along.
copy_sources() {
  local source=$1 target=$2
  mkdir -p "$target"
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done) |
    tar -C "$source" --null -T - -cf - | tar -C "$target" -xf -
}

# Builds the .deb in the copy $1, at the time of the checkout $2's commit;
# the build's log goes to $1/package.log.
build_package() {
  local tree=$1 checkout=$2 epoch
  epoch=$(source_date_epoch "$checkout") || fail "no commit time in $checkout"
  SOURCE_DATE_EPOCH=$epoch TINTWELL_JOBS=4 bash "$tree/scripts/package-linux.sh" >"$tree/package.log" 2>&1 ||
    fail "scripts/package-linux.sh failed: $(tail -20 "$tree/package.log")"
}
