// Parameterised cases named by their `name` member, in test names and in
// gtest's messages alike. A file whose cases have one says
// `using support::PrintTo;` in the namespace that holds them, so gtest finds
// the printer by argument-dependent lookup.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace support {

template <class Case>
concept NamedCase = requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string_view>;
};

// The name generator of INSTANTIATE_TEST_SUITE_P.
struct CaseName {
  template <NamedCase Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(std::string_view(info.param.name));
  }
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
  *out << std::string_view(c.name);
}

}  // namespace support
