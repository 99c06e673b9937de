#include "replace_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // Best effort: a temporary file that cannot be removed changes no target.
    if (!kept_) (void)std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

bool WriteParts(const std::string& path, std::span<const ByteSpan> parts) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const ByteSpan part : parts) {
    out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
  }
  // Closing flushes; a full disk often shows only here.
  out.close();
  return !out.fail();
}

}  // namespace

bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts) {
  try {
    TemporaryFile temporary(std::string(path) + ".tmp");
    if (!WriteParts(temporary.path(), parts)) return false;
    // Unlike std::rename, this replaces an existing target on Windows too.
    std::error_code error;
    std::filesystem::rename(temporary.path(), path, error);
    if (error) return false;
    temporary.Keep();
    return true;
  } catch (...) {
    return false;
  }
}
