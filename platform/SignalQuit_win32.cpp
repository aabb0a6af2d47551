#include "platform/SignalQuit.h"

namespace glidra {

// SendInput leaves no state behind in the system, so a hard end needs no clean-up.
int InstallQuitOnSignals() {
  return -1;
}

} // namespace glidra
