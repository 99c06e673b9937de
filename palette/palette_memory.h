// The heap as the loader uses it: a failure is a null pointer, never an
// exception. Throwing bad_alloc needs memory of its own, so a load that ran
// out through operator new could end the whole process instead of failing.
// The definitions are alone in each platform's palette_memory.cpp, so that a
// test can link its own and watch every block the library asks for.
#pragma once

#include <cstddef>

namespace tintwell {

// `size` bytes, or null; 0 bytes gives a block too.
void* AllocateBytes(std::size_t size) noexcept;
void FreeBytes(void* block) noexcept;

}  // namespace tintwell
