// The names in a folder, sorted, for every suite: shows stray temporary files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// Nothing for a folder that cannot be read.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace support
