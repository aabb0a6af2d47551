#include <vector>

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

bool IsContinuation(char byte) {
  return (static_cast<uint8_t>(byte) & 0xC0) == 0x80;
}

// Whether key k1 lies on the way from k0 to k2; characters that are no key (-1) never do.
bool OnTheWay(const TGlidraLayoutData& data, int32_t k0, int32_t k1, int32_t k2) {
  if (k0 < 0 || k1 < 0 || k2 < 0) return false;
  const auto n = static_cast<uint32_t>(data.KeyCount);
  const uint32_t bit =
      (static_cast<uint32_t>(k0) * n + static_cast<uint32_t>(k1)) * n + static_cast<uint32_t>(k2);
  return (data.TriCheckMap[bit / 32] >> (bit % 32)) & 1u;
}

// The character at byte at of text and its length, as UTF8DecodeAt gives them.
size_t DecodeAt(std::string_view text, size_t at, uint32_t* cp) {
  const auto byte = static_cast<uint8_t>(text[at]);
  if (byte < 0x80) {
    *cp = byte;
    return 1;
  }
  return static_cast<size_t>(UTF8DecodeAt(text, at, cp));
}

// A text as the list of its characters, each a piece of the word it was taken from, with a
// cursor that reads, steps back and deletes the way the UTF-8 position functions do on the text
// itself (UTF8ReadCodePoint, UTF8NextPos, UTF8PrevPos, UTF8DeleteChar). Those functions look at
// bytes: stepping back stops at a byte that is no continuation byte, and deleting takes the
// continuation bytes that follow. Here a character whose first byte is a continuation byte (a
// stray one, read as U+FFFD) goes with the character before it in both. Reading forward never
// differs from the list, because the text keeps whole characters of the word.
//
// The characters left are, in order: Behind (bottom to top), Passed (top to bottom), and those
// from Fresh on. The cursor stands after Behind. A step back moves characters that reading put
// on Behind to Passed, so all steps together take time linear in the length of the text.
class TCharacterList {
public:
  // For a text of at most capacity characters, given with Add.
  explicit TCharacterList(size_t capacity) {
    if (capacity > InlineCharacters) {
      HeapCharacters.resize(capacity);
      HeapIndices.resize(2 * capacity);
    }
    Characters = HeapCharacters.empty() ? InlineStore : HeapCharacters.data();
    Behind = HeapIndices.empty() ? InlineIndices : HeapIndices.data();
    Passed = Behind + (HeapIndices.empty() ? InlineCharacters : capacity);
  }

  // Appends the character cp whose bytes are word[at] ... word[at + length - 1].
  void Add(std::string_view word, size_t at, size_t length, uint32_t cp) {
    Characters[Count++] = {cp, static_cast<uint8_t>(length), !IsContinuation(word[at]), at};
  }
  size_t Size() const { return Count; }

  // The character at the cursor, which moves past it; 0 at the end or before the text.
  uint32_t Read() {
    if (BeforeText) return 0;
    size_t c;
    if (PassedCount > 0)
      c = Passed[--PassedCount];
    else if (Fresh < Count)
      c = Fresh++;
    else
      return 0;
    Behind[BehindCount++] = c;
    return Characters[c].CodePoint;
  }
  void Next() { (void)Read(); }

  // Back to the start of the nearest character before the cursor whose first byte is no
  // continuation byte, or before the text when there is none.
  void Back() {
    if (BeforeText) return;
    while (BehindCount > 0) {
      const size_t c = Behind[--BehindCount];
      Passed[PassedCount++] = c;
      if (Characters[c].Lead) return;
    }
    BeforeText = true;
  }

  // Deletes the character at the cursor and the stray continuation bytes after it.
  void Delete() {
    if (BeforeText) return;
    for (bool first = true;; first = false) {
      if (PassedCount > 0) {
        if (!first && Characters[Passed[PassedCount - 1]].Lead) return;
        --PassedCount;
      } else if (Fresh < Count) {
        if (!first && Characters[Fresh].Lead) return;
        ++Fresh;
      } else {
        return;
      }
    }
  }

  // The bytes of the characters left, in order.
  std::string Text(std::string_view word) const {
    std::string text(word.size(), '\0');
    size_t length = 0;
    const auto append = [&](size_t c) {
      const TCharacter& character = Characters[c];
      for (size_t k = 0; k < character.Length; ++k) text[length++] = word[character.At + k];
    };
    for (size_t k = 0; k < BehindCount; ++k) append(Behind[k]);
    for (size_t k = PassedCount; k > 0; --k) append(Passed[k - 1]);
    for (size_t c = Fresh; c < Count; ++c) append(c);
    text.resize(length);
    return text;
  }

private:
  struct TCharacter {
    uint32_t CodePoint;
    uint8_t Length;
    bool Lead; // the first byte is no continuation byte
    size_t At;
  };
  static constexpr size_t InlineCharacters = 64;

  TCharacter InlineStore[InlineCharacters];
  size_t InlineIndices[2 * InlineCharacters];
  std::vector<TCharacter> HeapCharacters;
  std::vector<size_t> HeapIndices;
  TCharacter* Characters;
  size_t* Behind;
  size_t* Passed;
  size_t Count = 0;
  size_t BehindCount = 0;
  size_t PassedCount = 0;
  size_t Fresh = 0;
  bool BeforeText = false;
};

} // namespace

std::string TGlidraKeyboard::WordToShape(std::string_view word) const {
  // Collapse runs of one code point: a stroke touches a doubled letter once. Deleting a
  // character takes the continuation bytes after it along.
  TCharacterList text(word.size());
  uint32_t prev = 0;
  for (size_t at = 0; at < word.size();) {
    uint32_t c;
    const size_t length = DecodeAt(word, at, &c);
    if (text.Size() > 0 && c == prev) {
      do ++at;
      while (at < word.size() && IsContinuation(word[at]));
    } else {
      prev = c;
      text.Add(word, at, length, c);
      at += length;
    }
  }
  int32_t count = static_cast<int32_t>(text.Size());
  if (count < 2) return text.Text(word);

  // Slide a window of three characters; drop the middle key while it lies on the way between
  // its neighbours, stepping back over the third and the middle character to delete it.
  // Characters that are no key are never removed and never part of a test.
  int32_t k0 = KeyIndexOf(text.Read());
  int32_t k1 = KeyIndexOf(text.Read());
  int32_t k2 = KeyIndexOf(text.Read());
  for (int32_t i = 1; i < count - 1;) {
    if (OnTheWay(LayoutData, k0, k1, k2)) {
      --count;
      text.Back();
      text.Back();
      text.Delete();
      text.Next();
      k1 = k2;
    } else {
      ++i;
      k0 = k1;
      k1 = k2;
    }
    k2 = KeyIndexOf(text.Read());
  }
  return text.Text(word);
}

} // namespace glidra
