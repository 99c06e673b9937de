// The files a successful run leaves, the grey ramp's palette file and its
// listing, computed from their formats alone and never from the library.
#pragma once

#include <string>

namespace support {

const std::string& ExpectedPaletteFile();
const std::string& ExpectedListing();

}  // namespace support
