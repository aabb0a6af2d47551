#include "keyboard/Keyboard.h"
#include "text/UTF8.h"

namespace glidra {

int32_t TGlidraKeyboard::KeyIndexOf(uint32_t cp) const {
  if (cp < 0x10000) {
    const uint16_t k = LayoutData.KeyMap[cp];
    return k == NoKey ? -1 : k;
  }
  for (const TGlidraKey& key : LayoutData.Keys)
    if (key.CodePoint == cp) return key.Index;
  return -1;
}

namespace {

// A character of a word, for the shape of a word whose characters are a plain list.
struct TCharacter {
  uint32_t CodePoint;
  uint32_t Start;
  uint32_t Length;
};

// Whether key k1 lies on the way from k0 to k2; characters that are no key (-1) never do.
bool OnTheWay(const TGlidraLayoutData& data, int32_t k0, int32_t k1, int32_t k2) {
  if (k0 < 0 || k1 < 0 || k2 < 0) return false;
  const auto n = static_cast<uint32_t>(data.KeyCount);
  const uint32_t bit =
      (static_cast<uint32_t>(k0) * n + static_cast<uint32_t>(k1)) * n + static_cast<uint32_t>(k2);
  return (data.TriCheckMap[bit / 32] >> (bit % 32)) & 1u;
}

constexpr size_t MaxListed = 64;

// The characters of word, when each of them starts at a byte that is no continuation byte and
// there are at most MaxListed: then deleting a character, stepping back over one and reading
// one all agree on where it starts and ends, so the shape's edits are edits of a list of
// characters. That holds for every word of a real word list. Returns the count, or -1.
int32_t ListCharacters(std::string_view word, TCharacter (&list)[MaxListed]) {
  int32_t count = 0;
  for (size_t at = 0; at < word.size();) {
    const auto byte = static_cast<uint8_t>(word[at]);
    if ((byte & 0xC0) == 0x80 || count == MaxListed) return -1;
    uint32_t cp = byte;
    const auto length = byte < 0x80 ? 1u : static_cast<uint32_t>(UTF8DecodeAt(word, at, &cp));
    list[count++] = {cp, static_cast<uint32_t>(at), length};
    at += length;
  }
  return count;
}

} // namespace

std::string TGlidraKeyboard::WordToShape(std::string_view word) const {
  TCharacter list[MaxListed];
  if (const int32_t listed = ListCharacters(word, list); listed >= 0) {
    // Collapse runs of one code point, then drop each middle key that lies on the way between
    // the key kept before it and the next one, exactly as the steps below do on the text.
    int32_t count = 0;
    for (int32_t k = 0; k < listed; ++k)
      if (count == 0 || list[k].CodePoint != list[count - 1].CodePoint) list[count++] = list[k];
    if (count >= 3) {
      int32_t kept = 1;
      int32_t k0 = KeyIndexOf(list[0].CodePoint);
      int32_t k1 = KeyIndexOf(list[1].CodePoint);
      for (int32_t next = 2; next < count; ++next) {
        const int32_t k2 = KeyIndexOf(list[next].CodePoint);
        if (!OnTheWay(LayoutData, k0, k1, k2)) {
          list[kept++] = list[next - 1];
          k0 = k1;
        }
        k1 = k2;
      }
      list[kept++] = list[count - 1];
      count = kept;
    }
    std::string shape(word.size(), '\0');
    size_t length = 0;
    for (int32_t k = 0; k < count; ++k)
      for (uint32_t b = 0; b < list[k].Length; ++b) shape[length++] = word[list[k].Start + b];
    shape.resize(length);
    return shape;
  }

  // Any other word: the steps on the text itself.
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
  int32_t q = 1;
  int32_t k0 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k1 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k2 = KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t i = 1;
  while (i < count - 1) {
    if (OnTheWay(LayoutData, k0, k1, k2)) {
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
