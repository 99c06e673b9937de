// The file functions of the formats: an input read whole into memory of
// the library's, with a bound whatever it claims or however long it goes
// on, told apart by its content, decoded by its row; a palette encoded by
// a row and written only by replacing the target whole.
#include <tintwell/palette_formats.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "file_io.h"
#include "format_rows.h"
#include "palette_memory.h"

namespace tintwell {
namespace {

// A stream's bytes are read into a block that doubles from this size, so
// a short pipe costs little and a long one few copies.
constexpr std::size_t kFirstStreamBlock = std::size_t{64} * 1024;

PaletteFileRead FileRefused(FormatRefusal refusal) {
  PaletteFileRead read;
  read.refusal = refusal;
  return read;
}

FormatRefusal Unreadable(int error) {
  FormatRefusal refusal = Refuse(FormatReason::kUnreadable);
  refusal.systemError = error;
  return refusal;
}

FormatRefusal OutOfMemory(std::uint64_t bytes) { return Refuse(FormatReason::kOutOfMemory, 0, bytes); }

FormatRefusal TooLarge(std::uint64_t size) {
  return Refuse(FormatReason::kTooLarge, 0, kLargestPaletteFile, size);
}

const FormatRow& RiffRow() { return PaletteFormats().front(); }

bool BeginsWith(ByteSpan bytes, const char (&code)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), code, 4) == 0;
}

// What PaletteSource and PaletteReader share: bytes in order.
class Bytes {
 public:
  explicit Bytes(PaletteSource& source) : source_(&source) {}
  explicit Bytes(PaletteReader& reader) : reader_(&reader) {}
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) {
    return source_ != nullptr ? source_->Read(buffer, error) : reader_->Read(buffer, error);
  }

 private:
  PaletteSource* source_ = nullptr;
  PaletteReader* reader_ = nullptr;
};

// The input's bytes, read to its end into a block of its own.
struct Whole {
  HeapBlock<std::uint8_t> block;
  std::size_t size = 0;
};

// Reads to the end, into one block of the reported size and one byte more
// where the size is known, so a file read as it claims costs one block and
// no copy; a stream, or a file that grows, doubles its block up to one byte
// past the largest a palette file has, so it never holds more than one and
// a half times that.
std::optional<Whole> ReadWhole(Bytes bytes, std::uint64_t reported, FormatRefusal& refusal) {
  if (reported != kUnknownFileSize && reported > kLargestPaletteFile) {
    refusal = TooLarge(reported);
    return std::nullopt;
  }
  std::size_t capacity =
      reported != kUnknownFileSize ? static_cast<std::size_t>(reported) + 1 : kFirstStreamBlock;
  Whole whole{AllocateBlock<std::uint8_t>(capacity), 0};
  if (whole.block == nullptr) {
    refusal = OutOfMemory(capacity);
    return std::nullopt;
  }
  while (true) {
    const std::size_t want = capacity - whole.size;
    int error = 0;
    const std::size_t got = bytes.Read(std::span(whole.block.get() + whole.size, want), error);
    whole.size += got;
    if (error != 0) {
      refusal = Unreadable(error);
      return std::nullopt;
    }
    if (got < want) return whole;
    if (whole.size > kLargestPaletteFile) {
      refusal = TooLarge(reported != kUnknownFileSize && reported > whole.size ? reported : 0);
      return std::nullopt;
    }
    // Where the next doubling would pass the bound, straight to it: the copy
    // then holds at most half the bound beside it, never the whole.
    const std::uint64_t bound = kLargestPaletteFile + 1;
    const std::uint64_t doubled = std::uint64_t{capacity} * 2;
    const auto larger = static_cast<std::size_t>(doubled * 2 > bound ? bound : doubled);
    HeapBlock<std::uint8_t> grown = AllocateBlock<std::uint8_t>(larger);
    if (grown == nullptr) {
      refusal = OutOfMemory(larger);
      return std::nullopt;
    }
    std::memcpy(grown.get(), whole.block.get(), whole.size);
    whole.block = std::move(grown);
    capacity = larger;
  }
}

// Decodes the whole input `bytes` into `memory`.
void Decode(ByteSpan bytes, PaletteMemory& memory, const ReadOptions& options, PaletteFileRead& read) {
  read.size = bytes.size();
  read.headSize = std::min(bytes.size(), kFormatHeadSize);
  if (read.headSize != 0) std::memcpy(read.head, bytes.data(), read.headSize);
  const bool riff = BeginsWith(bytes, "RIFF");
  const FormatRow* row = RecognisePaletteFormat(bytes.first(read.headSize), bytes.size());
  // A RIFF file of another form, or RIFX, is told what the loader tells it.
  if (row == nullptr && (riff || BeginsWith(bytes, "RIFX"))) row = &RiffRow();
  if (options.repairRiff && riff) row = &RiffRow();
  if (row == nullptr) {
    read.refusal = Refuse(FormatReason::kUnknownFormat);
    return;
  }
  read.format = row;
  const std::size_t room = PaletteRoom(bytes.size());
  if (!memory.Allocate(room)) {
    read.refusal = OutOfMemory(room);
    return;
  }
  const PaletteRead decoded = options.repairRiff && riff
                                  ? RepairRiffPalette(bytes, memory.Bytes(), read.repairs)
                                  : row->read(bytes, memory.Bytes());
  read.palette = decoded.palette;
  read.refusal = decoded.refusal;
  if (!decoded) memory.Release();
}

PaletteFileRead ReadFrom(Bytes bytes, std::uint64_t reported, PaletteMemory& memory,
                         const ReadOptions& options) {
  PaletteFileRead read;
  std::optional<Whole> whole = ReadWhole(bytes, reported, read.refusal);
  if (!whole) return read;
  Decode(ByteSpan(whole->block.get(), whole->size), memory, options, read);
  return read;
}

PaletteFileRead ReadFile(InputFile& file, PaletteMemory& memory, const ReadOptions& options) {
  if (!file.IsOpen()) return FileRefused(Unreadable(file.OpenError()));
  return ReadFrom(Bytes(file), file.ReportedSize(), memory, options);
}

// Hands `bytes` to `output`: true when they all went; otherwise `error`
// holds the system's code, or 0 where it gave none.
bool Deliver(const PaletteOutput& output, ByteSpan bytes, int& error) {
  const ByteSpan parts[] = {bytes};
  PartsContents contents(parts);
  error = 0;
  switch (output.What()) {
    case PaletteOutput::Kind::kWriter:
      return output.Writer()->Write(bytes, error);
    case PaletteOutput::Kind::kPath:
      if (output.Path() == nullptr) return false;
      error = ReplaceFileContents(output.Path(), contents);
      return error == 0;
    case PaletteOutput::Kind::kInFolder:
      error = ReplaceFileContents(*output.Folder(), output.Path(), contents);
      return error == 0;
    case PaletteOutput::Kind::kWidePath:
#if defined(_WIN32)
      error = ReplaceFileContents(output.WidePath(), contents);
      return error == 0;
#else
      return false;
#endif
  }
  return false;
}

}  // namespace

PaletteMemory::~PaletteMemory() { Release(); }

PaletteMemory::PaletteMemory(PaletteMemory&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PaletteMemory& PaletteMemory::operator=(PaletteMemory&& other) noexcept {
  if (this != &other) {
    Release();
    block_ = std::exchange(other.block_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PaletteMemory::Release() noexcept {
  if (block_ != nullptr) FreeBytes(block_);
  block_ = nullptr;
  size_ = 0;
}

bool PaletteMemory::Allocate(std::size_t size) noexcept {
  Release();
  block_ = static_cast<std::uint8_t*>(AllocateBytes(size));
  if (block_ == nullptr) return false;
  size_ = size;
  return true;
}

PaletteFileRead ReadPaletteFile(const PaletteInput& input, PaletteMemory& memory,
                                const ReadOptions& options) noexcept {
  memory.Release();
  switch (input.What()) {
    case PaletteInput::Kind::kPath: {
      if (input.Path() == nullptr) return FileRefused(Unreadable(0));
      InputFile file(input.Path());
      return ReadFile(file, memory, options);
    }
    case PaletteInput::Kind::kInFolder: {
      InputFile file(*input.Folder(), input.Path());
      return ReadFile(file, memory, options);
    }
    case PaletteInput::Kind::kWidePath: {
#if defined(_WIN32)
      InputFile file(input.WidePath());
      return ReadFile(file, memory, options);
#else
      return FileRefused(Unreadable(0));
#endif
    }
    case PaletteInput::Kind::kReader:
      return ReadFrom(Bytes(*input.Reader()), kUnknownFileSize, memory, options);
  }
  return FileRefused(Unreadable(0));
}

bool WritePaletteFile(const Palette& palette, const FormatRow& row, const PaletteOutput& output,
                      const WriteOptions& options, FormatRefusal& refusal) noexcept {
  refusal = {};
  const PaletteWrite size = row.encodedSize(palette, options);
  if (!size) {
    refusal = size.refusal;
    return false;
  }
  const HeapBlock<std::uint8_t> buffer = AllocateBlock<std::uint8_t>(size.size);
  if (buffer == nullptr) {
    refusal = OutOfMemory(size.size);
    return false;
  }
  const PaletteWrite written = row.write(palette, options, std::span(buffer.get(), size.size));
  if (!written) {
    refusal = written.refusal;
    return false;
  }
  int error = 0;
  if (Deliver(output, ByteSpan(buffer.get(), written.size), error)) return true;
  refusal = Refuse(FormatReason::kWriteFailed);
  refusal.systemError = error;
  return false;
}

}  // namespace tintwell
