// Fixtures shared by the palette suites: hand-made palette files built field
// by field, and an independent listing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tintwell/palette.h>
#include "scratch_dir.h"

using Bytes = std::vector<std::uint8_t>;
using Entry = std::array<std::uint8_t, 4>;  // red, green, blue, flags

Bytes ReadBytes(const std::string& path);
// Nothing when the file cannot be opened.
std::optional<Bytes> ReadBytesIfPresent(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes TextBytes(const std::string& text);

// A palette file laid out field by field; every field can be spoiled.
struct PaletteFileFields {
  std::string riffId = "RIFF";
  std::optional<std::uint32_t> riffSize;  // default: 12 + D + trailer
  std::string formType = "PAL ";
  std::string chunkId = "data";
  std::optional<std::uint32_t> dataSize;  // default: the record's length
  std::uint16_t version = 0x0300;
  std::optional<std::uint16_t> numEntries;  // default: entries.size()
  std::vector<Entry> entries;
  std::optional<Bytes> record;  // replaces version, count and entries
  Bytes surplus;                // after the entries, counted in D
  Bytes trailer;                // in the RIFF payload after the chunk
  Bytes beyond;                 // after the RIFF payload

  Bytes Build() const;
};

std::vector<Entry> GreyRamp();
// Every entry distinct in index and channels.
std::vector<Entry> Pattern(std::size_t count);
// The listing as the C library formats it, to compare ours against.
std::string ReferenceListing(const std::vector<Entry>& entries);
std::string Line(unsigned index, unsigned red, unsigned green, unsigned blue);

// A listing handed to a sink, kept whole.
class StringSink final : public tintwell::ListingSink {
 public:
  bool Write(std::string_view piece) noexcept override {
    text.append(piece);
    return true;
  }
  std::string text;
};

// A LOGPALETTE with its entries, in storage aligned for the record.
class Record {
 public:
  explicit Record(const std::vector<Entry>& entries, std::uint16_t version = 0x0300);
  const tintwell::LOGPALETTE* get() const { return storage_.data(); }

 private:
  std::vector<tintwell::LOGPALETTE> storage_;
};
