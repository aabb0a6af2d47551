// WordToShape against the corner-key steps carried out literally on the text: collapse runs,
// then slide a window of three characters, deleting middle keys in place with the UTF-8
// position functions. The literal steps take quadratic time; WordToShape must give the same
// bytes for every input, valid or damaged, on every layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keyboard/Keyboard.h"
#include "tests/testutil.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

using namespace glidra;
using namespace std::string_literals;

namespace {

bool OnTheWay(const TGlidraLayoutData& data, int32_t k0, int32_t k1, int32_t k2) {
  if (k0 < 0 || k1 < 0 || k2 < 0) return false;
  const auto n = static_cast<uint32_t>(data.KeyCount);
  const uint32_t bit =
      (static_cast<uint32_t>(k0) * n + static_cast<uint32_t>(k1)) * n + static_cast<uint32_t>(k2);
  return (data.TriCheckMap[bit / 32] >> (bit % 32)) & 1u;
}

std::string ReferenceWordToShape(const TGlidraKeyboard& keyboard, std::string_view word) {
  std::string s(word);
  auto length = [&s] { return static_cast<int32_t>(s.size()); };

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

  int32_t q = 1;
  int32_t k0 = keyboard.KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k1 = keyboard.KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t k2 = keyboard.KeyIndexOf(UTF8ReadCodePoint(s, q));
  int32_t i = 1;
  while (i < count - 1) {
    if (OnTheWay(keyboard.LayoutData, k0, k1, k2)) {
      --count;
      UTF8PrevPos(s, q);
      UTF8PrevPos(s, q);
      UTF8DeleteChar(s, q);
      UTF8NextPos(s, q);
      k1 = k2;
      k2 = keyboard.KeyIndexOf(UTF8ReadCodePoint(s, q));
    } else {
      ++i;
      k0 = k1;
      k1 = k2;
      k2 = keyboard.KeyIndexOf(UTF8ReadCodePoint(s, q));
    }
  }
  return s;
}

std::unique_ptr<TGlidraKeyboard> KeyboardWith(const TGlidraLayout& layout) {
  auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout(layout);
  return keyboard;
}

// Every word of the German list, upper-cased as the compiler does.
TEST(WordToShapeTest, SameAsTheLiteralStepsOnTheGermanWordList) {
  const std::string path = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  const std::string list = glidra::testing::ReadFile(path);
  const auto keyboard = KeyboardWith(DefaultLayout);
  size_t words = 0;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) {
      const std::string word = UTF8UpperCase(std::string_view(list).substr(start, end - start));
      ASSERT_EQ(keyboard->WordToShape(word), ReferenceWordToShape(*keyboard, word)) << word;
      ++words;
    }
    start = end + 1;
  }
  EXPECT_GT(words, 300000u);
}

// Random text from pieces that matter here: keys in lines and corners, repeats, characters that
// are no key, multi-byte characters, stray continuation bytes, cut and overlong sequences, and
// characters beyond U+FFFF. Besides the built-in layout, one whose keys include U+FFFD (from a
// bad byte) and a character beyond U+FFFF, so that damaged text holds keys too.
TEST(WordToShapeTest, SameAsTheLiteralStepsOnRandomText) {
  const std::vector<std::string> pieces = {"Q",
                                           "W",
                                           "E",
                                           "R",
                                           "T",
                                           "Z",
                                           "A",
                                           "S",
                                           "D",
                                           "F",
                                           "Y",
                                           "X",
                                           "C",
                                           "M",
                                           "P",
                                           "L",
                                           "#",
                                           " ",
                                           "q",
                                           "\xC3\x9C",
                                           "\xC3\x89",
                                           "\xE2\x82\xAC",
                                           "\xEF\xBF\xBD",
                                           "\x80",
                                           "\xBF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xC0\x80",
                                           "\xC1\x81",
                                           "\xF0\x9F\x98\x80",
                                           "\xF8\x88\x80\x80\x80",
                                           "\xFE",
                                           "\xFF",
                                           "\x00"s};
  const TGlidraLayout damaged{
      "", "", "QWE\xFFRT"s + '\0' + "ASD\xF0\x9F\x98\x80" + '\0' + "\x80YXC" + '\0' + "\xC3M"};
  const std::unique_ptr<TGlidraKeyboard> keyboards[] = {KeyboardWith(DefaultLayout),
                                                        KeyboardWith(damaged)};
  ASSERT_GE(keyboards[1]->KeyIndexOf(0xFFFD), 0);
  std::mt19937 random(20240614);
  for (int n = 0; n < 40000; ++n) {
    // Mostly short words; every hundredth one thousands of pieces long.
    const size_t count = n % 100 == 0 ? 1000 + random() % 3000 : random() % 24;
    std::string word;
    for (size_t k = 0; k < count; ++k) {
      const std::string& piece = pieces[random() % pieces.size()];
      word += piece;
      if (random() % 4 == 0) word += piece; // runs
    }
    for (const auto& keyboard : keyboards)
      ASSERT_EQ(keyboard->WordToShape(word), ReferenceWordToShape(*keyboard, word))
          << ::testing::PrintToString(word);
  }
}

} // namespace
