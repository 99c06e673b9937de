#include "palette_memory.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace tintwell {
namespace {

// The C library's `name`, as a function of type `Function`; null when none.
// Looked up once: a checker of many large files asks for a block for each.
// Threads that race to the first lookup find the same function.
template <typename Function>
Function LookUp(std::atomic<void*>& found, const char* name) {
  void* symbol = found.load(std::memory_order_relaxed);
  if (symbol == nullptr) {
    symbol = ::dlsym(RTLD_DEFAULT, name);
    found.store(symbol, std::memory_order_relaxed);
  }
  Function function = nullptr;
  if (symbol != nullptr) std::memcpy(&function, &symbol, sizeof function);
  return function;
}

std::atomic<void*> theMalloc{nullptr};
std::atomic<void*> theFree{nullptr};

}  // namespace

// malloc and free are looked up by name when a block is first asked for, not
// imported: a palette of the usual size is held in the loader's static block
// (palette_format.h), so a program that loads only such palettes never asks
// for one, and as imports they would cost each of its starts
// (docs/design.md, the start-up budget). The lookup finds what the program
// would have bound to: a preloaded or a sanitizer's allocator too.
void* AllocateBytes(std::size_t size) noexcept {
  const auto allocate = LookUp<void* (*)(std::size_t)>(theMalloc, "malloc");
  return allocate != nullptr ? allocate(size == 0 ? 1 : size) : nullptr;
}

void FreeBytes(void* block) noexcept {
  if (block == nullptr) return;
  if (const auto release = LookUp<void (*)(void*)>(theFree, "free")) release(block);
}

}  // namespace tintwell
