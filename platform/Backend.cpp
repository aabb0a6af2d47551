/*
 * Turns the session probe and the user's request into one backend. ParseBackend maps the accepted
 * names, and RequestedBackend reads the command line before the environment value. ChooseBackend
 * throws when a forced backend cannot run; otherwise it picks by preference: input method, usable
 * Wayland, portal on Mutter with X, then X11. MissingProtocols names the absent Wayland globals in
 * messages.
 */
#include "platform/Backend.h"

#include <cstring>
#include <stdexcept>

namespace glidra {

namespace {

// Every caller reaches this with at least one protocol missing, so the last line means only the
// virtual keyboard is absent.
std::string MissingProtocols(const TSessionOffer& offer) {
  if (!offer.LayerShell && !offer.VirtualKeyboard)
    return "a layer shell (zwlr_layer_shell_v1) and a virtual keyboard "
           "(zwp_virtual_keyboard_manager_v1)";
  if (!offer.LayerShell) return "a layer shell (zwlr_layer_shell_v1)";
  return "a virtual keyboard (zwp_virtual_keyboard_manager_v1)";
}

std::optional<TBackend> ParseBackend(std::string_view value, std::string_view from) {
  // Matching is case-sensitive, so "X11" throws.
  if (value.empty() || value == "auto") return std::nullopt;
  if (value == "x11") return TBackend::X11;
  if (value == "wayland") return TBackend::Wayland;
  if (value == "input-method") return TBackend::InputMethod;
  if (value == "portal") return TBackend::Portal;
  // from names the source, so "--backend=foo" gives: --backend must be x11, wayland, input-method,
  // portal or auto, not "foo".
  throw std::runtime_error(std::string(from) +
                           " must be x11, wayland, input-method, portal or auto, not \"" +
                           std::string(value) + "\"");
}

} // namespace

TBackendChoice ChooseBackend(const TSessionOffer& offer, std::optional<TBackend> forced) {
  const bool waylandUsable = offer.WaylandDisplay && offer.LayerShell && offer.VirtualKeyboard;
  // An empty optional compares unequal to every enumerator, so an unforced choice skips these
  // branches; a forced one throws rather than falling back.
  if (forced == TBackend::Wayland) {
    if (!offer.WaylandDisplay)
      throw std::runtime_error("Wayland was asked for, but no Wayland compositor answered "
                               "(is WAYLAND_DISPLAY set?)");
    if (!waylandUsable)
      throw std::runtime_error("Wayland was asked for, but the compositor does not offer " +
                               MissingProtocols(offer));
    return {TBackend::Wayland, {}};
  }
  if (forced == TBackend::InputMethod) {
    if (!offer.InputMethod)
      throw std::runtime_error(
          "The input method was asked for, but no compositor started Glidra as its input method "
          "(on KDE Plasma: System Settings > Virtual Keyboard, or kwin_wayland --inputmethod)");
    return {TBackend::InputMethod, {}};
  }
  if (forced == TBackend::Portal) {
    if (!offer.X11Display)
      throw std::runtime_error("The portal was asked for, but there is no X display for the "
                               "keyboard window (DISPLAY is not set)");
    return {TBackend::Portal, {}};
  }
  if (forced == TBackend::X11) {
    if (!offer.X11Display)
      throw std::runtime_error("X11 was asked for, but there is no X display (DISPLAY is not set)");
    return {TBackend::X11, {}};
  }
  // On GNOME with an X display and no layer shell, Mutter is true and waylandUsable false, so the
  // portal is chosen.
  if (offer.InputMethod) return {TBackend::InputMethod, {}};
  if (waylandUsable) return {TBackend::Wayland, {}};
  if (offer.Mutter && offer.X11Display) return {TBackend::Portal, {}};
  if (offer.X11Display) {
    // The notice appears only when a Wayland compositor answered but lacked protocols.
    if (!offer.WaylandDisplay) return {TBackend::X11, {}};
    return {TBackend::X11, "the Wayland compositor does not offer " + MissingProtocols(offer) +
                               "; using the X11 window, so only X programs will receive text"};
  }
  if (offer.WaylandDisplay)
    throw std::runtime_error("The Wayland compositor does not offer " + MissingProtocols(offer) +
                             ", and there is no X display to fall back on");
  throw std::runtime_error("No display: neither a Wayland compositor (WAYLAND_DISPLAY) nor an X "
                           "display (DISPLAY) was found");
}

// Only the first --backend= option counts and is removed; a command-line value wins over the
// environment even when it is auto.
std::optional<TBackend> RequestedBackend(int& argc, char** argv, const char* environmentValue) {
  static constexpr std::string_view Option = "--backend=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, Option.size()) != Option) continue;
    const std::optional<TBackend> result = ParseBackend(arg.substr(Option.size()), "--backend");
    // With argc 3 and i 1: argv[1] takes argv[2], argv[2] takes the null argv[3], and argc becomes
    // 2, keeping the terminator.
    for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1]; // argv[argc] is null
    --argc;
    return result;
  }
  // A null environment value is treated like an empty one, giving no request.
  return ParseBackend(environmentValue ? environmentValue : "", "GLIDRA_BACKEND");
}

} // namespace glidra
