#include "signals.h"

#include <signal.h>

namespace support {

void RestoreDefaultAction(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : signals) {
    sigaddset(&set, number);
    ::signal(number, SIG_DFL);
  }
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace support
