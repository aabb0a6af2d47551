#include "keyboard/Glidra.h"
#include "text/UTF8.h"

namespace glidra {

int32_t TGlidra::KeyIndexOf(uint32_t cp) const {
  if (cp < 0x10000) {
    const uint16_t k = LayoutData.KeyMap[cp];
    return k == NoKey ? -1 : k;
  }
  for (const TGlidraKey& key : LayoutData.Keys)
    if (key.CodePoint == cp) return key.Index;
  return -1;
}

std::string TGlidra::WordToShape(std::string_view word) const {
  std::string s(word);
  auto length = [&s] { return static_cast<int32_t>(s.size()); };

  // Collapse runs of one code point: a stroke touches a doubled letter once.
  bool havePrev = false;
  uint32_t prev = 0;
  int32_t count = 0;
  for (int32_t pos = 1; pos <= length();) {
    const uint32_t c = UTF8GetCodePoint(s, pos);
    if (havePrev && c == prev) {
      UTF8DeleteChar(s, pos);
    } else {
      prev = c;
      havePrev = true;
      ++count;
      UTF8NextPos(s, pos);
    }
  }
  if (count < 2) return s;

  // Slide a window of three characters; drop the middle key while it lies on the way between
  // its neighbours. Characters that are no key are never removed and never part of a test.
  const uint32_t n = static_cast<uint32_t>(LayoutData.KeyCount);
  int32_t q = 1;
  int32_t k0 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k1 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k2 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t i = 1;
  while (i < count - 1) {
    bool straight = false;
    if (k0 >= 0 && k1 >= 0 && k2 >= 0) {
      const uint32_t bit = (static_cast<uint32_t>(k0) * n + static_cast<uint32_t>(k1)) * n +
                           static_cast<uint32_t>(k2);
      straight = (LayoutData.TriCheckMap[bit / 32] >> (bit % 32)) & 1u;
    }
    if (straight) {
      --count;
      UTF8PrevPos(s, q);
      UTF8PrevPos(s, q);
      UTF8DeleteChar(s, q);
      UTF8NextPos(s, q);
      k1 = k2;
      k2 = KeyIndexOf(UTF8ReadCodePoint(s, q));
    } else {
      ++i;
      k0 = k1;
      k1 = k2;
      k2 = KeyIndexOf(UTF8ReadCodePoint(s, q));
    }
  }
  return s;
}

} // namespace glidra
