/*
 * Looks up a 32-bit property word per code point through generated tables, and derives the
 * category, letter and white-space tests and the simple case mappings from its bit fields.
 * UTF8UpperCase runs the upper-case mapping over UTF-8 text.
 */
#include "text/Unicode.h"

#include "text/UTF8.h"

namespace glidra {

#include "text/UnicodeTables.inc"

uint32_t UnicodeGetProperties(uint32_t c) {
  if (c > 0xFFFF) return 0;
  // Two-level lookup: c >> 6 picks one of 1024 blocks of 64 code points, and the block's entry
  // gives the property table index; c = 0xE9 reads block 3, offset 41.
  return UnicodePropertyTable[UnicodeBlockData[UnicodeBlockIndex[c >> 6] * 64u + (c & 63)]];
}

uint32_t UnicodeGetCategory(uint32_t c) {
  return UnicodeGetProperties(c) & 0x1F;
}

bool UnicodeIsLetter(uint32_t c) {
  // Each set bit n of the mask accepts category number n.
  return (0x43Eu >> UnicodeGetCategory(c)) & 1;
}

bool UnicodeIsWhiteSpace(uint32_t c) {
  return (UnicodeGetProperties(c) & 0x70000) == 0x40000;
}

namespace {
// The delta is a signed 10-bit field at the top of the word.
inline int32_t CaseDelta(uint32_t word) {
  // The arithmetic shift sign-extends the top ten bits, so one delta serves both directions: with
  // delta 32, upper gives c - 32 and lower gives c + 32.
  return static_cast<int32_t>(word) >> 22;
}
} // namespace

uint32_t UnicodeToUpper(uint32_t c) {
  const uint32_t word = UnicodeGetProperties(c);
  return (word & (1u << 20)) ? c - static_cast<uint32_t>(CaseDelta(word)) : c;
}

uint32_t UnicodeToLower(uint32_t c) {
  const uint32_t word = UnicodeGetProperties(c);
  return (word & (1u << 21)) ? c + static_cast<uint32_t>(CaseDelta(word)) : c;
}

std::string UTF8UpperCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    const auto byte = static_cast<unsigned char>(s[at]);
    if (byte < 0x80) { // ASCII maps within ASCII: no decoding or encoding needed
      out.push_back(static_cast<char>(UnicodeToUpper(byte)));
      ++at;
      continue;
    }
    uint32_t cp;
    at += static_cast<size_t>(UTF8DecodeAt(s, at, &cp));
    AppendCodePointUTF8(out, UnicodeToUpper(cp));
  }
  return out;
}

} // namespace glidra
