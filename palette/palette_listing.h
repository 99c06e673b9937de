// The listing of a checked record, one line per colour, formatted without
// the C library: it is most of a run's own work. Private to the library and
// its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tintwell {

// The longest listing line: a five-digit index.
inline constexpr std::size_t kLongestListingLine = 24;

// Writes the listing lines of the `count` entries of `record` from index
// `first` on at `out`, one line per entry as "[%3d]: (%03d,%03d,%03d)\r\n"
// formats index, red, green, blue, and gives the end of what it wrote.
// `record` must hold 4 + 4 * (first + count) bytes, `first + count` must not
// pass 65535, and `out` must have room for count * kLongestListingLine
// characters.
char* WritePaletteListing(std::span<const std::uint8_t> record, std::uint32_t first, std::uint32_t count,
                          char* out) noexcept;

// The listing of a record, a piece of up to kListingPieceLines lines at a
// time, so that a listing of any length needs only this much room.
class ListingPieces {
 public:
  static constexpr std::uint32_t kListingPieceLines = 256;

  ListingPieces(std::span<const std::uint8_t> record, std::uint32_t count) : record_(record), count_(count) {}
  // The next piece, valid until the next call; empty once every line is out.
  std::string_view Next() noexcept;

 private:
  std::span<const std::uint8_t> record_;
  std::uint32_t count_;
  std::uint32_t next_ = 0;
  char text_[kListingPieceLines * kLongestListingLine];  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

}  // namespace tintwell
