// The palette files' I/O through the platform's own calls. The shared code
// here names the temporary file; each platform's file_io.cpp does the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "palette_format.h"

namespace tintwell {

class ReaderViews;  // <tintwell/palette_readers.h>
namespace load {
class ModelViews;  // palette_load.h
}

// What a replaced file is filled with, piece by piece.
class FileContents {
 public:
  // The next piece, valid until the next call; empty once there is no more.
  virtual ByteSpan Next() noexcept = 0;
  // Back to the first piece, for a writer that has to start over.
  virtual void Restart() noexcept = 0;

 protected:
  FileContents() = default;
  FileContents(const FileContents&) = default;
  FileContents& operator=(const FileContents&) = default;
  ~FileContents() = default;
};

// Writes `contents` to a new file of its own beside `path`,
// flushes it to the disk and renames it over `path`. Gives 0, or on any
// failure the system's error code for the step that failed (errno, or
// GetLastError on Windows), with that file removed and an existing `path`
// left exactly as it was. Nothing but the file it created is ever written,
// renamed or removed; a link at `path` is replaced, what it points to is left
// alone. Never throws.
//
// On Linux the new file has no name at all while it is written and flushed,
// where the file system allows that (O_TMPFILE, named through /proc once
// whole); elsewhere it has a hidden temporary name from the start. From the
// moment that name exists until it is renamed over `path` or removed, the
// calling thread holds back SIGHUP, SIGINT and SIGTERM: a process ended by
// one of them leaves no temporary file, as the signal takes effect, in the
// way the caller arranged, right after. Only SIGKILL or a crash in that span
// can leave one. A program with other threads gets this only if they block
// those signals too (or one of them takes them with sigwait); a signal sent
// to the process may otherwise go to a thread that does not block it. SIGXFSZ
// is held back around the writes, so a file over RLIMIT_FSIZE gives EFBIG
// instead of ending a caller that left the signal at its default; unless the
// caller blocks it itself, the signal that write raised is taken back. After
// the rename the folder is flushed too, so the new name survives a power
// cut; a failure of that flush still gives 0, as the file is in place by then.
// A folder the user may write and search but not read is held by O_PATH,
// which cannot be flushed, so that flush is left out there.
int ReplaceFileContents(const char* path, FileContents& contents) noexcept;
// The same for the file `name`, a name without folders, in `folder`.
int ReplaceFileContents(const PaletteFolder& folder, const char* name, FileContents& contents) noexcept;
#if defined(_WIN32)
// The same for a UTF-16 path, which no code page may hold.
int ReplaceFileContents(const wchar_t* path, FileContents& contents) noexcept;
#endif

// Contents held in `parts`, one after another.
class PartsContents final : public FileContents {
 public:
  explicit PartsContents(std::span<const ByteSpan> parts) : parts_(parts), rest_(parts) {}
  ByteSpan Next() noexcept override;
  void Restart() noexcept override { rest_ = parts_; }

 private:
  std::span<const ByteSpan> parts_;
  std::span<const ByteSpan> rest_;
};

// A regular file opened for reading, without ever blocking: a folder, a
// FIFO or a device is refused at once. Its reported size is taken on opening.
class InputFile final : public PaletteSource {
 public:
  explicit InputFile(const char* path);
  // The file `name`, a name without folders, in `folder`.
  InputFile(const PaletteFolder& folder, const char* name);
  // A UTF-16 path, on Windows alone.
  explicit InputFile(const wchar_t* path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  [[nodiscard]] bool IsOpen() const { return handle_ != kClosed; }
  // Why it is not open: the system's error code, or 0 for a file that opened
  // but is not a regular file.
  [[nodiscard]] int OpenError() const { return openError_; }
  [[nodiscard]] std::uint64_t ReportedSize() const override { return size_; }
  std::size_t Read(std::span<std::uint8_t> buffer, int& error) override;

 private:
  // Opens `path`, relative to the folder `folder` (a descriptor or handle).
  void Open(std::intptr_t folder, const char* path);

  // The platform's descriptor or handle; both use -1 for none.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::uint64_t size_ = 0;
  int openError_ = 0;
};

// The checks of the file at `path`, as CheckFile of palette_file.h makes
// them, compiled with InputFile's own calls: its reads and its closing are
// then inline, and a check of many small files spends its time in their
// system calls.
bool CheckInputFile(const char* path, PaletteStatus& status, PaletteFacts& facts) noexcept;
// The same with the reader models too, as fast: `see` is
// load::ModelViews::Seer(), given by the caller, so that the models are
// linked only into the programs that call it.
bool CheckInputFile(const char* path, PaletteStatus& status, PaletteFacts& facts, ReaderViews& readers,
                    void (*see)(load::ModelViews& views, PaletteFacts& facts, bool passed)) noexcept;

// The longest name file systems take for one file, in bytes (Linux, in
// UTF-16 units on Windows; never more units than bytes).
inline constexpr std::size_t kLongestFileName = 255;

// The temporary name for a file named `name`, ".<name>.<suffix>", with the
// suffix drawn from `random`, written NUL-terminated into `out`. The name part
// is cut short, at a character's start, so that the whole never passes
// kLongestFileName: a file whose name fits always gets a temporary one.
void TemporaryName(std::string_view name, std::uint64_t random, char (&out)[kLongestFileName + 1]);

}  // namespace tintwell
