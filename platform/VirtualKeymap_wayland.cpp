/*
 * Binds code points to XKB keycodes on demand and writes the bindings out as XKB keymap text.
 * KeycodeFor first looks the code point up in SlotOf. Failing that, it takes the first free slot
 * or the least recently used one, and sets changed so that the caller sends Text() again. Prebind
 * fills slots before the first send. Slots and SlotOf must stay in step: each bound slot's
 * CodePoint maps back to that slot's index.
 */
#include "platform/VirtualKeymap_wayland.h"

#include <xkbcommon/xkbcommon.h>

namespace glidra {

// Keycodes 9 to 255 without the three fixed ones give 244 slots, in rising keycode order, all free
// (Keysym 0).
TVirtualKeymap::TVirtualKeymap() {
  for (uint32_t code = MinKeycode; code <= MaxKeycode; ++code)
    if (code != BackspaceKeycode && code != EnterKeycode && code != ShiftKeycode)
      Slots.push_back({code, 0, 0, 0});
}

uint32_t TVirtualKeymap::KeycodeFor(char32_t cp, uint32_t keepBound, bool& changed) {
  // The counter rises on every call, hits included, so LastUse orders slots by their latest use.
  ++UseCounter;
  if (const auto found = SlotOf.find(cp); found != SlotOf.end()) {
    Slots[found->second].LastUse = UseCounter;
    return Slots[found->second].Keycode;
  }
  // xkbcommon gives surrogates a key symbol of their own, which no receiver turns into text.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<uint32_t>(cp));
  if (keysym == XKB_KEY_NoSymbol) return 0;
  // chosen starts past the end, meaning none yet. A free slot has LastUse 0, below every bound
  // slot, so the scan picks it and stops. Otherwise it ends on the lowest LastUse. A keepBound of
  // 0 matches no keycode.
  size_t chosen = Slots.size();
  for (size_t i = 0; i < Slots.size(); ++i) {
    if (Slots[i].Keycode == keepBound) continue;
    if (chosen == Slots.size() || Slots[i].LastUse < Slots[chosen].LastUse) chosen = i;
    if (Slots[i].Keysym == 0) break; // free, and free slots come in order
  }
  TSlot& slot = Slots[chosen];
  // Evicting drops the old code point from SlotOf, so that character gets a fresh keycode the next
  // time it is typed.
  if (slot.Keysym != 0) SlotOf.erase(slot.CodePoint);
  slot.Keysym = keysym;
  slot.CodePoint = cp;
  slot.LastUse = UseCounter;
  SlotOf[cp] = chosen;
  // changed is only ever set here, never cleared, so callers clear it themselves.
  changed = true;
  return slot.Keycode;
}

void TVirtualKeymap::Prebind(std::u32string_view text) {
  bool changed = false;
  // changed is ignored because nothing has been sent yet. These bindings get the lowest LastUse
  // values, so they are evicted first.
  for (const char32_t cp : text) KeycodeFor(cp, 0, changed);
}

std::string TVirtualKeymap::Text() const {
  std::string keycodes = "xkb_keycodes \"glidra\" {\n minimum = 8;\n maximum = 255;\n"
                         " <BKSP> = 22;\n <RTRN> = 36;\n <LFSH> = 50;\n";
  std::string symbols = "xkb_symbols \"glidra\" {\n"
                        " key <BKSP> { [ BackSpace ] };\n"
                        " key <RTRN> { [ Return ] };\n"
                        " key <LFSH> { [ Shift_L ] };\n"
                        " modifier_map Shift { <LFSH> };\n";
  // A keysym for which xkb_keysym_get_name fails still gets its keycode line but no key line.
  char name[64];
  for (const TSlot& slot : Slots) {
    if (slot.Keysym == 0) continue;
    const std::string code = std::to_string(slot.Keycode);
    keycodes += " <G" + code + "> = " + code + ";\n";
    if (xkb_keysym_get_name(slot.Keysym, name, sizeof name) <= 0) continue;
    symbols += " key <G" + code + "> { [ " + name + " ] };\n";
  }
  return "xkb_keymap {\n" + keycodes +
         "};\n"
         "xkb_types \"glidra\" { include \"complete\" };\n"
         "xkb_compatibility \"glidra\" { include \"complete\" };\n" +
         symbols + "};\n};\n";
}

} // namespace glidra
