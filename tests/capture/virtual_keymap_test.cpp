// The Wayland virtual keyboard's keymap: every bound character must come out of its key when a
// receiver compiles the keymap, keys must stay bound, and the fixed keys must never move.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <set>
#include <string>

#include "platform/VirtualKeymap_wayland.h"
#include "text/UTF8.h"

using namespace glidra;

namespace {

struct TXkb {
  TXkb(const std::string& text) {
    Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    Keymap = xkb_keymap_new_from_string(Context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (Keymap) State = xkb_state_new(Keymap);
  }
  ~TXkb() {
    if (State) xkb_state_unref(State);
    if (Keymap) xkb_keymap_unref(Keymap);
    xkb_context_unref(Context);
  }
  std::string Utf8(uint32_t keycode) const {
    char buffer[16];
    xkb_state_key_get_utf8(State, keycode, buffer, sizeof buffer);
    return buffer;
  }
  xkb_keysym_t Keysym(uint32_t keycode) const { return xkb_state_key_get_one_sym(State, keycode); }
  xkb_context* Context = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* State = nullptr;
};

std::string Utf8Of(char32_t cp) {
  return CodePointToUTF8(static_cast<uint32_t>(cp));
}

TEST(VirtualKeymapTest, EveryBoundCharacterComesOutOfItsKey) {
  TVirtualKeymap keymap;
  const char32_t chars[] = {U'a',      U'A',          U'ä',          U'ß',      U'€',
                            U'1',      U' ',          U'\u0001',     U'\u00A0', U'\u4E2D',
                            U'\uFFFD', U'\U0001F600', U'\U0001D11E', U'\t'};
  std::vector<uint32_t> codes;
  for (char32_t c : chars) {
    bool changed = false;
    codes.push_back(keymap.KeycodeFor(c, 0, changed));
    EXPECT_TRUE(changed);
  }
  TXkb xkb(keymap.Text());
  ASSERT_NE(xkb.Keymap, nullptr) << keymap.Text();
  for (size_t i = 0; i < std::size(chars); ++i) {
    SCOPED_TRACE(static_cast<uint32_t>(chars[i]));
    EXPECT_GE(codes[i], TVirtualKeymap::MinKeycode);
    EXPECT_LE(codes[i], TVirtualKeymap::MaxKeycode);
    if (chars[i] == U'\u0001') // a control character has a key symbol but no text
      EXPECT_EQ(xkb.Keysym(codes[i]), 0x01000001u);
    else
      EXPECT_EQ(xkb.Utf8(codes[i]), Utf8Of(chars[i]));
  }
  EXPECT_EQ(xkb.Keysym(TVirtualKeymap::BackspaceKeycode), XKB_KEY_BackSpace);
  EXPECT_EQ(xkb.Keysym(TVirtualKeymap::EnterKeycode), XKB_KEY_Return);
  EXPECT_EQ(xkb.Keysym(TVirtualKeymap::ShiftKeycode), XKB_KEY_Shift_L);
  // Shift down: the one-level keys keep their symbol, and Shift is the mask the output sends.
  xkb_state_update_mask(xkb.State, TVirtualKeymap::ShiftMask, 0, 0, 0, 0, 0);
  EXPECT_TRUE(
      xkb_state_mod_name_is_active(xkb.State, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_DEPRESSED));
  EXPECT_EQ(xkb.Utf8(codes[0]), "a");
  EXPECT_EQ(xkb.Utf8(codes[1]), "A");
}

TEST(VirtualKeymapTest, KeysStayBoundAndTheLeastRecentlyUsedGoesWhenFull) {
  TVirtualKeymap keymap;
  ASSERT_EQ(keymap.Capacity(), 244u); // 9-255 without BackSpace, Return and Shift
  std::set<uint32_t> used;
  bool changed = false;
  for (char32_t c = 0x4E00; c < 0x4E00 + 244; ++c) {
    const uint32_t code = keymap.KeycodeFor(c, 0, changed);
    EXPECT_TRUE(used.insert(code).second);
    EXPECT_TRUE(code != TVirtualKeymap::BackspaceKeycode && code != TVirtualKeymap::EnterKeycode &&
                code != TVirtualKeymap::ShiftKeycode);
  }
  // Asking again binds nothing.
  changed = false;
  const uint32_t first = keymap.KeycodeFor(0x4E00, 0, changed);
  EXPECT_FALSE(changed);
  // Full: the least recently used (0x4E01) goes; 0x4E00 was just used.
  const uint32_t second = keymap.KeycodeFor(0x4E01, 0, changed);
  changed = false;
  const uint32_t newcomer = keymap.KeycodeFor(U'x', 0, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(newcomer, keymap.KeycodeFor(U'x', 0, changed));
  EXPECT_NE(newcomer, first);
  EXPECT_NE(newcomer, second);
  // A held key is never taken, even when it is the least recently used.
  TVirtualKeymap small;
  const uint32_t held = small.KeycodeFor(U'a', 0, changed);
  for (char32_t c = 0x4E00; c < 0x4E00 + 243; ++c) small.KeycodeFor(c, 0, changed);
  EXPECT_NE(small.KeycodeFor(U'b', held, changed), held);
  TXkb xkb(keymap.Text());
  ASSERT_NE(xkb.Keymap, nullptr);
  EXPECT_EQ(xkb.Utf8(newcomer), "x");
  EXPECT_EQ(xkb.Utf8(first), Utf8Of(0x4E00));
}

// Everyday characters are bound up front: typing them changes nothing, and they are the first to
// make way when every key is taken.
TEST(VirtualKeymapTest, EverydayCharactersAreBoundUpFrontAndGoFirst) {
  TVirtualKeymap keymap;
  keymap.Prebind(TVirtualKeymap::Everyday);
  bool changed = false;
  for (const char32_t c : TVirtualKeymap::Everyday) keymap.KeycodeFor(c, 0, changed);
  EXPECT_FALSE(changed);
  TXkb xkb(keymap.Text());
  ASSERT_NE(xkb.Keymap, nullptr);
  for (const char32_t c : TVirtualKeymap::Everyday)
    EXPECT_EQ(xkb.Utf8(keymap.KeycodeFor(c, 0, changed)), Utf8Of(c)) << uint32_t(c);
  // Fill the rest and one more: the first everyday character bound goes, not the others.
  TVirtualKeymap full;
  full.Prebind(TVirtualKeymap::Everyday);
  const size_t free = full.Capacity() - TVirtualKeymap::Everyday.size();
  for (char32_t c = 0x4E00; c < 0x4E00 + free; ++c) full.KeycodeFor(c, 0, changed);
  const uint32_t space = full.KeycodeFor(U' ', 0, changed); // used again: kept
  changed = false;
  EXPECT_NE(full.KeycodeFor(0x4E00 + free, 0, changed), space);
  EXPECT_TRUE(changed);
  changed = false;
  full.KeycodeFor(U'!', 0, changed); // the least recently used one had to go
  EXPECT_TRUE(changed);
}

TEST(VirtualKeymapTest, CodePointsWithoutKeySymbolGetNoKey) {
  TVirtualKeymap keymap;
  bool changed = false;
  EXPECT_EQ(keymap.KeycodeFor(0xD800, 0, changed), 0u);
  EXPECT_EQ(keymap.KeycodeFor(0x110000, 0, changed), 0u);
  EXPECT_FALSE(changed);
}

} // namespace
