/*
 * Holds the built-in German layout and turns a key string into the keyboard's tables. SetLayout
 * upper-cases the key string and counts its keys first, throwing before any member changes. It
 * then fills Keys, Rows and KeyMap with keys at grid positions (column, row), and finally builds
 * TriCheckMap from pairwise grid distances. LayOutKeys later replaces the grid centres with pixel
 * centres, while TriCheckMap stays on grid geometry.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "keyboard/Keyboard.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

using namespace std::string_literals;

// One row per line; '\0' ends a row. 0x01 Shift, 0x02 Caps Lock, 0x08 Backspace, 0x09 Tab,
// 0x0D Enter; eight spaces in row 4.
// clang-format off
const TGlidraLayout DefaultLayout{
    "German", "QWERTZ",
    "#1234567890\xC3\x9F\x08"s + '\0' +
    "\x09QWERTZUIOP\xC3\x9C\x0D"s + '\0' +
    "\x02" "ASDFGHJKL\xC3\x96\xC3\x84|"s + '\0' +
    "\x01+-YXCVBNM:;~"s + '\0' +
    ";:        ,._"s + '\0' +
    "!\"\\$%&/()=?`@"s + '\0' +
    "<>+-*#^[]{}'\xE2\x82\xAC"s};
// clang-format on

double KeyDistance(const TGlidraKey& a, const TGlidraKey& b) {
  // The differences and the sum of squares are formed in long double, so the result is rounded to
  // double only once.
  const long double dx = static_cast<long double>(b.X) - a.X;
  const long double dy = static_cast<long double>(b.Y) - a.Y;
  return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

TGlidraKeyboard::TGlidraKeyboard() {
  LayoutData.KeyMap.fill(NoKey);
}

void TGlidraKeyboard::SetLayout(const TGlidraLayout& layout) {
  // Upper-case and count first: a layout that is refused must leave the current one intact.
  const std::string keys = UTF8UpperCase(layout.Keys);
  // Rows are separated by 0x00, so k separators mean k + 1 rows; the built-in layout's 6
  // separators give 7 rows.
  int32_t rowCount = 1;
  size_t keyCount = 0;
  // The loop steps by character, so a two-byte Ü counts as one key.
  for (int32_t pos = 1; static_cast<size_t>(pos) <= keys.size(); UTF8NextPos(keys, pos)) {
    if (keys[static_cast<size_t>(pos - 1)] == '\0')
      ++rowCount;
    else
      ++keyCount;
  }
  if (keyCount > static_cast<size_t>(MaxLayoutKeys))
    throw std::length_error("Layout has too many keys: " + std::to_string(keyCount) + " (at most " +
                            std::to_string(MaxLayoutKeys) + ")");

  Layout = layout;
  TGlidraLayoutData& d = LayoutData;
  d.KeyMap.fill(NoKey);
  // ColumnCount ends as the longest row, and is at least 1 even for an empty key string.
  ColumnCount = 1;
  RowCount = rowCount;
  d.Rows.resize(static_cast<size_t>(rowCount));
  d.Keys.resize(keyCount);

  int32_t r = 0, c = 0, i = 0;
  for (int32_t pos = 1; static_cast<size_t>(pos) <= keys.size(); UTF8NextPos(keys, pos)) {
    if (keys[static_cast<size_t>(pos - 1)] == '\0') {
      ColumnCount = std::max(ColumnCount, c);
      d.Rows[static_cast<size_t>(r)].resize(static_cast<size_t>(c));
      ++r;
      c = 0;
      continue;
    }
    const uint32_t cp = UTF8GetCodePoint(keys, pos);
    TGlidraKey& key = d.Keys[static_cast<size_t>(i)];
    key.Index = i;
    key.Column = c;
    key.Row = r;
    key.X = c;
    key.Y = r;
    key.CodePoint = cp;
    // Code points above 0xFFFF get no KeyMap entry. For a duplicate character the later key
    // overwrites the earlier one, e.g. the second '+' of the built-in layout.
    if (cp < 0x10000) d.KeyMap[cp] = static_cast<uint16_t>(i);
    d.Rows[static_cast<size_t>(r)].resize(static_cast<size_t>(c) + 1);
    d.Rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = i;
    ++i;
    ++c;
  }
  ColumnCount = std::max(ColumnCount, c);
  d.Rows[static_cast<size_t>(r)].resize(static_cast<size_t>(c));

  // The straightness test runs on grid positions, in extended precision.
  const uint32_t n = static_cast<uint32_t>(keyCount);
  d.KeyCount = static_cast<int32_t>(n);
  // The map holds n^3 bits rounded up to 32-bit words: 91 keys need 753571 bits, or 23550 words.
  // The limit of 1625 keys keeps n * n * n below 2^32.
  d.TriCheckMap.assign((n * n * n + 31) / 32, 0);
  std::vector<double> dist(static_cast<size_t>(n) * n);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t b = 0; b < n; ++b) dist[a * n + b] = KeyDistance(d.Keys[a], d.Keys[b]);
  for (uint32_t a = 0; a < n; ++a) {
    for (uint32_t b = 0; b < n; ++b) {
      for (uint32_t c3 = 0; c3 < n; ++c3) {
        bool flag;
        if (b == a || c3 == b) {
          flag = true;
        } else {
          const double s = static_cast<double>(static_cast<long double>(dist[a * n + b]) +
                                               static_cast<long double>(dist[b * n + c3]));
          // b counts as on the way when dist(a,c) / (dist(a,b) + dist(b,c)) > 0.95. For a = (0,0),
          // b = (1,0), c = (2,0) the ratio is 1; for b = (1,1) it is about 2 / 2.83, or 0.71.
          flag = static_cast<long double>(s) > 1e-18L &&
                 static_cast<long double>(dist[a * n + c3]) / static_cast<long double>(s) > 0.95L;
        }
        if (flag) {
          const uint32_t bit = (a * n + b) * n + c3;
          d.TriCheckMap[bit / 32] |= 1u << (bit % 32);
        }
      }
    }
  }
}

} // namespace glidra
