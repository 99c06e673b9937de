#include "prerequisites.h"

#include <cstdlib>
#include <string_view>

namespace support {

bool PrerequisitesRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace support
