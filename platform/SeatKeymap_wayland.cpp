/*
 * Follows the Wayland seat keyboard's keymap and layout group on a connection of its own, and
 * reports them through the owner's OnLayout. The registry binds the first seat, the seat's
 * capabilities create or release the keyboard, and the keyboard's keymap and modifier events
 * update the shared TState. The owner drives everything: it watches Fd and calls Dispatch, which
 * handles events without blocking.
 */
#include "platform/SeatKeymap_wayland.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

namespace glidra {

// Holds the connection's objects plus the last keymap and group. Its address is the data pointer
// of every listener.
struct TSeatKeymap::TState {
  TSeatKeymap* Owner = nullptr;
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_seat* Seat = nullptr;
  wl_keyboard* Keyboard = nullptr;
  std::string Keymap;
  uint32_t Group = 0;

  // Releases the objects in reverse order of creation, and the display last.
  ~TState() {
    if (Keyboard) wl_keyboard_release(Keyboard);
    if (Seat) wl_seat_destroy(Seat);
    if (Registry) wl_registry_destroy(Registry);
    if (Display) wl_display_disconnect(Display);
  }

  // Nothing is reported until a keymap arrives. A group seen earlier is still stored, so the first
  // report carries it.
  void Changed() {
    if (!Keymap.empty() && Owner->OnLayout) Owner->OnLayout(Keymap, Group);
  }

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* s = static_cast<TState*>(data);
    // Only the first seat at version 3 or later is bound, since wl_keyboard.release needs version
    // 3.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && s->Seat == nullptr && version >= 3) {
      s->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 3));
      wl_seat_add_listener(s->Seat, &SeatListener, s);
    }
  }
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

  static void OnCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* s = static_cast<TState*>(data);
    // The seat gains its keyboard with the first key of a remote desktop session, and may lose
    // it when the last one ends.
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // If the capability changes, the keyboard is created or released again. A new keyboard sends
    // its keymap again, which reports the layout anew.
    if (keyboard && s->Keyboard == nullptr) {
      s->Keyboard = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(s->Keyboard, &KeyboardListener, s);
    } else if (!keyboard && s->Keyboard != nullptr) {
      wl_keyboard_release(s->Keyboard);
      s->Keyboard = nullptr;
    }
  }
  static void OnName(void*, wl_seat*, const char*) {}

  static void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* s = static_cast<TState*>(data);
    // Only XKB keymaps between 1 byte and 64 MiB (64 << 20 bytes) are read. Any other keymap is
    // ignored and the last one is kept.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < (64u << 20)) {
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        const char* text = static_cast<const char*>(map);
        // strnlen stops at the text's NUL terminator or at size, whichever comes first.
        s->Keymap.assign(text, strnlen(text, size));
        munmap(map, size);
        s->Changed();
      }
    }
    // The descriptor is closed on every path, since the compositor hands over its ownership.
    close(fd);
  }
  static void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t group) {
    auto* s = static_cast<TState*>(data);
    // Only an actual change of group is reported. The depressed, latched and locked modifiers are
    // ignored.
    if (group == s->Group) return;
    s->Group = group;
    s->Changed();
  }
  static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

  // The handlers must be listed in the order the protocol defines its events.
  static constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};
  static constexpr wl_seat_listener SeatListener = {OnCapabilities, OnName};
  static constexpr wl_keyboard_listener KeyboardListener = {OnKeymap, OnEnter,     OnLeave,
                                                            OnKey,    OnModifiers, OnRepeatInfo};
};

// Owner is set before any event can be dispatched. The flush sends get_registry, and the globals
// arrive through later Dispatch calls.
TSeatKeymap::TSeatKeymap() : State(std::make_unique<TState>()) {
  State->Owner = this;
  State->Display = wl_display_connect(nullptr);
  if (State->Display == nullptr) throw std::runtime_error("Cannot connect to the Wayland display");
  State->Registry = wl_display_get_registry(State->Display);
  wl_registry_add_listener(State->Registry, &TState::RegistryListener, State.get());
  wl_display_flush(State->Display);
}

TSeatKeymap::~TSeatKeymap() = default;

int TSeatKeymap::Fd() const {
  return wl_display_get_fd(State->Display);
}

// Follows libwayland's read protocol. prepare_read fails while events are queued, so those are
// dispatched first. Then a zero-timeout poll either reads new data or cancels the read. Without
// the cancel, other readers of the connection would wait forever.
bool TSeatKeymap::Dispatch() {
  wl_display* d = State->Display;
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) return false;
  pollfd p{wl_display_get_fd(d), POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    if (wl_display_read_events(d) < 0) return false;
  } else {
    wl_display_cancel_read(d);
  }
  if (wl_display_dispatch_pending(d) < 0) return false;
  wl_display_flush(d);
  // Returns false once the display holds a fatal error, such as a lost connection.
  return wl_display_get_error(d) == 0;
}

} // namespace glidra
