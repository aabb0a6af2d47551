// The keyboard model: the layout and the key tables built from it, the corner-key string of a
// word and the pixel geometry of the keys. Plain data and computation: no dictionary, no
// recognition, no platform. Used from one thread at a time; the const operations may run on
// several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glidra {

// A layout description. Keys: every character that is not the byte 0x00 is one key, in
// reading order; a single 0x00 ends a row and starts the next.
struct TGlidraLayout {
  std::string Language;
  std::string Name;
  std::string Keys;
};

struct TGlidraKey {
  int32_t Index = 0;  // position in Keys, from 0
  int32_t Column = 0; // position in its row, from 0 at the left
  int32_t Row = 0;    // from 0 at the top
  double X = 0;       // centre: grid column after SetLayout, pixel centre after LayOutKeys
  double Y = 0;       // centre: grid row after SetLayout, pixel centre after LayOutKeys
  double Left = 0;    // pixel rectangle, all four bounds inclusive; written by LayOutKeys
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  uint32_t CodePoint = 0; // the key's character from the upper-cased key string
};

using TGlidraLayoutDataRows = std::vector<std::vector<int32_t>>;
using TGlidraLayoutDataKeys = std::vector<TGlidraKey>;
using TGlidraLayoutDataTriCheckMap = std::vector<uint32_t>;

constexpr uint16_t NoKey = 0xFFFF;
// KeyCount^3 bits must fit the 32-bit bit numbers of TriCheckMap.
constexpr int32_t MaxLayoutKeys = 1625;

struct TGlidraLayoutData {
  TGlidraLayoutDataRows Rows;           // key indices per row, left to right
  TGlidraLayoutDataKeys Keys;           // in key-string order
  std::array<uint16_t, 65536> KeyMap{}; // code point -> highest key index with it, or NoKey
  // Bit (a * KeyCount + b) * KeyCount + c is set when key b lies (nearly) on the straight way
  // from key a to key c, or b == a, or c == b.
  TGlidraLayoutDataTriCheckMap TriCheckMap;
  int32_t KeyCount = 0;
};

// Distance between the centres of two keys, in extended precision rounded to double.
double KeyDistance(const TGlidraKey& a, const TGlidraKey& b);

// The built-in German QWERTZ layout: 7 rows of 13 keys, 103 bytes of key string.
extern const TGlidraLayout DefaultLayout;

class TGlidraKeyboard {
public:
  // A keyboard without keys: no character has a key (every KeyMap entry is NoKey), no rows.
  // Every operation works on it and gives the result for no keys.
  TGlidraKeyboard();

  // Builds the key tables from a copy of layout. Throws std::length_error ("Layout has too many
  // keys ...") for more than MaxLayoutKeys keys, leaving the previous layout intact.
  void SetLayout(const TGlidraLayout& layout);

  // Key index carrying code point cp (the last one for duplicates), or -1.
  int32_t KeyIndexOf(uint32_t cp) const;
  // The corner-key string of an upper-cased word: repeats collapsed, and every key lying almost
  // on the straight line between its neighbours removed. Any bytes are accepted; time and
  // memory are linear in the length of word.
  std::string WordToShape(std::string_view word) const;

  // Places the key grid in a drawing area of width x height pixels. Without rows (before
  // SetLayout), KeyWidth and KeyHeight become 0.
  void LayOutKeys(int32_t width, int32_t height);

  TGlidraLayout Layout;
  TGlidraLayoutData LayoutData; // 128 KiB with its KeyMap: create keyboards on the heap
  int32_t RowCount = 0;
  int32_t ColumnCount = 0;
  double KeyWidth = 0;
  double KeyHeight = 0;
};

} // namespace glidra
