// Signals a process inherited as ignored or blocked, set back to their
// default action, so only the program under test can change what they do.
#pragma once

#include <initializer_list>

namespace support {

void RestoreDefaultAction(std::initializer_list<int> signals);

}  // namespace support
