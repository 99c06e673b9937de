// Functions looked up by name in a loaded library, or in the program's own
// libraries, rather than imported: as imports they would cost every run's
// start (docs/design.md, the start-up budget), and GTK is no import at all.
#pragma once

#include <dlfcn.h>

#include <cstring>

// Sets `function`, a pointer of the C signature the caller declares, to the
// symbol `name` of `library` (RTLD_DEFAULT: the program's own); false when
// there is none.
template <typename Function>
bool LoadSymbol(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}
