#include "platform/Backend.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <wayland-client.h>

namespace glidra {

namespace {

struct TGlobals {
  bool Seat = false;
  bool LayerShell = false;
  bool VirtualKeyboard = false;
  bool InputMethod = false;
  bool InputPanel = false;
  bool GtkShell = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* globals = static_cast<TGlobals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0) globals->Seat = true;
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) globals->LayerShell = true;
  if (std::strcmp(interface, "zwp_virtual_keyboard_manager_v1") == 0)
    globals->VirtualKeyboard = true;
  if (std::strcmp(interface, "zwp_input_method_v1") == 0) globals->InputMethod = true;
  if (std::strcmp(interface, "zwp_input_panel_v1") == 0) globals->InputPanel = true;
  if (std::strcmp(interface, "gtk_shell1") == 0) globals->GtkShell = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

bool NonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

wl_display* InputMethodConnection = nullptr;

} // namespace

TSessionOffer ProbeSession() {
  TSessionOffer offer;
  offer.X11Display = NonEmpty("DISPLAY");
  // Without WAYLAND_DISPLAY libwayland would try "wayland-0"; an X session that happens to have
  // such a socket lying around must stay an X session. A compositor that starts the keyboard
  // hands it a connected socket instead (WAYLAND_SOCKET, which connecting takes away).
  const bool handedOver = NonEmpty("WAYLAND_SOCKET");
  if (!handedOver && !NonEmpty("WAYLAND_DISPLAY")) return offer;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return offer;
  TGlobals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  if (wl_display_roundtrip(display) >= 0) {
    offer.WaylandDisplay = true;
    offer.LayerShell = globals.LayerShell;
    offer.VirtualKeyboard = globals.VirtualKeyboard && globals.Seat;
    offer.InputMethod = handedOver && globals.InputMethod && globals.InputPanel;
    offer.Mutter = globals.GtkShell;
  }
  wl_registry_destroy(registry);
  // Only the handed-over connection offers the input method; it cannot be opened again.
  if (offer.InputMethod && InputMethodConnection == nullptr)
    InputMethodConnection = display;
  else
    wl_display_disconnect(display);
  return offer;
}

wl_display* TakeInputMethodConnection() {
  return std::exchange(InputMethodConnection, nullptr);
}

} // namespace glidra
