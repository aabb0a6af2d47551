// Which keysym types a character on a keyboard layout: a compositor that maps keysyms to the keys
// of its active layout (mutter's remote desktop) types only those its layout has.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace glidra {

class TLayoutKeysyms {
public:
  // The characters of one group (layout) of an XKB keymap in text form, on every key and level.
  // Throws std::runtime_error "Cannot read the keyboard layout" when the text does not compile.
  TLayoutKeysyms(const std::string& keymapText, uint32_t group);

  // The keysym that types cp on this layout, 0 when none does. Where several keysyms type the
  // same character, the one of the lowest keycode and level wins (the plain key before the
  // keypad).
  uint32_t KeysymFor(char32_t cp) const;
  size_t Size() const { return Keysyms.size(); }

private:
  std::unordered_map<char32_t, uint32_t> Keysyms;
};

// The keysym of a character where no layout is known: Latin-1 directly, others by xkbcommon's
// table (U+XXXX as 0x1000000 + code point when no named keysym exists).
uint32_t UnicodeKeysym(char32_t cp);

} // namespace glidra
