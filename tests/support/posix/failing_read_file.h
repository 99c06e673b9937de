// A file that opens as a regular file but whose read fails with EIO, as a
// file on a failing disk does, for tests of how such a read is reported.
#pragma once

#include <optional>
#include <string>

namespace support {

// A process's own memory: fstat calls it a regular file, and reading it from
// offset 0, where no process maps anything, fails with EIO.
inline const std::string kFailingReadFile = "/proc/self/mem";

// Why kFailingReadFile does not behave so here, or nothing when it does.
std::optional<std::string> FailingReadUnavailable();

}  // namespace support
