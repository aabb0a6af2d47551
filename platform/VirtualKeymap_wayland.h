// The keymap behind the Wayland virtual keyboard: fixed keys for BackSpace, Return and Shift,
// and one key per character typed. A receiver reads a key's symbol when it handles the event,
// which for X programs under Xwayland may be long after the keymap changed, so a character
// keeps its keycode for the program's life; only when all keycodes are taken does the least
// recently used character lose its key. Keycodes stay within 9-255, the range X can carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace glidra {

class TVirtualKeymap {
public:
  // XKB keycodes (evdev code + 8) of the fixed keys.
  static constexpr uint32_t BackspaceKeycode = 22;
  static constexpr uint32_t EnterKeycode = 36;
  static constexpr uint32_t ShiftKeycode = 50;
  static constexpr uint32_t MinKeycode = 9;
  static constexpr uint32_t MaxKeycode = 255;
  // The modifier mask of Shift in this keymap.
  static constexpr uint32_t ShiftMask = 1;

  TVirtualKeymap();

  // The XKB keycode that types the code point cp, binding one when cp has none yet: a free
  // keycode, else the least recently used one other than keepBound (a key still held down).
  // Sets changed to true when the keymap text changed and must be sent again. Returns 0 for a
  // code point that has no key symbol (a surrogate, beyond U+10FFFF).
  uint32_t KeycodeFor(char32_t cp, uint32_t keepBound, bool& changed);

  // Binds each character of text that has no key yet, as KeycodeFor does, before the keymap is
  // first sent: typing them then sends no new keymap, which every client of the seat would
  // compile again. They are the first to lose their keys when all are taken.
  void Prebind(std::u32string_view text);

  // The characters of everyday German text: printable ASCII, the umlauts, ß and a few signs.
  static constexpr std::u32string_view Everyday =
      U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      U"abcdefghijklmnopqrstuvwxyz{|}~ÄÖÜäöüß€§°²³µ´";

  // The keymap in XKB text form, NUL not included. The key types and the compatibility rules
  // are the system's complete ones (Xwayland accepts nothing less); every bound key has one
  // level with its character's key symbol.
  std::string Text() const;

  // How many characters can be bound at once.
  size_t Capacity() const { return Slots.size(); }

private:
  struct TSlot {
    uint32_t Keycode = 0;
    uint32_t Keysym = 0; // 0: free
    char32_t CodePoint = 0;
    uint64_t LastUse = 0;
  };
  std::vector<TSlot> Slots;
  std::unordered_map<char32_t, size_t> SlotOf;
  uint64_t UseCounter = 0;
};

} // namespace glidra
