/*
 * Probes the display by opening and at once closing an Xlib connection, and returns a message for
 * the user when either the name or the connection fails.
 */
#include "platform/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace glidra {

std::string X11DisplayProblem() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "cannot connect to an X display: DISPLAY is not set";
  Display* display = XOpenDisplay(name);
  if (!display) return std::string("cannot connect to the X display '") + name + "'";
  XCloseDisplay(display);
  return "";
}

} // namespace glidra
