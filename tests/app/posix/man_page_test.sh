#!/usr/bin/env bash
# The manual page says what the program does on the points a user relies on:
# each statement below is read from the rendered page and then checked
# against a run of the program.
#   bash man_page_test.sh PAGE PROGRAM
source "$(dirname "$0")/../../support/shell_support.sh"
page=$1 program=$(realpath "$2")
need_tools man strace
work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-man.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The page as a user reads it, with every run of blanks and line breaks made one blank.
text=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" 2>/dev/null | col -b | tr -s ' \n' '  ')
says() {
  grep -qF -- "$1" <<<"$text" || fail "the page no longer says: $1"
}

run() {
  code=0
  env -i PATH=/usr/bin:/bin "$@" "$program" >"$work/out" 2>"$work/err" </dev/null || code=$?
}

# Exit status: always 0.
says "always exits with status 0, whether or not it succeeded"
mkdir -p "$work/gone"
run HOME="$work/gone"
[ "$code" -eq 0 ] || fail "a failed run exited $code"
echo "exit status 0 on failure, as the page says"

# The line on failure: the page's example, with its home folder.
says "tintwell: Loading Failed! The desktop folder /home/ana/Desktop does not exist."
[ "$(cat "$work/err")" = "tintwell: Loading Failed! The desktop folder $work/gone/Desktop does not exist." ] ||
  fail "the line was: $(cat "$work/err")"
echo "the failure line is the page's example"

# The temporary names: .NAME. and eight random letters and digits.
says "a hidden name, .NAME.XXXXXXXX with eight random letters and digits, and renamed over NAME"
mkdir -p "$work/home/Desktop"
code=0
env -i PATH=/usr/bin:/bin HOME="$work/home" strace -f -qq -e trace=linkat,renameat,renameat2,openat \
  -o "$work/trace" "$program" >"$work/out" 2>"$work/err" </dev/null || code=$?
[ "$code" -eq 0 ] && [ ! -s "$work/err" ] || fail "the traced run failed: $(cat "$work/err")"
for name in newpal.pal result.txt; do
  grep -qE "rename[a-z0-9]*\(.*\"\\.${name//./\\.}\\.[a-z0-9]{8}\", .*\"$name\"" "$work/trace" ||
    fail "no $name was renamed from .$name.XXXXXXXX: $(grep -E 'rename|link' "$work/trace")"
done
echo "both files were renamed into place from .NAME. and eight letters and digits"

# XDG_CONFIG_HOME counts only when absolute.
says "when XDG_CONFIG_HOME is not an absolute path (unset, empty or relative), ~/.config/user-dirs.dirs is read"
mkdir -p "$work/cwd/config" "$work/home/.config" "$work/home/Bureau" "$work/decoy"
echo "XDG_DESKTOP_DIR=\"$work/decoy\"" >"$work/cwd/config/user-dirs.dirs"
echo 'XDG_DESKTOP_DIR="$HOME/Bureau"' >"$work/home/.config/user-dirs.dirs"
(cd "$work/cwd" && run HOME="$work/home" XDG_CONFIG_HOME=config)
[ -s "$work/home/Bureau/newpal.pal" ] && [ -z "$(ls -A "$work/decoy")" ] ||
  fail "a relative XDG_CONFIG_HOME was read: $(cat "$work/err")"
echo "a relative XDG_CONFIG_HOME is passed over, as the page says"

# HOME: the page's rule, which the desktop lookup's own tests check against
# the password database.
says "or the password database's entry when HOME is not an absolute path (unset, empty or relative)"
