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

# ctest "$@", its output shown as it comes. How many tests passed, failed
# and skipped, and each skipped test with its reason, go to the stage's notes
# (see run_stage), read from ctest's JUnit report rather than from the
# output, whose lines a test's own output can imitate.
run_ctest() {
  local work status=0
  work=$(mktemp -d "${run_tmp:-${TMPDIR:-/tmp}}/ctest.XXXXXX")
  ctest --output-junit "$work/junit.xml" "$@" 2>&1 | tee "$work/log" || status=$?
  if [ -n "${STAGE_NOTES:-}" ]; then
    if [ -s "$work/junit.xml" ]; then
      junit_results "$work/junit.xml" >>"$STAGE_NOTES"
    else
      # No report (ctest ended before writing it): its closing list, without reasons.
      echo "tests ? ? $(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$work/log" || true)" >>"$STAGE_NOTES"
    fi
  fi
  rm -rf "$work"
  return "$status"
}

# Reads ctest's JUnit report $1: one line "tests PASSED FAILED SKIPPED",
# then "skipped NAME<tab>REASON" for each test skipped. A GoogleTest case's
# reason is the message GTEST_SKIP gave (the lines between "FILE:LINE:
# Skipped" and "[  SKIPPED ]"); a script's, its last "SKIP: " line, or else
# its last line. A parameterised case's "# GetParam() = ..." is left out of
# its name, which already holds the parameter's name.
junit_results() {
  LC_ALL=C awk '
    function attribute(line, key) {
      if (!match(line, " " key "=\"[^\"]*\"")) return ""
      return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
    }
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function flat(text) {
      gsub(/[\t\r]/, " ", text); gsub(/  +/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text)
      return length(text) > 300 ? substr(text, 1, 297) "..." : text
    }
    function finish(   reason) {
      if (name == "") return
      if (status == "run") passed++
      else if (status == "fail") failed++
      else if (status == "notrun" && (kind ~ /^SKIP_RETURN_CODE/ || kind == "SKIP_REGULAR_EXPRESSION_MATCHED")) {
        skipped++
        reason = gtest_seen ? gtest : (skip_line != "" ? skip_line : last_line)
        reason = flat(reason)
        names[skipped] = name
        reasons[skipped] = reason == "" ? "(no reason given)" : reason
      } else if (status != "disabled") failed++  # not run for a missing program or a fixture that failed
      name = ""
    }
    function output_line(line) {
      line = unescape(line)
      if (in_gtest) {
        if (line ~ /^\[  SKIPPED \]/) { in_gtest = 0; return }
        gtest = gtest (gtest == "" || line == "" ? "" : " ") line
        return
      }
      if (line ~ /:[0-9]+: Skipped$/) { in_gtest = gtest_seen = 1; if (gtest != "") gtest = gtest ";"; return }
      if (line ~ /^SKIP: /) skip_line = substr(line, 7)
      if (line ~ /[^ \t\r]/) last_line = line
    }
    /^[ \t]*<testcase / {
      finish()
      name = attribute($0, "name"); status = attribute($0, "status")
      sub(/  # GetParam\(\) = .*$/, "", name)
      kind = gtest = skip_line = last_line = ""; in_gtest = gtest_seen = in_out = 0
      next
    }
    name == "" { next }
    !in_out && /^[ \t]*<skipped / { kind = attribute($0, "message"); next }
    !in_out && /^[ \t]*<system-out>/ { in_out = 1; sub(/^[ \t]*<system-out>/, "") }
    in_out {
      line = $0
      if (sub(/<\/system-out>$/, "", line)) { in_out = 0; if (line != "") output_line(line); next }
      output_line(line)
    }
    END {
      finish()
      print "tests", passed + 0, failed + 0, skipped + 0
      for (i = 1; i <= skipped; i++) print "skipped " names[i] "\t" reasons[i]
    }' "$1"
}

# The stages of scripts/test. run_stage NAME COMMAND... first checks the
# Debian packages stage_packages[NAME] names: where any is missing the stage
# is skipped, naming them (under CI=true it fails), and nothing is configured.
# Otherwise it runs the command in a subshell that stops at its first failing
# command, times it and keeps its result for print_stages; an exit code of
# 77 means skipped, and so does a test run in which every test skipped. A
# failed stage does not stop the later ones; print_stages then returns
# non-zero. TINTWELL_STAGES, when set, names the only stages to run.
declare -A stage_packages=()
stage_results=()
# Every package a skipped stage missed, for the one line print_stages ends with.
skipped_for_packages=()
# "STAGE<tab>TEST<tab>REASON" for each test a stage's ctest skipped.
skipped_tests=()
# The tests of every stage's ctest, added up, once any ctest ran.
tests_counted='' tests_passed=0 tests_failed=0 tests_skipped=0
# The stages whose command ran and did not skip; the packages stage installs
# and tests nothing, and is not counted.
stages_ran=0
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
  STAGE_NOTES=$(mktemp "${run_tmp:-${TMPDIR:-/tmp}}/stage.XXXXXX")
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
  # The notes the stage left: its tests' counts and skips, and lines of its own.
  local counts passed failed skipped line
  counts=$(awk '$1 == "tests" { seen = 1; for (i = 2; i <= 4; i++) n[i] = $i == "?" || n[i] == "?" ? "?" : n[i] + $i }
    END { if (seen) print n[2], n[3], n[4] }' "$STAGE_NOTES")
  if [ -n "$counts" ]; then
    read -r passed failed skipped <<<"$counts"
    tests_counted=1
    [ "$passed" = "?" ] || tests_passed=$((tests_passed + passed))
    [ "$failed" = "?" ] || tests_failed=$((tests_failed + failed))
    tests_skipped=$((tests_skipped + skipped))
    case $skipped in
      0) note="no test skipped" ;;
      1) note="1 test skipped" ;;
      *) note="$skipped tests skipped" ;;
    esac
    # Built, yet nothing tested: that passes nothing.
    if [ "$result" = passed ] && [ "$passed" = 0 ] && [ "$failed" = 0 ] && [ "$skipped" != 0 ]; then
      result=skipped note="no test ran: all $skipped skipped"
    fi
    [ "$skipped" = 0 ] || [ "$passed" = "?" ] || note="$note, listed below"
  fi
  # Not read through <(...), which needs /dev/fd and so /proc.
  while IFS= read -r line; do
    [ -z "$line" ] || skipped_tests+=("$name"$'\t'"$line")
  done <<<"$(sed -n 's/^skipped //p' "$STAGE_NOTES")"
  local own
  own=$(sed -n 's/^note //p' "$STAGE_NOTES" | paste -sd ';' -)
  [ -z "$own" ] || note="${note:+$note; }$own"
  rm -f "$STAGE_NOTES"
  unset STAGE_NOTES
  [ "$name" = packages ] || [ "$result" = skipped ] || stages_ran=$((stages_ran + 1))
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

# Skips the stage for want of a prerequisite, saying why in its entry in
# the summary too; under CI=true it fails. Usage: stage_needs WHY
stage_needs() {
  stage_note "$*"
  missing_prerequisite "$*"
}

# One line per stage: its name, result, time and notes; each skipped test
# with its stage and reason; when stages were skipped for want of packages,
# the one line that installs them all; and the tests of all stages, added
# up, where any ran. Non-zero when a stage failed, and when no stage ran, which passed
# nothing.
print_stages() {
  local line name result ms note failed=0
  echo
  echo "stage        result      time"
  for line in "${stage_results[@]}"; do
    read -r name result ms note <<<"$line"
    printf '%-12s %-8s %5d.%d s%s\n' "$name" "$result" $((ms / 1000)) $((ms % 1000 / 100)) "${note:+  $note}"
    [ "$result" = failed ] && failed=1
  done
  if [ ${#skipped_tests[@]} -gt 0 ]; then
    local stage test why
    echo
    echo "Tests skipped, each with its reason:"
    for line in "${skipped_tests[@]}"; do
      IFS=$'\t' read -r stage test why <<<"$line"
      printf '  %-9s %s: %s\n' "$stage" "$test" "$why"
    done
  fi
  if [ "$stages_ran" -eq 0 ]; then
    echo
    echo "Nothing was tested: no stage ran. Each was left out, for want of Debian"
    echo "packages or of another prerequisite, or because TINTWELL_STAGES did not name it."
    failed=1
  fi
  if [ ${#skipped_for_packages[@]} -gt 0 ]; then
    local all
    all=$(printf '%s\n' "${skipped_for_packages[@]}" | sort -u | tr '\n' ' ')
    echo
    echo "Stages were left out for want of Debian packages. Install them all, as root"
    echo "(in a root shell without sudo; otherwise with sudo before it), and run again:"
    echo "  $(install_line "${all% }")"
  fi
  if [ -n "$tests_counted" ]; then
    echo
    echo "tests: $tests_passed passed, $tests_failed failed, $tests_skipped skipped"
  fi
  return "$failed"
}
