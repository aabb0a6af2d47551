// Key output on Wayland compositors that offer zwp_virtual_keyboard_manager_v1.
#pragma once

#include <memory>

#include "app/KeyOutput.h"

namespace glidra {

// A virtual keyboard on its own connection to the compositor named by $WAYLAND_DISPLAY, kept for
// the output's life. Characters get keys of their own (see TVirtualKeymap); a new binding sends
// the grown keymap before the key. Every event is flushed at once; when the connection is full
// the output waits until the compositor has read it. A UTF-16 surrogate pair is typed as one
// character when its low unit is pressed; a lone surrogate types nothing. A character release
// releases the key its press pressed. Sending never throws; after the connection fails, events
// are lost. Throws std::runtime_error when the output cannot be set up: "Cannot connect to the
// Wayland display", "The Wayland compositor offers no virtual keyboard", "The Wayland compositor
// refused the virtual keyboard".
std::unique_ptr<TKeyOutput> CreateWaylandKeyOutput();

} // namespace glidra
