// What the readers need to know of the palette value's layout to size the
// memory they fill. Private to the library and its tests.
#pragma once

#include <cstddef>

namespace tintwell {

// The bytes a name of `length` bytes takes in the packed names: its length
// in 7-bit groups, then the name.
std::size_t NameRecordSize(std::size_t length) noexcept;

}  // namespace tintwell
