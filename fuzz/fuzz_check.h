// How a fuzz target reports a wrong answer: a message, then abort(), which
// libFuzzer and the replay both treat as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
