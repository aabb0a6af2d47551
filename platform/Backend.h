// Which window system the keyboard runs on, chosen once at start before the Qt application is
// created: the input panel when the compositor started the keyboard as its input method (KWin);
// the Wayland keyboard when the compositor offers a layer shell and a virtual keyboard; the X11
// window typing through the remote desktop portal on GNOME's compositor; otherwise the X11 window
// (which on a Wayland desktop reaches X programs only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct wl_display;

namespace glidra {

enum class TBackend {
  X11,
  Wayland,
  InputMethod, // the compositor's input method, drawn on its input panel
  Portal       // the X11 window, its keys through the RemoteDesktop portal
};

// What the session offers, as found at start.
struct TSessionOffer {
  bool WaylandDisplay = false;  // a Wayland compositor answered on $WAYLAND_DISPLAY
  bool LayerShell = false;      // zwlr_layer_shell_v1
  bool VirtualKeyboard = false; // zwp_virtual_keyboard_manager_v1 (and a wl_seat)
  bool X11Display = false;      // $DISPLAY names an X display
  // zwp_input_method_v1 and zwp_input_panel_v1 on the connection the compositor handed over
  // ($WAYLAND_SOCKET): it started the keyboard as its input method.
  bool InputMethod = false;
  bool Mutter = false; // GNOME's compositor (it offers gtk_shell1)
};

struct TBackendChoice {
  TBackend Backend = TBackend::X11;
  // One line for standard error (without "glidra: " and newline); empty when there is nothing
  // to say.
  std::string Notice;
};

// The backend for offer; forced (from RequestedBackend) overrides the automatic choice. Throws
// std::runtime_error with a message for the user when no backend can run: a forced backend that
// is not offered, or neither a usable Wayland compositor nor an X display.
TBackendChoice ChooseBackend(const TSessionOffer& offer, std::optional<TBackend> forced);

// The backend asked for by the option "--backend=x11|wayland|input-method|portal" (which is
// removed from argv, so that Qt does not see it) or else by the environment value
// (GLIDRA_BACKEND, may be null); auto, an empty value or none of them: no request. Throws
// std::runtime_error on any other value.
std::optional<TBackend> RequestedBackend(int& argc, char** argv, const char* environmentValue);

// Looks at the session: $DISPLAY, and when $WAYLAND_SOCKET or $WAYLAND_DISPLAY is set, the
// compositor's globals after one registry round trip. Never throws.
TSessionOffer ProbeSession();

// The connection on which ProbeSession found an input method: a handed-over socket can be opened
// only once, so the probe keeps it. The caller owns it (wl_display_disconnect); null when there
// is none or it was taken.
wl_display* TakeInputMethodConnection();

} // namespace glidra
