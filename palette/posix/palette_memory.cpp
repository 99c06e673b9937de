#include "palette_memory.h"

#include <dlfcn.h>

#include <cstring>

namespace tintwell {
namespace {

// The C library's `name`, as a function of type `Function`; null when none.
template <typename Function>
Function LookUp(const char* name) {
  Function function = nullptr;
  if (void* symbol = ::dlsym(RTLD_DEFAULT, name)) std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

// malloc and free are looked up by name when a block is asked for, not
// imported: a palette of the usual size is held in the loader's static block
// (palette_format.h), so a program that loads only such palettes never asks
// for one, and as imports they would cost each of its starts
// (docs/design.md, the start-up budget). The lookup finds what the program
// would have bound to: a preloaded or a sanitizer's allocator too.
void* AllocateBytes(std::size_t size) noexcept {
  const auto allocate = LookUp<void* (*)(std::size_t)>("malloc");
  return allocate != nullptr ? allocate(size == 0 ? 1 : size) : nullptr;
}

void FreeBytes(void* block) noexcept {
  if (block == nullptr) return;
  if (const auto release = LookUp<void (*)(void*)>("free")) release(block);
}

}  // namespace tintwell
