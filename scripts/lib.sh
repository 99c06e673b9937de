# Shared by the project's scripts.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Installs the Debian packages among "$@" that are not installed yet.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    # Without root, apt-get can only work through a sudo that asks nothing here.
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
      echo "missing Debian packages; as root run: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo -n)
  fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The stages of scripts/test. run_stage NAME COMMAND... runs the command in a
# subshell that stops at its first failing command, times it and keeps its
# result for print_stages; an exit code of 77 means skipped. A failed stage
# does not stop the later ones; print_stages then returns non-zero.
# TINTWELL_STAGES, when set, names the only stages to run.
stage_results=()
run_stage() {
  local name=$1 result status start elapsed
  shift
  if [ -n "${TINTWELL_STAGES:-}" ] && [[ " $TINTWELL_STAGES " != *" $name "* ]]; then
    stage_results+=("$name skipped 0 (not in TINTWELL_STAGES)")
    return 0
  fi
  echo "=== $name"
  start=$(date +%s%N)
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
  stage_results+=("$name $result $elapsed")
  echo "=== $name: $result"
}

# One line per stage: its name, result and time. Non-zero when one failed.
print_stages() {
  local line name result ms note failed=0
  echo
  echo "stage        result      time"
  for line in "${stage_results[@]}"; do
    read -r name result ms note <<<"$line"
    printf '%-12s %-8s %5d.%d s%s\n' "$name" "$result" $((ms / 1000)) $((ms % 1000 / 100)) "${note:+  $note}"
    [ "$result" = failed ] && failed=1
  done
  return "$failed"
}
