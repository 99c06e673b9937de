// The checks of a file named by a path, flattened: InputFile's opening,
// reads and closing inline in the load, so that a check of many small files
// spends its time in their system calls. Included once, by each platform's
// file_io.cpp, whose InputFile definitions the compiler then inlines here.
#pragma once

#include "palette_file.h"

namespace tintwell {

[[gnu::flatten]] bool CheckInputFile(const char* path, PaletteStatus& status, PaletteFacts& facts) noexcept {
  return CheckFile(InputFile(path), status, facts);
}

[[gnu::flatten]] bool CheckInputFile(const char* path, PaletteStatus& status, PaletteFacts& facts,
                                     ReaderViews& readers, load::ModelViews::SeeFunction see) noexcept {
  return CheckFile(InputFile(path), status, facts, load::ModelViews(readers, see));
}

}  // namespace tintwell
