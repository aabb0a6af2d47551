// The key output of the platform's own window system: XTest on X11 (KeyOutput_x11.cpp),
// SendInput on Windows (KeyOutput_win32.cpp).
#pragma once

#include <memory>

#include "app/KeyOutput.h"

namespace glidra {

// The platform's key output (XTest on X11, SendInput on Windows). Sending never throws; events
// the system refuses are lost. Throws std::runtime_error when the output cannot be opened:
// "Cannot open the X display" (no $DISPLAY or no server), "The X server lacks the XTEST
// extension".
//
// On X11 it has its own connection to the display named by $DISPLAY. Characters no key
// carries are bound to unused keycodes, kept bound while in use and reused least recently used
// first; destroying the output undoes every binding (watch InstallQuitOnSignals, in
// "platform/SignalQuit.h", so that SIGTERM and SIGINT reach the destructor). A UTF-16 surrogate
// pair is typed as one character when its low unit is pressed; a lone surrogate types nothing.
// A character release releases the key its press pressed, whatever unit it names. A locked
// Caps Lock is unlocked around each character and locked again after it.
std::unique_ptr<TKeyOutput> CreateSystemKeyOutput();

} // namespace glidra
