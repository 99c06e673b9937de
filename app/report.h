// The words of a failure report, composed in a fixed buffer: a run that has
// already failed must be able to say why without asking for memory
// (docs/design.md, no allocation on the failure path).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

class Report {
 public:
  // Room for a sentence or two around two of the longest paths.
  static constexpr std::size_t kCapacity = 16384;

  // The buffer is left uncleared: a run that succeeds never pays for it.
  Report() { text_[0] = '\0'; }

  // Appends what fits; the rest is dropped, never written past the buffer.
  Report& operator<<(std::string_view text) {
    const std::size_t room = kCapacity - 1 - size_;
    const std::size_t take = text.size() < room ? text.size() : room;
    if (take != 0) std::memcpy(text_ + size_, text.data(), take);
    size_ += take;
    text_[size_] = '\0';
    return *this;
  }

  [[nodiscard]] const char* CString() const { return text_; }
  [[nodiscard]] std::string_view Text() const { return {text_, size_}; }
  [[nodiscard]] bool Empty() const { return size_ == 0; }

 private:
  char text_[kCapacity];  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::size_t size_ = 0;
};
