#include "allocation_watch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "palette_memory.h"

namespace {

std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> failAllocationsAbove{0};
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapAtReset{0};
std::atomic<std::size_t> heapPeak{0};

void RaiseTo(std::atomic<std::size_t>& mark, std::size_t value) {
  std::size_t seen = mark.load();
  while (value > seen && !mark.compare_exchange_weak(seen, value)) {
  }
}

// Each block starts with its size, so a plain delete can count it back out.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

}  // namespace

void ResetAllocationWatch(std::size_t failAbove) {
  largestAllocation = 0;
  failAllocationsAbove = failAbove;
  heapAtReset = heapInUse.load();
  heapPeak = heapInUse.load();
}

std::size_t LargestAllocation() { return largestAllocation; }

std::size_t PeakHeapGrowth() { return heapPeak - heapAtReset; }

// Every test binary that links these fixtures sees its allocations here.
void* operator new(std::size_t size) {
  RaiseTo(largestAllocation, size);
  const std::size_t limit = failAllocationsAbove.load();
  if (limit != 0 && size > limit) throw std::bad_alloc();
  if (size > SIZE_MAX - kBlockHeader) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  RaiseTo(heapPeak, heapInUse += size);
  return block + kBlockHeader;
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  heapInUse -= size;
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

// The library's own heap calls, linked in place of its palette_memory.cpp, so the
// watch sees its blocks too; a block over the limit is refused as a failed
// allocation is.
void* tintwell::AllocateBytes(std::size_t size) noexcept {
  RaiseTo(largestAllocation, size);
  const std::size_t limit = failAllocationsAbove.load();
  if (limit != 0 && size > limit) return nullptr;
  if (size > SIZE_MAX - kBlockHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  RaiseTo(heapPeak, heapInUse += size);
  return block + kBlockHeader;
}

void tintwell::FreeBytes(void* block) noexcept { operator delete(block); }
