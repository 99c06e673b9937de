#include "replace_file.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A file written beside its target and renamed over it. It is removed
// unless renamed, but only when this object created it: whatever already
// stood at its name is not ours to delete.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // Best effort: a temporary file that cannot be removed changes no target.
    if (created_) (void)std::remove(path_.c_str());
  }

  bool Write(std::span<const ByteSpan> parts) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    created_ = true;
    for (const ByteSpan part : parts) {
      out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
    }
    // Closing flushes; a full disk often shows only here.
    out.close();
    return !out.fail();
  }

  bool RenameOver(const char* target) {
    if (!::RenameOver(path_.c_str(), target)) return false;
    created_ = false;
    return true;
  }

 private:
  std::string path_;
  bool created_ = false;
};

}  // namespace

bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts) {
  try {
    TemporaryFile temporary(std::string(path) + ".tmp");
    return temporary.Write(parts) && temporary.RenameOver(path);
  } catch (...) {
    return false;
  }
}
