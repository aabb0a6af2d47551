// The compositor's active keyboard layout as every Wayland client sees it: the seat keyboard's
// keymap and its group, on a connection of its own to $WAYLAND_DISPLAY. The keyboard is never
// focused by this connection; keymap and modifier events reach it all the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace glidra {

class TSeatKeymap {
public:
  // Throws std::runtime_error "Cannot connect to the Wayland display" when there is none.
  TSeatKeymap();
  ~TSeatKeymap();
  TSeatKeymap(const TSeatKeymap&) = delete;
  TSeatKeymap& operator=(const TSeatKeymap&) = delete;

  // Called with the keymap (XKB text) and the group whenever either changes; also for the first
  // keymap, which comes once the seat has a keyboard.
  std::function<void(const std::string& keymap, uint32_t group)> OnLayout;

  // The connection's descriptor: when it is readable, call Dispatch.
  int Fd() const;
  // Reads and handles what has arrived, without blocking; false once the connection is gone.
  bool Dispatch();

  struct TState;

private:
  std::unique_ptr<TState> State;
};

} // namespace glidra
