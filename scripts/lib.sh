# Shared by the project's scripts.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The command that installs the Debian packages "$@", as root types it (a
# root shell on a bare system has no sudo; anyone else puts sudo before it).
install_line() {
  echo "apt-get install -y --no-install-recommends $*"
}

# The Debian packages among "$@" that are not installed, on one line. Where
# dpkg is missing (not Debian) nothing can be told, and none is named.
missing_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local missing=() p
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
  done
  echo "${missing[*]}"
}

# Whether apt-get can install here: as root, or through a sudo that asks nothing.
can_install() {
  [ "$(id -u)" -eq 0 ] || { command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; }
}

# Installs the Debian packages "$@" (all of them missing).
install_now() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  echo "installing: $*"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@"
}

# Installs the Debian packages among "$@" that are not installed yet; where
# it cannot, names them all with the line that would, and returns 1.
need_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if ! can_install; then
    echo "missing Debian packages: $missing" >&2
    echo "as root (sudo before it otherwise): $(install_line "$missing")" >&2
    return 1
  fi
  # shellcheck disable=SC2086 # one word a package
  install_now $missing
}

# The folder of configure preset NAME, relative to the tree, as
# CMakePresets.json names it.
preset_binary_dir() {
  awk -v name="$1" '
    /"buildPresets"/ { exit }
    match($0, /"name": "[^"]*"/) { current = substr($0, RSTART + 9, RLENGTH - 10) }
    current == name && match($0, /"binaryDir": "[^"]*"/) {
      dir = substr($0, RSTART + 14, RLENGTH - 15)
      sub(/^\$\{sourceDir\}\//, "", dir)
      print dir
      exit
    }' CMakePresets.json
}

# "--fresh" when the build folder DIR holds a cache from a configure that
# never found its compiler. Such a cache keeps what that run left unset (no
# optimisation in CMAKE_CXX_FLAGS_RELWITHDEBINFO, CMAKE_EXECUTABLE_FORMAT
# Unknown, so no install-time RPATH changes) for every later configure, even
# once the compiler is there.
fresh_if_compilerless() {
  local dir=$1
  if [ -f "$dir/CMakeCache.txt" ] && ! compgen -G "$dir/CMakeFiles/*/CMakeCXXCompiler.cmake" >/dev/null; then
    echo "$dir/CMakeCache.txt is from a configure that found no compiler: configuring afresh" >&2
    echo --fresh
  fi
}

# cmake --preset NAME, afresh where its folder's cache never found a compiler.
configure_preset() {
  local fresh
  fresh=$(fresh_if_compilerless "$(preset_binary_dir "$1")")
  # shellcheck disable=SC2086 # none or one word
  cmake --preset "$1" $fresh
}

# ctest "$@", its output shown as it comes; the number of tests it skipped
# is added to the stage's notes (see run_stage).
run_ctest() {
  local log status=0 skipped
  log=$(mktemp "${TMPDIR:-/tmp}/tintwell-ctest.XXXXXX")
  ctest "$@" 2>&1 | tee "$log" || status=$?
  # Its closing list: "  12 - name (Skipped)".
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  rm -f "$log"
  [ -z "${STAGE_NOTES:-}" ] || echo "skipped_tests $skipped" >>"$STAGE_NOTES"
  return "$status"
}

# The stages of scripts/test. run_stage NAME COMMAND... first checks the
# Debian packages stage_packages[NAME] names: where any is missing the stage
# is skipped, naming them (under CI=true it fails), and nothing is configured.
# Otherwise it runs the command in a subshell that stops at its first failing
# command, times it and keeps its result for print_stages; an exit code of
# 77 means skipped. A failed stage does not stop the later ones;
# print_stages then returns non-zero. TINTWELL_STAGES, when set, names the
# only stages to run.
declare -A stage_packages=()
stage_results=()
# Every package a skipped stage missed, for the one line print_stages ends with.
skipped_for_packages=()
run_stage() {
  local name=$1 result status start elapsed missing note=
  shift
  if ! stage_selected "$name"; then
    stage_results+=("$name skipped 0 (not in TINTWELL_STAGES)")
    return 0
  fi
  echo "=== $name"
  start=$(date +%s%N)
  # shellcheck disable=SC2086 # one word a package
  missing=$(missing_packages ${stage_packages[$name]:-})
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2206 # one word a package
    skipped_for_packages+=($missing)
    if [ "${CI:-}" = true ]; then
      echo "FAIL: missing under CI: $missing" >&2
      result=failed note="missing $missing"
    else
      echo "SKIP: missing Debian packages: $missing (the summary ends with the line that installs them)"
      result=skipped note="missing $(wc -w <<<"$missing") Debian package(s), see below"
    fi
    stage_results+=("$name $result $((($(date +%s%N) - start) / 1000000)) $note")
    echo "=== $name: $result"
    return 0
  fi
  STAGE_NOTES=$(mktemp "${TMPDIR:-/tmp}/tintwell-stage.XXXXXX")
  export STAGE_NOTES
  local errexit=
  [[ $- == *e* ]] && errexit=1
  set +e
  (
    set -euo pipefail
    "$@"
  )
  status=$?
  [ -n "$errexit" ] && set -e
  elapsed=$((($(date +%s%N) - start) / 1000000))
  case $status in
    0) result=passed ;;
    77) result=skipped ;;
    *) result=failed ;;
  esac
  # The notes the stage left: tests skipped, and any line of its own.
  local skipped_tests
  skipped_tests=$(awk '$1 == "skipped_tests" { n += $2; seen = 1 } END { if (seen) print n }' "$STAGE_NOTES")
  case $skipped_tests in
    '') ;;
    0) note="no test skipped" ;;
    1) note="1 test skipped" ;;
    *) note="$skipped_tests tests skipped" ;;
  esac
  local own
  own=$(sed -n 's/^note //p' "$STAGE_NOTES" | paste -sd ';' -)
  [ -z "$own" ] || note="${note:+$note; }$own"
  rm -f "$STAGE_NOTES"
  unset STAGE_NOTES
  stage_results+=("$name $result $elapsed $note")
  echo "=== $name: $result${note:+ ($note)}"
}

# Whether TINTWELL_STAGES, when set, names stage $1.
stage_selected() {
  [ -z "${TINTWELL_STAGES:-}" ] || [[ " $TINTWELL_STAGES " == *" $1 "* ]]
}

# A line for the stage's entry in the summary. Usage: stage_note TEXT
stage_note() {
  [ -z "${STAGE_NOTES:-}" ] || echo "note $*" >>"$STAGE_NOTES"
}

# One line per stage: its name, result, time and notes; then, when stages
# were skipped for want of packages, the one line that installs them all.
# Non-zero when a stage failed.
print_stages() {
  local line name result ms note failed=0
  echo
  echo "stage        result      time"
  for line in "${stage_results[@]}"; do
    read -r name result ms note <<<"$line"
    printf '%-12s %-8s %5d.%d s%s\n' "$name" "$result" $((ms / 1000)) $((ms % 1000 / 100)) "${note:+  $note}"
    [ "$result" = failed ] && failed=1
  done
  if [ ${#skipped_for_packages[@]} -gt 0 ]; then
    local all
    all=$(printf '%s\n' "${skipped_for_packages[@]}" | sort -u | tr '\n' ' ')
    echo
    echo "Stages were left out for want of Debian packages. Install them all, as root"
    echo "(in a root shell without sudo; otherwise with sudo before it), and run again:"
    echo "  $(install_line "${all% }")"
  fi
  return "$failed"
}
