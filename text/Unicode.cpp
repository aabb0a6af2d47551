// TEMPORARY stub until the generated tables land: ASCII only.
#include "text/Unicode.h"
#include "text/UTF8.h"

namespace glidra {
uint32_t UnicodeGetProperties(uint32_t) { return 0; }
uint32_t UnicodeGetCategory(uint32_t c) { return UnicodeGetProperties(c) & 0x1F; }
bool UnicodeIsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool UnicodeIsWhiteSpace(uint32_t c) { return c == ' ' || (c >= 9 && c <= 13); }
uint32_t UnicodeToUpper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
uint32_t UnicodeToLower(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
std::string UTF8UpperCase(std::string_view s) {
  std::string out;
  for (int32_t pos = 1; static_cast<size_t>(pos) <= s.size(); UTF8NextPos(s, pos))
    AppendCodePointUTF8(out, UnicodeToUpper(UTF8GetCodePoint(s, pos)));
  return out;
}
} // namespace glidra
