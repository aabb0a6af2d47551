// The keyboard as the compositor's input method (zwp_input_method_v1, offered by KWin to the one
// program it starts as its input method): the focused field's context arrives with activate,
// and typed text goes to it as TInputMethodOutput decides.
#pragma once

#include <functional>
#include <memory>

#include "app/KeyOutput.h"

struct wl_display;

namespace glidra {

// The input method on display (not owned; it must outlive the output, and its events must be
// dispatched by the caller's event loop). later as for TInputMethodOutput. Sending never throws;
// keys typed while no field has the focus are lost. Throws std::runtime_error when the
// compositor offers no input method: "The Wayland compositor offers no input method (it offers
// one only to the program it starts as its input method)".
std::unique_ptr<TKeyOutput>
CreateInputMethodKeyOutput(wl_display* display,
                           std::function<void(int, std::function<void()>)> later);

} // namespace glidra
