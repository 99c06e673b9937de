# Sourced by scripts/test: builds the libFuzzer targets with ASan and UBSan
# under clang and fuzzes each one briefly from the seed corpus, so CI
# catches a regression without spending much time on it.
fuzz_seconds=${TINTWELL_FUZZ_SECONDS:-20}

configure_preset fuzz
cmake --build --preset fuzz -j "${jobs:-$(nproc)}"

# The file-level target is bound by file operations, so its work folders go
# to a tmpfs when there is one, under a scratch folder removed afterwards.
fuzz_tmp_root=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp_root=/dev/shm
fuzz_tmp=$(mktemp -d "$fuzz_tmp_root/tintwell-fuzz-run.XXXXXX")
trap 'rm -rf "$fuzz_tmp"' EXIT
for fuzz_target in palette_bytes palette_file palette_formats riff_repair; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  mkdir -p "build-fuzz/corpus-$fuzz_target"
  echo "fuzzing $fuzz_target for ${fuzz_seconds}s"
  # The text formats refuse lines past 4 KiB: their inputs must be able to
  # grow past that, which libFuzzer's own limit, the largest seed's size, would not let them.
  fuzz_extra=()
  [ "$fuzz_target" != palette_formats ] || fuzz_extra=(-max_len=16384)
  TMPDIR=$fuzz_tmp build-fuzz/fuzz/fuzz_$fuzz_target "${fuzz_extra[@]}" \
    -max_total_time="$fuzz_seconds" -dict=fuzz/palette.dict \
    -artifact_prefix="build-fuzz/$fuzz_target-" -print_final_stats=1 \
    "build-fuzz/corpus-$fuzz_target" fuzz/corpus
done
