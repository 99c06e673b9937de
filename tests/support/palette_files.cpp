/*
 * Builds palette files in memory as little-endian RIFF bytes, reads and writes whole files, and
 * formats listings to compare against. An entry list from GreyRamp or Pattern can go three ways:
 * into PaletteFileFields for a file image, into ReferenceListing for text, or into Record for an
 * in-memory LOGPALETTE. File errors are thrown as std::runtime_error, except that
 * ReadBytesIfPresent returns nothing when the open fails.
 */
#include "palette_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Bytes> ReadBytesIfPresent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

namespace {

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutCode(Bytes& out, const std::string& code) { out.insert(out.end(), code.begin(), code.end()); }

}  // namespace

// Works from the inside out, because each default size is the length of a part already finished.
// 256 entries give a chunk of 4 + 1024 = 1028 bytes, a payload of 12 + 1028 = 1040 and a file of
// 1048. An override changes only the number stored, never the bytes that follow. No pad byte is
// added after an odd chunk; a case that wants one puts it in the trailer.
Bytes PaletteFileFields::Build() const {
  Bytes chunk;
  if (record) {
    chunk = *record;
  } else {
    Put16(chunk, version);
    Put16(chunk, numEntries.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const Entry& entry : entries) chunk.insert(chunk.end(), entry.begin(), entry.end());
  }
  chunk.insert(chunk.end(), surplus.begin(), surplus.end());

  Bytes payload;
  PutCode(payload, formType);
  PutCode(payload, chunkId);
  Put32(payload, dataSize.value_or(static_cast<std::uint32_t>(chunk.size())));
  payload.insert(payload.end(), chunk.begin(), chunk.end());
  payload.insert(payload.end(), trailer.begin(), trailer.end());

  Bytes file;
  PutCode(file, riffId);
  Put32(file, riffSize.value_or(static_cast<std::uint32_t>(payload.size())));
  file.insert(file.end(), payload.begin(), payload.end());
  file.insert(file.end(), beyond.begin(), beyond.end());
  return file;
}

std::vector<Entry> GreyRamp() {
  std::vector<Entry> entries;
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(255 - i);
    entries.push_back({v, v, v, 0});
  }
  return entries;
}

// Red and green hold the index's low and high bytes, so entries stay distinct up to 65536 of them.
// Entry 300 is {44, 1, 103, 220}.
std::vector<Entry> Pattern(std::size_t count) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                       static_cast<std::uint8_t>(i * 37 + 11), static_cast<std::uint8_t>(i * 5)});
  }
  return entries;
}

// The index is padded with spaces and the channels with zeros: 7, 5, 0, 248 gives "[  7]:
// (005,000,248)" and CR LF.
std::string Line(unsigned index, unsigned red, unsigned green, unsigned blue) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, "[%3u]: (%03u,%03u,%03u)\r\n", index, red, green, blue);
  return std::string(line, static_cast<std::size_t>(length));
}

std::string ReferenceListing(const std::vector<Entry>& entries) {
  std::string listing;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    listing += Line(static_cast<unsigned>(i), entries[i][0], entries[i][1], entries[i][2]);
  }
  return listing;
}

// The storage is the header and entries in bytes, rounded up to whole LOGPALETTEs, plus one more.
Record::Record(const std::vector<Entry>& entries, std::uint16_t version)
    : storage_((4 + 4 * entries.size() + sizeof(tintwell::LOGPALETTE) - 1) / sizeof(tintwell::LOGPALETTE) +
               1) {
  tintwell::LOGPALETTE& record = storage_.front();
  record.palVersion = version;
  record.palNumEntries = static_cast<std::uint16_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    record.palPalEntry[i] =
        tintwell::PALETTEENTRY{entries[i][0], entries[i][1], entries[i][2], entries[i][3]};
  }
}
