#include <dlfcn.h>

#include <cstring>

#include <tintwell/palette.h>

#include "text_out.h"

namespace tintwell {

std::string_view SystemErrorText(int code, std::span<char> out) noexcept {
  TextOut text(out);
  // The C library's own English words, from a table: nothing to allocate or
  // translate. Looked up by name, since an import would cost every start of
  // a program linking this (docs/design.md, the start-up budget).
  using Describe = const char* (*)(int);
  Describe describe = nullptr;
  if (void* symbol = ::dlsym(RTLD_DEFAULT, "strerrordesc_np"))
    std::memcpy(&describe, &symbol, sizeof describe);
  const char* words = describe != nullptr ? describe(code) : nullptr;
  if (words != nullptr) {
    text << words;
  } else {
    // In unsigned arithmetic, so that INT_MIN too has its magnitude.
    const auto magnitude = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
    text << "error " << (code < 0 ? "-" : "");
    text.Number(magnitude);
  }
  return text.View();
}

}  // namespace tintwell
