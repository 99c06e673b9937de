// Whether /proc is there: a chroot or a container may have none mounted,
// and some tests cover it for the runs they make. A test that reads it, or
// runs something that does, skips without it (fails under CI=true).
#pragma once

#include <linux/magic.h>
#include <sys/vfs.h>

namespace support {

inline constexpr char kNeedsProc[] = "needs /proc, which is not mounted";

// Not just a folder named /proc: the process file system itself.
inline bool ProcMounted() {
  struct statfs info {};
  return ::statfs("/proc", &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

}  // namespace support
