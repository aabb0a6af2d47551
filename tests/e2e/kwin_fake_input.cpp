// Pointer and touch input for the KWin end-to-end test, through org_kde_kwin_fake_input (KWin
// offers it to a program that a desktop entry with X-KDE-Wayland-Interfaces names). Prints
// "ready" once authenticated, then reads commands from stdin, one per line, and prints "ok" after
// each has reached the compositor (positions in global logical pixels):
//   move X Y                 pointer to an absolute position
//   press left|right, release left|right
//   down X Y, motion X Y, up one finger
//   wait MS                  sleeps (the pace of a slow stroke)
// Stays alive until stdin ends: without it the seat loses its pointer and touch.
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* FakeInput = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
    FakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

} // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kwin_fake_input: cannot connect to the Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (FakeInput == nullptr) {
    std::fprintf(stderr, "kwin_fake_input: the compositor offers no fake input (v3)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(FakeInput, "glidra tests", "end-to-end test input");
  if (wl_display_roundtrip(display) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, arg;
    double x = 0, y = 0;
    in >> command;
    if (command == "move") {
      in >> x >> y;
      org_kde_kwin_fake_input_pointer_motion_absolute(FakeInput, wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (command == "press" || command == "release") {
      in >> arg;
      org_kde_kwin_fake_input_button(FakeInput, arg == "right" ? BTN_RIGHT : BTN_LEFT,
                                     command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                        : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (command == "down" || command == "motion") {
      in >> x >> y;
      if (command == "down")
        org_kde_kwin_fake_input_touch_down(FakeInput, 0, wl_fixed_from_double(x),
                                           wl_fixed_from_double(y));
      else
        org_kde_kwin_fake_input_touch_motion(FakeInput, 0, wl_fixed_from_double(x),
                                             wl_fixed_from_double(y));
      org_kde_kwin_fake_input_touch_frame(FakeInput);
    } else if (command == "up") {
      org_kde_kwin_fake_input_touch_up(FakeInput, 0);
      org_kde_kwin_fake_input_touch_frame(FakeInput);
    } else if (command == "wait") {
      int ms = 0;
      in >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (!command.empty()) {
      std::fprintf(stderr, "kwin_fake_input: unknown command \"%s\"\n", command.c_str());
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(FakeInput);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
