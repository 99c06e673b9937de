#include "palette_memory.h"

#include <cstdlib>

namespace tintwell {

void* AllocateBytes(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void FreeBytes(void* block) noexcept { std::free(block); }

}  // namespace tintwell
