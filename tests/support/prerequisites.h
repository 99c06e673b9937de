// What a test does when something it needs is missing: a CI run must have
// every prerequisite, so there it fails; elsewhere it skips, saying why.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

// Whether CI=true is set.
bool PrerequisitesRequired();

}  // namespace support

// A macro because GTEST_SKIP and FAIL must return from the test body (or from
// SetUp, which then keeps the body from running). `why` is a std::string or
// a string literal.
#define MISSING_PREREQUISITE(why)                                        \
  do {                                                                   \
    const std::string missing_prerequisite_why_ = (why);                 \
    if (::support::PrerequisitesRequired()) {                            \
      GTEST_FAIL() << "missing under CI: " << missing_prerequisite_why_; \
    } else {                                                             \
      GTEST_SKIP() << missing_prerequisite_why_;                         \
    }                                                                    \
  } while (false)
