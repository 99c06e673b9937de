// The forms of the file functions that only Windows has: paths in UTF-16,
// and the check that the system's own record may stand in for tintwell's.
#include <windows.h>

#include <tintwell/palette.h>

#include "../palette_file.h"

namespace tintwell {

static_assert(sizeof(::LOGPALETTE) == sizeof(LOGPALETTE) && sizeof(::PALETTEENTRY) == sizeof(PALETTEENTRY),
              "the system's record must have tintwell's layout");
static_assert(offsetof(::LOGPALETTE, palNumEntries) == offsetof(LOGPALETTE, palNumEntries) &&
                  offsetof(::LOGPALETTE, palPalEntry) == offsetof(LOGPALETTE, palPalEntry),
              "the system's record must have tintwell's layout");

bool CheckPaletteFile(const wchar_t* path, PaletteStatus& status, PaletteFacts& facts) noexcept {
  return CheckFile(InputFile(path), status, facts);
}

bool ListPaletteFile(const wchar_t* path, ListingSink& sink, PaletteStatus& status) noexcept {
  return ListRecord(LoadRecord(InputFile(path), status, nullptr), sink, status);
}

bool ListPaletteFile(const wchar_t* path, ListingSink& sink, PaletteStatus& status,
                     PaletteFacts& facts) noexcept {
  return ListRecord(LoadRecord(InputFile(path), status, &facts), sink, status);
}

}  // namespace tintwell
