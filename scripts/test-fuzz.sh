# Sourced by scripts/test: builds the libFuzzer targets with ASan and UBSan
# under clang and fuzzes each one briefly from the seed corpus, so CI
# catches a regression without spending much time on it.
fuzz_seconds=${TINTWELL_FUZZ_SECONDS:-20}

proc_mounted || stage_needs "needs /proc, which is not mounted (the sanitizers read /proc/self/maps)"
configure_preset fuzz
cmake --build --preset fuzz -j "${jobs:-$(nproc)}"

# The file-level target is bound by file operations, so its work folders go
# to a tmpfs when there is one, under a scratch folder removed afterwards.
fuzz_tmp_root=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp_root=/dev/shm
fuzz_tmp=$(mktemp -d "$fuzz_tmp_root/tintwell-fuzz-run.XXXXXX")
trap 'rm -rf "$fuzz_tmp"' EXIT
# Each target with its dictionary and its seeds.
for fuzz_run in "palette_bytes palette corpus" "palette_file palette corpus" "palette_formats palette corpus" \
  "riff_repair palette corpus" "user_dirs user_dirs user_dirs_corpus"; do
  read -r fuzz_target fuzz_dict fuzz_seeds <<<"$fuzz_run"
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  mkdir -p "build-fuzz/corpus-$fuzz_target"
  echo "fuzzing $fuzz_target for ${fuzz_seconds}s"
  # The text formats refuse lines past 4 KiB: their inputs must be able to
  # grow past that, which libFuzzer's own limit, the largest seed's size, would not let them.
  fuzz_extra=()
  [ "$fuzz_target" != palette_formats ] || fuzz_extra=(-max_len=16384)
  TMPDIR=$fuzz_tmp build-fuzz/fuzz/fuzz_$fuzz_target "${fuzz_extra[@]}" \
    -max_total_time="$fuzz_seconds" -dict="fuzz/$fuzz_dict.dict" \
    -artifact_prefix="build-fuzz/$fuzz_target-" -print_final_stats=1 \
    "build-fuzz/corpus-$fuzz_target" "fuzz/$fuzz_seeds"
done
