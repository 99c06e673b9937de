#include "file_io.h"

#include <cstring>

namespace tintwell {
namespace {

// 8 characters of 36 carry 41 bits: a name no other run can guess or share.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 8;

}  // namespace

// Empty parts are skipped, since an empty piece ends the contents.
ByteSpan PartsContents::Next() noexcept {
  while (!rest_.empty()) {
    const ByteSpan part = rest_.front();
    rest_ = rest_.subspan(1);
    if (!part.empty()) return part;
  }
  return {};
}

void TemporaryName(std::string_view name, std::uint64_t random, char (&out)[kLongestFileName + 1]) {
  constexpr std::size_t kRoom = kLongestFileName - 2 - kSuffixLength;
  std::size_t take = name.size() < kRoom ? name.size() : kRoom;
  // Never split a UTF-8 sequence: back up over continuation bytes.
  while (take > 0 && take < name.size() && (static_cast<unsigned char>(name[take]) & 0xC0) == 0x80) --take;
  char* next = out;
  // A leading dot keeps a desktop from showing an icon for it while it exists.
  *next++ = '.';
  if (take != 0) std::memcpy(next, name.data(), take);
  next += take;
  *next++ = '.';
  for (std::size_t i = 0; i < kSuffixLength; ++i, random /= kAlphabet.size())
    *next++ = kAlphabet[random % kAlphabet.size()];
  *next = '\0';
}

}  // namespace tintwell
