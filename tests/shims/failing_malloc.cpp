// Preloaded into the program: the C library's allocations counted from the
// program's start, and made to fail as the environment asks.
//   TINTWELL_FAIL_ALLOC_FROM=N  the N-th allocation and every later one fail
//   TINTWELL_FAIL_ALLOC_AT=N    the N-th allocation alone fails
//   TINTWELL_ALLOC_COUNT=FILE   the number of allocations is written there at exit
// Every way into malloc is covered, so the C++ runtime's operator new fails too.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

bool armed = false;
unsigned long calls = 0;
unsigned long failFrom = 0;
unsigned long failAt = 0;

unsigned long Number(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? 0 : std::strtoul(text, nullptr, 10);
}

// Allocations made before the C library has set up the environment are
// neither counted nor failed.
__attribute__((constructor)) void Arm() {
  failFrom = Number("TINTWELL_FAIL_ALLOC_FROM");
  failAt = Number("TINTWELL_FAIL_ALLOC_AT");
  armed = true;
}

__attribute__((destructor)) void Report() {
  const char* file = std::getenv("TINTWELL_ALLOC_COUNT");
  if (file == nullptr) return;
  char digits[24];
  int length = 0;
  for (unsigned long value = calls; length == 0 || value != 0; value /= 10)
    digits[length++] = static_cast<char>('0' + value % 10);
  char text[24];
  for (int i = 0; i < length; ++i) text[i] = digits[length - 1 - i];
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
    // Nothing to be done at exit; the test then finds no count.
  }
  ::close(fd);
}

bool Fails() {
  if (!armed) return false;
  ++calls;
  return (failFrom != 0 && calls >= failFrom) || (failAt != 0 && calls == failAt);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* taken = memalign(alignment, size);
  if (taken == nullptr) return ENOMEM;
  *block = taken;
  return 0;
}

}  // extern "C"
