// A fresh folder for one test, removed with its contents afterwards; shared
// by every suite.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The names in the folder, sorted: shows stray temporary files.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};
