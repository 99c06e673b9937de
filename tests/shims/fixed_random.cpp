// Preloaded into the program: getrandom fills every buffer with the 64-bit
// value in $TINTWELL_FIXED_RANDOM (decimal), repeated, so a test knows the
// temporary names a run will try before it starts.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned int /*flags*/) {
  const char* text = std::getenv("TINTWELL_FIXED_RANDOM");
  const std::uint64_t value = text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < length; done += sizeof value) {
    const std::size_t take = length - done < sizeof value ? length - done : sizeof value;
    std::memcpy(out + done, &value, take);
  }
  return static_cast<ssize_t>(length);
}
