# Sourced by every script and shell test: failing, the rule for missing
# prerequisites, and the time a build is made at.

# Sourced once or more: a second readonly would fail.
[ -n "${SKIP_CODE:-}" ] || readonly SKIP_CODE=77

# FAIL_CONTEXT, when set, is named in the message; FAIL_LOG, when set and not
# empty, has its last lines shown after it.
fail() {
  echo "FAIL${FAIL_CONTEXT:+ ($FAIL_CONTEXT)}: $*" >&2
  if [ -n "${FAIL_LOG:-}" ] && [ -s "$FAIL_LOG" ]; then tail -n 40 "$FAIL_LOG" >&2; fi
  exit 1
}

# A CI run must have every prerequisite, so there a missing one fails;
# elsewhere the test is skipped, saying why. Usage: missing_prerequisite WHY
missing_prerequisite() {
  [ "${CI:-}" = true ] && fail "missing under CI: $*"
  echo "SKIP: $*"
  exit "$SKIP_CODE"
}

# Missing tools, by the rule above.
need_tools() {
  local missing=() tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] || missing_prerequisite "missing ${missing[*]}; scripts/test installs them"
}

# Fails, naming WHAT, unless the files EXPECTED and GOT hold the same lines;
# the difference, or why diff could not tell, is the message. Lists are
# compared as files, not through <(...), which needs /dev/fd and so /proc.
# Usage: same_lines WHAT EXPECTED GOT
same_lines() {
  local report status=0
  report=$(diff "$2" "$3" 2>&1) || status=$?
  case $status in
    0) ;;
    1) fail "$1 (< expected, > got):"$'\n'"$report" ;;
    *) fail "$1: diff could not compare them: $report" ;;
  esac
}

# Whether the process file system is mounted at /proc: a chroot or a
# container may have none.
proc_mounted() {
  [ "$(stat -f -c %T /proc 2>/dev/null)" = proc ]
}

# /proc, by the rule above. Usage: need_proc [WHAT READS IT]
need_proc() {
  proc_mounted || missing_prerequisite "needs /proc, which is not mounted${1:+ ($1)}"
}

# The time a build of the checkout DIR (default: this folder) is made at, in
# seconds since 1970: SOURCE_DATE_EPOCH when set, else the commit's time, so
# one commit gives one set of artefacts. Without either it says why on
# stderr (git missing, or no checkout) and returns non-zero.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    return 0
  fi
  if ! command -v git >/dev/null 2>&1; then
    echo "SOURCE_DATE_EPOCH is not set and git is not installed (Debian: git) to read the commit's time" >&2
    return 1
  fi
  git -C "${1:-.}" log -1 --format=%ct 2>/dev/null && return 0
  echo "SOURCE_DATE_EPOCH is not set and $(cd "${1:-.}" && pwd) is not a git checkout with a commit" >&2
  return 1
}
