# Sourced by the shell tests: the project's common helpers, and the bytes a
# successful run writes, built from the layout rather than taken from the
# program.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

# Writes the given byte values.
bytes() {
  printf "$(printf '\\x%02x' "$@")"
}

# Writes a 32-bit value, little-endian.
le32() {
  bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

# The grey ramp's palette file, built from the RIFF layout.
expected_palette() {
  local entries=256 data i v
  data=$((4 + 4 * entries))
  printf RIFF
  le32 $((data + 12))
  printf 'PAL data'
  le32 "$data"
  bytes 0x00 0x03                           # palVersion 0x0300
  bytes $((entries & 255)) $((entries >> 8)) # palNumEntries
  for ((i = 0; i < entries; i++)); do
    v=$((255 - i))
    bytes "$v" "$v" "$v" 0
  done
}

# The grey ramp's listing, one CR LF line per entry.
expected_listing() {
  local i v
  for ((i = 0; i < 256; i++)); do
    v=$((255 - i))
    printf '[%3d]: (%03d,%03d,%03d)\r\n' "$i" "$v" "$v" "$v"
  done
}
