// The check that the system's own record may stand in for tintwell's,
// which only Windows has.
#include <windows.h>

#include <tintwell/palette.h>

#include "../palette_file.h"

namespace tintwell {

static_assert(sizeof(::LOGPALETTE) == sizeof(LOGPALETTE) && sizeof(::PALETTEENTRY) == sizeof(PALETTEENTRY),
              "the system's record must have tintwell's layout");
static_assert(offsetof(::LOGPALETTE, palNumEntries) == offsetof(LOGPALETTE, palNumEntries) &&
                  offsetof(::LOGPALETTE, palPalEntry) == offsetof(LOGPALETTE, palPalEntry),
              "the system's record must have tintwell's layout");

}  // namespace tintwell
