/*
 * Decodes, measures, edits and encodes UTF-8 text, one code point at a time, and converts it to
 * UTF-16. UTF8DecodeAt is the single decoding rule: the position helpers, length count and UTF-16
 * conversion all step through text with it. Public positions are 1-based byte positions. Invalid
 * input never fails; it becomes U+FFFD.
 */
#include "text/UTF8.h"

namespace glidra {

namespace {

inline bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// Units that one decoded value takes in UTF-16.
inline int32_t UTF16Units(uint32_t v) {
  // Must agree with PutUTF16's output count, because UTF8ToUTF16 sizes its buffer from this before
  // filling it.
  return (v >= 0x10000 && v <= 0x10FFFF) ? 2 : 1;
}

// Values between 0x10000 and 0x10FFFF become surrogate pairs. For example, 0x1F600 gives 0xF600
// after subtracting 0x10000, so it is written as 0xD83D then 0xDE00. Surrogates, 0xFFFE, 0xFFFF
// and values above 0x10FFFF are written as 0xFFFD.
inline char16_t* PutUTF16(char16_t* out, uint32_t v) {
  if (v <= 0xD7FF || (v >= 0xE000 && v <= 0xFFFD)) {
    *out++ = static_cast<char16_t>(v);
  } else if (v >= 0x10000 && v <= 0x10FFFF) {
    *out++ = static_cast<char16_t>(0xD800 | ((v - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 | ((v - 0x10000) & 0x3FF));
  } else {
    *out++ = 0xFFFD;
  }
  return out;
}

} // namespace

// Returns the byte length consumed, which is always at least 1, so loops always advance. A bad
// lead byte, a truncated sequence or a missing continuation byte yields U+FFFD over exactly one
// byte.
int32_t UTF8DecodeAt(std::string_view s, size_t at, uint32_t* cp) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + at;
  const uint8_t b = p[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  int32_t len;
  uint32_t value;
  // For example, 0xC3 0xA9 starts with value 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    value = b & 0x07;
  } else if ((b & 0xFC) == 0xF8) {
    len = 5;
    value = b & 0x03;
  } else if ((b & 0xFE) == 0xFC) {
    len = 6;
    value = b & 0x01;
  } else {
    *cp = 0xFFFD;
    return 1;
  }
  // Checked before reading any continuation byte, so decoding never reads past the end of s.
  if (s.size() - at < static_cast<size_t>(len)) {
    *cp = 0xFFFD;
    return 1;
  }
  for (int32_t k = 1; k < len; ++k) {
    if (!IsContinuation(p[k])) {
      *cp = 0xFFFD;
      return 1;
    }
    value = (value << 6) | (p[k] & 0x3F);
  }
  *cp = value;
  return len;
}

// pos is 1-based; a pos outside 1..size is left unchanged.
void UTF8NextPos(std::string_view s, int32_t& pos) {
  if (pos < 1 || static_cast<size_t>(pos) > s.size()) return;
  uint32_t cp;
  pos += UTF8DecodeAt(s, static_cast<size_t>(pos - 1), &cp);
}

// Also accepts size + 1, the position just past the end, and steps back over continuation bytes
// only.
void UTF8PrevPos(std::string_view s, int32_t& pos) {
  if (pos < 1 || static_cast<size_t>(pos) > s.size() + 1) return;
  --pos;
  while (pos > 0 && IsContinuation(static_cast<uint8_t>(s[static_cast<size_t>(pos - 1)]))) --pos;
}

uint32_t UTF8GetCodePoint(std::string_view s, int32_t pos) {
  // Out of range gives 0 rather than U+FFFD.
  if (pos < 1 || static_cast<size_t>(pos) > s.size()) return 0;
  uint32_t cp;
  UTF8DecodeAt(s, static_cast<size_t>(pos - 1), &cp);
  return cp;
}

uint32_t UTF8ReadCodePoint(std::string_view s, int32_t& pos) {
  if (pos < 1 || static_cast<size_t>(pos) > s.size()) return 0;
  uint32_t cp;
  pos += UTF8DecodeAt(s, static_cast<size_t>(pos - 1), &cp);
  return cp;
}

int32_t UTF8Length(std::string_view s) {
  int32_t count = 0;
  uint32_t cp;
  for (size_t at = 0; at < s.size(); at += static_cast<size_t>(UTF8DecodeAt(s, at, &cp))) ++count;
  return count;
}

void UTF8DeleteChar(std::string& s, int32_t pos) {
  // Erases the byte at pos and every continuation byte after it.
  if (pos < 1 || static_cast<size_t>(pos) > s.size()) return;
  const size_t from = static_cast<size_t>(pos - 1);
  size_t to = from + 1;
  while (to < s.size() && IsContinuation(static_cast<uint8_t>(s[to]))) ++to;
  s.erase(from, to - from);
}

void AppendCodePointUTF8(std::string& out, uint32_t cp) {
  auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (cp <= 0x7F) {
    put(cp);
    return;
  }
  int32_t len;
  uint32_t lead;
  if (cp <= 0x7FF) {
    len = 2;
    lead = 0xC0;
  } else if (cp <= 0xFFFF) {
    len = 3;
    lead = 0xE0;
  } else if (cp <= 0x1FFFFF) {
    len = 4;
    lead = 0xF0;
  } else if (cp <= 0x3FFFFFF) {
    len = 5;
    lead = 0xF8;
  } else if (cp <= 0x7FFFFFFF) {
    len = 6;
    lead = 0xFC;
  } else {
    out.append("\xEF\xBF\xBD");
    return;
  }
  // For example, 0xE9 with len 2 gives lead 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
  put(lead | (cp >> (6 * (len - 1))));
  for (int32_t k = len - 2; k >= 0; --k) put(0x80 | ((cp >> (6 * k)) & 0x3F));
}

std::string CodePointToUTF8(uint32_t cp) {
  std::string out;
  AppendCodePointUTF8(out, cp);
  return out;
}

std::u16string CodePointToUTF16(uint32_t cp) {
  char16_t units[2];
  const char16_t* end = PutUTF16(units, cp);
  return std::u16string(units, static_cast<size_t>(end - units));
}

std::u16string UTF8ToUTF16(std::string_view s) {
  size_t units = 0;
  uint32_t cp = 0;
  for (size_t at = 0; at < s.size();) {
    at += static_cast<size_t>(UTF8DecodeAt(s, at, &cp));
    units += static_cast<size_t>(UTF16Units(cp));
  }
  // The first pass counted the exact number of units, so the second pass writes in place without
  // growing the string.
  std::u16string out(units, u'\0');
  char16_t* w = out.data();
  for (size_t at = 0; at < s.size();) {
    at += static_cast<size_t>(UTF8DecodeAt(s, at, &cp));
    w = PutUTF16(w, cp);
  }
  return out;
}

} // namespace glidra
