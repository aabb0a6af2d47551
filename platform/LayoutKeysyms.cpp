/*
 * Compiles an XKB keymap from text and builds a table from each printable character to the keysym
 * that types it on one group. TLayoutKeysyms builds this table once, in its constructor, and
 * KeysymFor only looks it up. UnicodeKeysym is a separate lookup that needs no keymap.
 */
#include "platform/LayoutKeysyms.h"

#include <memory>
#include <stdexcept>

#include <xkbcommon/xkbcommon.h>

namespace glidra {

// Both the context and the keymap are freed on every path, including the throws, because each is
// held by a unique_ptr with its unref function as the deleter.
TLayoutKeysyms::TLayoutKeysyms(const std::string& keymapText, uint32_t group) {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                     XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
      xkb_context_unref);
  if (!context) throw std::runtime_error("Cannot read the keyboard layout");
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_string(context.get(), keymapText.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                 XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb_keymap_unref);
  if (!keymap) throw std::runtime_error("Cannot read the keyboard layout");
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap.get());
  // A keymap with no layouts leaves the table empty, so KeysymFor returns 0 for every character.
  if (layouts == 0) return;
  // A group past the last layout wraps: group 3 on a keymap of 2 layouts picks layout 1.
  const xkb_layout_index_t layout = group % layouts;
  const xkb_keycode_t min = xkb_keymap_min_keycode(keymap.get());
  const xkb_keycode_t max = xkb_keymap_max_keycode(keymap.get());
  // The key != 0 test ends the loop if ++key wraps past the largest keycode.
  for (xkb_keycode_t key = min; key <= max && key != 0; ++key) {
    // A key with fewer groups than the keymap wraps as the compositor does.
    const xkb_layout_index_t keyLayouts = xkb_keymap_num_layouts_for_key(keymap.get(), key);
    if (keyLayouts == 0) continue;
    // For example, layout 1 on a key that has only one group reads group 0.
    const xkb_layout_index_t keyLayout = layout % keyLayouts;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.get(), key, keyLayout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int count =
          xkb_keymap_key_get_syms_by_level(keymap.get(), key, keyLayout, level, &syms);
      for (int i = 0; i < count; ++i) {
        const uint32_t cp = xkb_keysym_to_utf32(syms[i]);
        // Control characters come from keys such as Return and Tab, not typed as text.
        if (cp < 0x20 || cp == 0x7F) continue;
        // try_emplace keeps the first entry for a character. Keys and levels are walked upward, so
        // the lowest keycode and level wins.
        Keysyms.try_emplace(static_cast<char32_t>(cp), syms[i]);
      }
    }
  }
}

uint32_t TLayoutKeysyms::KeysymFor(char32_t cp) const {
  const auto it = Keysyms.find(cp);
  return it == Keysyms.end() ? 0 : it->second;
}

uint32_t UnicodeKeysym(char32_t cp) {
  return xkb_utf32_to_keysym(static_cast<uint32_t>(cp));
}

} // namespace glidra
