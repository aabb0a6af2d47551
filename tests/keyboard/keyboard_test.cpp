/*
 * Tests TGlidraKeyboard. SetLayout turns a layout's byte string into key tables: Keys, the KeyMap
 * indexed by code point, the Rows grid, and TriCheckMap, which holds one bit for every ordered
 * triple of keys. WordToShape uses those tables to reduce a word to its corner-key string, and
 * LayOutKeys gives each key a pixel rectangle and a centre. The fixture builds the default layout
 * afresh in SetUp for each test, and TriBit reads a single triple bit from the same packing the
 * tables use. A SetLayout that would need too many triple bits is refused as a whole.
 */
#include <gtest/gtest.h>

#include <memory>

#include "keyboard/Keyboard.h"

using namespace glidra;
using namespace std::string_literals;

namespace {

class DefaultLayoutTest : public ::testing::Test {
protected:
  void SetUp() override { keyboard->SetLayout(DefaultLayout); }
  // Precondition: all three characters have keys, since KeyIndexOf gives −1 for one without a key.
  // The bit number is (a·n + b)·n + c for n keys.
  bool TriBit(char a, char b, char c) const {
    const auto& d = keyboard->LayoutData;
    const uint32_t n = static_cast<uint32_t>(d.KeyCount);
    const uint32_t bit = (static_cast<uint32_t>(keyboard->KeyIndexOf(static_cast<uint8_t>(a))) * n +
                          static_cast<uint32_t>(keyboard->KeyIndexOf(static_cast<uint8_t>(b)))) *
                             n +
                         static_cast<uint32_t>(keyboard->KeyIndexOf(static_cast<uint8_t>(c)));
    // bit / 32 picks the 32-bit word and bit % 32 the position in it, lowest bit first.
    return (d.TriCheckMap[bit / 32] >> (bit % 32)) & 1u;
  }
  std::unique_ptr<TGlidraKeyboard> keyboard = std::make_unique<TGlidraKeyboard>();
};

TEST_F(DefaultLayoutTest, KeyTables) {
  // The byte string is longer than the key count because a zero byte ends each row and some keys,
  // such as Ü and €, take several UTF-8 bytes.
  EXPECT_EQ(DefaultLayout.Keys.size(), 103u);
  EXPECT_EQ(DefaultLayout.Language, "German");
  EXPECT_EQ(DefaultLayout.Name, "QWERTZ");
  const auto& d = keyboard->LayoutData;
  EXPECT_EQ(d.Keys.size(), 91u);
  EXPECT_EQ(d.KeyCount, 91);
  EXPECT_EQ(keyboard->RowCount, 7);
  EXPECT_EQ(keyboard->ColumnCount, 13);
  // 91 keys give 91³ = 753571 triple bits, and 753571 / 32 = 23549.1, so they fill 23550 words of
  // 32 bits.
  EXPECT_EQ(d.TriCheckMap.size(), 23550u);
  // Before LayOutKeys, Q's X and Y equal its column and row. Seven rows of 13 columns hold the 91
  // keys exactly, so every row is full.
  EXPECT_EQ(d.Keys[14].CodePoint, U'Q');
  EXPECT_EQ(d.Keys[14].Column, 1);
  EXPECT_EQ(d.Keys[14].Row, 1);
  EXPECT_EQ(d.Keys[14].X, 1.0);
  EXPECT_EQ(d.Keys[14].Y, 1.0);
  EXPECT_EQ(d.Keys[90].CodePoint, 0x20ACu);
  EXPECT_EQ(d.Keys[90].Column, 12);
  EXPECT_EQ(d.Keys[90].Row, 6);
  // Keys is numbered in order, and Rows[row][column] leads back to the same index, so the two
  // tables agree for every key.
  for (int32_t i = 0; i < 91; ++i) {
    const TGlidraKey& k = d.Keys[static_cast<size_t>(i)];
    EXPECT_EQ(k.Index, i);
    EXPECT_EQ(d.Rows[static_cast<size_t>(k.Row)][static_cast<size_t>(k.Column)], i);
  }
  // KeyMap is indexed directly by code point. Lower-case letters and 0 have no key, backspace (8)
  // is key 12, and code points beyond ASCII, such as 0xDC, reach their keys without any other
  // lookup.
  const std::pair<uint32_t, uint16_t> map[] = {{'#', 83},    {' ', 61},  {8, 12},    {'+', 80},
                                               {'-', 81},    {':', 53},  {';', 52},  {'a', NoKey},
                                               {'q', NoKey}, {0, NoKey}, {0xDC, 24}, {0x20AC, 90}};
  for (const auto& [cp, key] : map) EXPECT_EQ(d.KeyMap[cp], key) << "code point " << cp;
}

// A middle key equal to either end counts as on the way. Going out and coming back (Q W Q) does
// not count, and neither does Q W S, whose last key is not on the row.
TEST_F(DefaultLayoutTest, TriCheckMapByCharacters) {
  EXPECT_TRUE(TriBit('Q', 'W', 'E'));
  EXPECT_FALSE(TriBit('Q', 'W', 'S'));
  EXPECT_TRUE(TriBit('A', 'S', 'D'));
  EXPECT_FALSE(TriBit('Q', 'W', 'Q'));
  EXPECT_TRUE(TriBit('Q', 'Q', 'W'));
  EXPECT_TRUE(TriBit('Q', 'W', 'W'));
}

// A layout written in lower case answers the upper-case code points 'A' and 'C' but not 'a', while
// Layout.Keys keeps the bytes as given.
TEST(SetLayoutTest, SmallLayouts) {
  auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout({"x", "y", "abc"});
  EXPECT_EQ(keyboard->RowCount, 1);
  EXPECT_EQ(keyboard->ColumnCount, 3);
  EXPECT_EQ(keyboard->LayoutData.KeyMap['A'], 0);
  EXPECT_EQ(keyboard->LayoutData.KeyMap['C'], 2);
  EXPECT_EQ(keyboard->LayoutData.KeyMap['a'], NoKey);
  EXPECT_EQ(keyboard->Layout.Keys, "abc");

  // With no keys there is still a 1 × 1 grid, but there are no triple bits and no KeyMap entries.
  keyboard->SetLayout({"", "", ""});
  EXPECT_EQ(keyboard->RowCount, 1);
  EXPECT_EQ(keyboard->ColumnCount, 1);
  EXPECT_EQ(keyboard->LayoutData.KeyCount, 0);
  EXPECT_TRUE(keyboard->LayoutData.TriCheckMap.empty());
  EXPECT_EQ(keyboard->LayoutData.KeyMap['A'], NoKey);

  // A zero byte ends a row, so a trailing zero byte opens a second, empty row.
  keyboard->SetLayout({"", "", "AB"s + '\0'});
  EXPECT_EQ(keyboard->RowCount, 2);
  EXPECT_TRUE(keyboard->LayoutData.Rows[1].empty());

  // A bad byte is a key U+FFFD.
  keyboard->SetLayout({"", "", "A\xFF"});
  EXPECT_EQ(keyboard->LayoutData.Keys[1].CodePoint, 0xFFFDu);
}

// 1626 keys give 1626³ = 4298942376 triple bits, more than a 32-bit bit number can reach; 1625³ =
// 4291015625 still fits. The refused call must leave Layout, the key tables and TriCheckMap
// exactly as they were.
TEST(SetLayoutTest, TooManyKeysIsRefusedAndKeepsTheLayout) {
  auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout(DefaultLayout);
  const std::vector<uint32_t> map = keyboard->LayoutData.TriCheckMap;
  EXPECT_THROW(keyboard->SetLayout({"", "", std::string(1626, 'A')}), std::length_error);
  EXPECT_EQ(keyboard->Layout.Keys, DefaultLayout.Keys);
  EXPECT_EQ(keyboard->LayoutData.KeyCount, 91);
  EXPECT_EQ(keyboard->LayoutData.Keys.size(), 91u);
  EXPECT_EQ(keyboard->LayoutData.TriCheckMap, map);
}

// Runs collapse first, so HALLO becomes HALO. Then each middle character whose key lies on the way
// between its neighbours is dropped, so the row Q W E R T Z shrinks to its two ends. Characters
// without a key, such as lower case and É, are kept. ABA keeps its B because going back is not on
// the way.
TEST_F(DefaultLayoutTest, WordToShape) {
  const std::pair<std::string, std::string> cases[] = {{"QWERTZ", "QZ"},
                                                       {"HALLO", "HALO"},
                                                       {"ASDF", "AF"},
                                                       {"WASSER", "WASER"},
                                                       {"BITTE", "BIE"},
                                                       {"STRASSE", "STASE"},
                                                       {"TASTATUR", "TATAUR"},
                                                       {"M\xC3\x9CNCHEN", "M\xC3\x9C"
                                                                          "CHEN"},
                                                       {"QAYXCVBNM", "QAM"},
                                                       {"POIUZTREWQ", "PQ"},
                                                       {"LKJHGFDSA", "LA"},
                                                       {"ABA", "ABA"},
                                                       {"SEE", "SE"},
                                                       {"AAA", "A"},
                                                       {"###", "#"},
                                                       {"A", "A"},
                                                       {"", ""},
                                                       {"qwertz", "qwertz"},
                                                       {"QW\xC3\x89RTZ", "QW\xC3\x89RZ"}};
  for (const auto& [word, shape] : cases) EXPECT_EQ(keyboard->WordToShape(word), shape) << word;

  // Damaged and unusual text. A lone continuation byte goes with the character before it when
  // that one is deleted; an overlong A is an A; a 5-byte sequence is one character, no key.
  // Words of 65 and 66 characters, beyond what is kept in a list of characters on the way.
  const std::string alphabet = "QWERTZUIOPASDFGHJKLYXCVBNM";
  const std::pair<std::string, std::string> damaged[] = {
      {"AA\x80", "A"},
      {"\x80QWERTZ", "\x80QZ"},
      {"Q\x80WERTZ", "Q\x80WZ"},
      {"A\xC1\x81"
       "B",
       "AB"},
      {"QW\xC3"
       "ERTZ",
       "QW\xC3"
       "EZ"},
      {"QAY\xF8\x88\x80\x80\x80XCV", "QAY\xF8\x88\x80\x80\x80XV"},
      {std::string(30, 'Q') + std::string(40, 'W') + "ERTZ", "QZ"},
      {alphabet + alphabet + alphabet.substr(0, 13), "QPALYMQPALYMQPAD"},
      {alphabet + alphabet + alphabet.substr(0, 14), "QPALYMQPALYMQPAF"}};
  for (const auto& [word, shape] : damaged) EXPECT_EQ(keyboard->WordToShape(word), shape) << word;
  // Code points beyond U+FFFF have no key and give −1.
  EXPECT_EQ(keyboard->KeyIndexOf('#'), 83);
  EXPECT_EQ(keyboard->KeyIndexOf(0x1F600), -1);
}

// The key width is 905 / 13 = 69.615 and the height is 369 / 7 = 52.714. Q sits at column 1, so it
// starts one width in. Its Right is Left + width − 1 = 138.231, which ends before key 15's Left of
// 139.231. X is Left + width / 2 = 104.423. Every row is full, so each one starts at 0.
TEST_F(DefaultLayoutTest, LayOutKeysIn905x369) {
  keyboard->LayOutKeys(905, 369);
  EXPECT_DOUBLE_EQ(keyboard->KeyWidth, 905.0 / 13);
  EXPECT_DOUBLE_EQ(keyboard->KeyHeight, 369.0 / 7);
  const TGlidraKey& q = keyboard->LayoutData.Keys[14];
  EXPECT_NEAR(q.Left, 69.615, 1e-3);
  EXPECT_NEAR(q.Top, 52.714, 1e-3);
  EXPECT_NEAR(q.Right, 138.231, 1e-3);
  EXPECT_NEAR(q.Bottom, 104.429, 1e-3);
  EXPECT_NEAR(q.X, 104.423, 1e-3);
  EXPECT_NEAR(q.Y, 79.071, 1e-3);
  EXPECT_LT(q.Right, 139.0);
  EXPECT_GT(keyboard->LayoutData.Keys[15].Left, 139.0);
  for (const auto& row : keyboard->LayoutData.Rows)
    EXPECT_NEAR(keyboard->LayoutData.Keys[static_cast<size_t>(row[0])].Left, 0.0, 1e-9);
}

// The widest row has 4 keys, so each key is 400 / 4 = 100 wide and 100 / 2 = 50 high. The row E F
// lacks two keys and is shifted by 2 · 100 / 2 = 100. So E starts at 100, F ends at 200 + 100 − 1
// = 299, and the row's centre Y is 50 + 25 = 75.
TEST(LayOutKeysTest, ShortRowsAreCentred) {
  auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout({"", "", "ABCD"s + '\0' + "EF"});
  keyboard->LayOutKeys(400, 100);
  EXPECT_DOUBLE_EQ(keyboard->LayoutData.Keys[4].Left, 100.0);
  EXPECT_DOUBLE_EQ(keyboard->LayoutData.Keys[5].Right, 299.0);
  EXPECT_DOUBLE_EQ(keyboard->LayoutData.Keys[5].Y, 75.0);
}

} // namespace
