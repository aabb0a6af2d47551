#include "platform/KeyOutput_wayland.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "platform/VirtualKeymap_wayland.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace glidra {

namespace {

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

class TWaylandKeyOutput final : public TKeyOutput {
public:
  TWaylandKeyOutput() {
    Display = wl_display_connect(nullptr);
    if (Display == nullptr) throw std::runtime_error("Cannot connect to the Wayland display");
    try {
      Registry = wl_display_get_registry(Display);
      wl_registry_add_listener(Registry, &RegistryListener, this);
      wl_display_roundtrip(Display);
      if (Seat == nullptr || Manager == nullptr)
        throw std::runtime_error("The Wayland compositor offers no virtual keyboard");
      Keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(Manager, Seat);
      Keymap.Prebind(TVirtualKeymap::Everyday);
      SendKeymap();
      if (wl_display_roundtrip(Display) < 0)
        throw std::runtime_error("The Wayland compositor refused the virtual keyboard");
    } catch (...) {
      Disconnect();
      throw;
    }
  }

  ~TWaylandKeyOutput() override {
    if (PressedChar != 0) Key(PressedChar, false);
    if (PressedOther != 0) Key(PressedOther, false);
    if (ShiftHeld) {
      Key(TVirtualKeymap::ShiftKeycode, false);
      Modifiers(0);
    }
    Disconnect();
  }

  void ShiftPress() override {
    if (ShiftHeld) return;
    ShiftHeld = true;
    Key(TVirtualKeymap::ShiftKeycode, true);
    Modifiers(TVirtualKeymap::ShiftMask);
  }

  void ShiftRelease() override {
    if (!ShiftHeld) return;
    ShiftHeld = false;
    Key(TVirtualKeymap::ShiftKeycode, false);
    Modifiers(0);
  }

  void CharPress(char16_t unit) override {
    char32_t cp = unit;
    if (IsHighSurrogate(unit)) {
      PendingHigh = unit;
      return;
    }
    if (IsLowSurrogate(unit)) {
      if (PendingHigh == 0) return;
      cp = 0x10000 + ((static_cast<char32_t>(PendingHigh) - 0xD800) << 10) + (unit - 0xDC00u);
    }
    PendingHigh = 0;
    ReleaseKey(PressedChar);
    bool changed = false;
    const uint32_t code = Keymap.KeycodeFor(cp, PressedOther, changed);
    if (code == 0) return;
    if (changed) SendKeymap();
    Key(code, true);
    PressedChar = code;
  }

  void CharRelease(char16_t unit) override {
    if (IsHighSurrogate(unit)) return;
    ReleaseKey(PressedChar);
  }

  void BackspacePress() override { PressOther(TVirtualKeymap::BackspaceKeycode); }
  void BackspaceRelease() override { ReleaseKey(PressedOther); }
  void EnterPress() override { PressOther(TVirtualKeymap::EnterKeycode); }
  void EnterRelease() override { ReleaseKey(PressedOther); }

private:
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
    auto* self = static_cast<TWaylandKeyOutput*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->Seat == nullptr)
      self->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
      self->Manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
          wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

  void PressOther(uint32_t code) {
    ReleaseKey(PressedOther);
    Key(code, true);
    PressedOther = code;
  }

  void ReleaseKey(uint32_t& pressed) {
    if (pressed == 0) return;
    Key(pressed, false);
    pressed = 0;
  }

  void SendKeymap() {
    const std::string text = Keymap.Text();
    const int fd = memfd_create("glidra-keymap", MFD_CLOEXEC);
    if (fd < 0) return;
    // The receivers map the keymap with its terminating NUL.
    const size_t size = text.size() + 1;
    if (write(fd, text.c_str(), size) == static_cast<ssize_t>(size)) {
      // libwayland duplicates the descriptor when it queues the request.
      zwp_virtual_keyboard_v1_keymap(Keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                     static_cast<uint32_t>(size));
      Flush();
      // A new keymap resets the receivers' modifiers; a held Shift is announced again, after a
      // clear, since the same mask alone would be taken as no change.
      if (ShiftHeld) {
        Modifiers(0);
        Modifiers(TVirtualKeymap::ShiftMask);
      }
    }
    close(fd);
  }

  void Key(uint32_t keycode, bool pressed) {
    if (Keyboard == nullptr) return;
    zwp_virtual_keyboard_v1_key(Keyboard, Milliseconds(), keycode - 8,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                        : WL_KEYBOARD_KEY_STATE_RELEASED);
    Flush();
  }

  void Modifiers(uint32_t depressed) {
    if (Keyboard == nullptr) return;
    zwp_virtual_keyboard_v1_modifiers(Keyboard, depressed, 0, 0, 0);
    Flush();
  }

  static uint32_t Milliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

  // Sends everything queued. libwayland's outgoing buffer holds only 4 KB and a request that
  // finds it full ends the connection, so every request is flushed at once, waiting for the
  // compositor to read when the socket is full. What the compositor sends back (errors, seat
  // events) is read without waiting, so that it never blocks on us.
  void Flush() {
    if (Display == nullptr || Broken) return;
    const int fd = wl_display_get_fd(Display);
    while (wl_display_flush(Display) < 0) {
      if (errno != EAGAIN) {
        Broken = true;
        return;
      }
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) {
        Broken = true;
        return;
      }
    }
    while (wl_display_prepare_read(Display) != 0) wl_display_dispatch_pending(Display);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
      wl_display_read_events(Display);
    else
      wl_display_cancel_read(Display);
    if (wl_display_dispatch_pending(Display) < 0) Broken = true;
  }

  void Disconnect() {
    if (Display == nullptr) return;
    if (Keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(Keyboard);
    if (Manager != nullptr) zwp_virtual_keyboard_manager_v1_destroy(Manager);
    if (Seat != nullptr) wl_seat_destroy(Seat);
    if (Registry != nullptr) wl_registry_destroy(Registry);
    wl_display_flush(Display);
    wl_display_disconnect(Display);
    Display = nullptr;
    Keyboard = nullptr;
  }

  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_seat* Seat = nullptr;
  zwp_virtual_keyboard_manager_v1* Manager = nullptr;
  zwp_virtual_keyboard_v1* Keyboard = nullptr;
  bool Broken = false;
  TVirtualKeymap Keymap;
  bool ShiftHeld = false;
  uint32_t PressedChar = 0;
  uint32_t PressedOther = 0;
  char16_t PendingHigh = 0;
};

} // namespace

std::unique_ptr<TKeyOutput> CreateWaylandKeyOutput() {
  return std::make_unique<TWaylandKeyOutput>();
}

} // namespace glidra
