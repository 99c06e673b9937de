// The heap as the loader uses it: a failure is a null pointer, never an
// exception. Throwing bad_alloc needs memory of its own, so a load that ran
// out through operator new could end the whole process instead of failing.
// The definitions are alone in each platform's palette_memory.cpp, so that a
// test can link its own and watch every block the library asks for.
#pragma once

#include <cstddef>
#include <memory>

namespace tintwell {

// `size` bytes, or null; 0 bytes gives a block too.
void* AllocateBytes(std::size_t size) noexcept;
void FreeBytes(void* block) noexcept;

// A block from AllocateBytes, freed when it goes.
template <typename T>
struct FreeBytesDeleter {
  void operator()(T* block) const noexcept { FreeBytes(block); }
};
template <typename T>
using HeapBlock = std::unique_ptr<T, FreeBytesDeleter<T>>;

template <typename T>
HeapBlock<T> AllocateBlock(std::size_t count) noexcept {
  return HeapBlock<T>(static_cast<T*>(AllocateBytes(count * sizeof(T))));
}

}  // namespace tintwell
