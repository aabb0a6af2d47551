/*
 * Checks the UTF-8 helpers in text/UTF8.h against tables of bytes and code points, covering
 * decoding, stepping forwards and backwards, deletion, encoding and conversion to UTF-16. The
 * decoder accepts overlong forms and forms of up to six bytes. A malformed byte decodes as U+FFFD
 * with a one-byte step. The UTF-16 side replaces surrogates, U+FFFE, U+FFFF and values above
 * U+10FFFF. Positions count from 1, except the offset of UTF8DecodeAt, and a position outside the
 * string changes neither the string nor the position.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/UTF8.h"

using namespace glidra;
using namespace std::string_literals;

namespace {

// One row per input, giving what every reading function must report for the character at its start
// and what the whole string gives.
struct TDecodeCase {
  std::string Bytes;
  uint32_t Value; // of the first character
  int32_t Step;   // its length in bytes
  int32_t Length; // characters in the whole string
  std::u16string UTF16;
};

TEST(UTF8Test, DecodeTable) {
  // A truncated sequence restarts decoding at the next byte, so "\xE2\x82" gives two replacement
  // characters and a six-byte lead with only five bytes gives five.
  const TDecodeCase cases[] = {
      {"A", 0x41, 1, 1, u"A"},
      {"\0"s, 0, 1, 1, u"\0"s},
      {"\xC3\x84", 0xC4, 2, 1, u"\u00C4"},
      {"\xC3", 0xFFFD, 1, 1, u"\uFFFD"}, // cut short by the end
      {"\xC3"
       "A",
       0xFFFD, 1, 2, u"\uFFFDA"}, // cut short by a non-continuation byte
      {"\xE2\x82", 0xFFFD, 1, 2, u"\uFFFD\uFFFD"},
      {"\xE2\x82\xAC", 0x20AC, 3, 1, u"\u20AC"},
      {"\x84", 0xFFFD, 1, 1, u"\uFFFD"},         // lone continuation byte
      {"\xC0\x80", 0, 2, 1, u"\0"s},             // overlong forms are accepted
      {"\xED\xA0\x80", 0xD800, 3, 1, u"\uFFFD"}, // surrogate
      {"\xEF\xBF\xBE", 0xFFFE, 3, 1, u"\uFFFD"},
      {"\xEF\xBF\xBD", 0xFFFD, 3, 1, u"\uFFFD"},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 1, u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 1, u"\U0010FFFF"},
      {"\xF4\x90\x80\x80", 0x110000, 4, 1, u"\uFFFD"},
      {"\xF8\x88\x80\x80\x80", 0x200000, 5, 1, u"\uFFFD"},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6, 1, u"\uFFFD"},
      {"\xFC\x80\x80\x80\x80", 0xFFFD, 1, 5, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFE", 0xFFFD, 1, 1, u"\uFFFD"},
      {"\xFF\x80", 0xFFFD, 1, 2, u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    // cp starts at 1, a value no row expects, so a decoder that never writes it fails the check
    // below.
    uint32_t cp = 1;
    // The offset 0 here and the position 1 below both address the first byte.
    EXPECT_EQ(UTF8DecodeAt(c.Bytes, 0, &cp), c.Step);
    EXPECT_EQ(cp, c.Value);
    EXPECT_EQ(UTF8GetCodePoint(c.Bytes, 1), c.Value);
    int32_t pos = 1;
    UTF8NextPos(c.Bytes, pos);
    EXPECT_EQ(pos, 1 + c.Step);
    pos = 1;
    EXPECT_EQ(UTF8ReadCodePoint(c.Bytes, pos), c.Value);
    EXPECT_EQ(pos, 1 + c.Step);
    EXPECT_EQ(UTF8Length(c.Bytes), c.Length);
    EXPECT_EQ(UTF8ToUTF16(c.Bytes), c.UTF16);
  }
}

TEST(UTF8Test, PositionsOutsideAreIgnored) {
  const std::string s = "A\xC3\x84";
  // For this three-byte string the valid positions are 1 to 3; 0 and 4 lie just outside, and -1
  // and 5 lie further out.
  for (int32_t outside : {-1, 0, 4, 5}) {
    int32_t pos = outside;
    EXPECT_EQ(UTF8GetCodePoint(s, outside), 0u);
    EXPECT_EQ(UTF8ReadCodePoint(s, pos), 0u);
    EXPECT_EQ(pos, outside);
    UTF8NextPos(s, pos);
    EXPECT_EQ(pos, outside);
  }
  EXPECT_EQ(UTF8GetCodePoint("", 1), 0u);
  EXPECT_EQ(UTF8Length(""), 0);
  std::string copy = s;
  UTF8DeleteChar(copy, 0);
  UTF8DeleteChar(copy, 4);
  EXPECT_EQ(copy, s);
}

TEST(UTF8Test, PrevPos) {
  const std::string s = "A\xC3\x84"
                        "B";
  // The string is 4 bytes. From 5, just past the end, the step lands on B at 4; from 3, inside Ä,
  // it goes to Ä's lead byte at 2; 0, 6 and -3 lie outside and stay.
  const std::pair<int32_t, int32_t> steps[] = {{5, 4}, {4, 2}, {3, 2}, {2, 1},
                                               {1, 0}, {0, 0}, {6, 6}, {-3, -3}};
  for (const auto& [from, to] : steps) {
    int32_t pos = from;
    UTF8PrevPos(s, pos);
    EXPECT_EQ(pos, to) << "from " << from;
  }
  // On malformed text the backward step need not undo the forward one.
  int32_t pos = 3;
  // Stepping forward from 1 reaches 2, then 3, but going back from 3 skips the lone continuation
  // byte.
  UTF8PrevPos("A\x80", pos);
  EXPECT_EQ(pos, 1);
}

TEST(UTF8Test, DeleteChar) {
  struct {
    std::string Before;
    int32_t Pos;
    std::string After;
  } cases[] = {
      {"A\xC3\x84"
       "B",
       2, "AB"},
      {"A\xC3\x84"
       "B",
       3,
       "A\xC3"
       "B"},                   // inside a character: only its rest goes
      {"A\xC3\x84", 2, "A"},   // the last character
      {"\xE2\x82\xAC", 1, ""}, // the only character
      {"\x80\x80"
       "A",
       1, "A"},
      {"\xC3"
       "A",
       1, "A"},
      {"A\0B"s, 2, "AB"},
  };
  // The byte at Pos goes with the continuation bytes after it, so "\x80\x80A" at 1 loses both. The
  // embedded zero byte in "A\0B" counts as a character.
  for (const auto& c : cases) {
    std::string s = c.Before;
    UTF8DeleteChar(s, c.Pos);
    EXPECT_EQ(s, c.After) << testing::PrintToString(c.Before) << " at " << c.Pos;
    // The unchanged position now addresses the following character or lies just past the end.
    EXPECT_LE(static_cast<size_t>(c.Pos), s.size() + 1);
  }
}

TEST(UTF8Test, Encode) {
  // Surrogates are encoded as they are, and every value from 0x80000000 up becomes the three bytes
  // of U+FFFD.
  const std::pair<uint32_t, std::string> cases[] = {
      {0, "\0"s},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0x80000000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& [cp, bytes] : cases) {
    EXPECT_EQ(CodePointToUTF8(cp), bytes) << std::hex << cp;
    std::string appended = "x";
    AppendCodePointUTF8(appended, cp);
    EXPECT_EQ(appended, "x" + bytes);
  }
  // Every value the decoder can produce survives a round trip.
  for (uint64_t cp = 0; cp <= 0x7FFFFFFF; cp += cp < 0x20000 ? 1 : 0x10001) {
    const std::string bytes = CodePointToUTF8(static_cast<uint32_t>(cp));
    uint32_t back;
    ASSERT_EQ(UTF8DecodeAt(bytes, 0, &back), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(back, cp);
  }
}

TEST(UTF8Test, CodePointToUTF16) {
  // Above U+FFFF a pair is formed: 0x1F600 − 0x10000 = 0xF600, whose top ten bits 0x3D give 0xD83D
  // and whose low ten bits 0x200 give 0xDE00.
  const std::pair<uint32_t, std::u16string> cases[] = {
      {0x41, u"A"},
      {0xD7FF, u"\uD7FF"},
      {0xD800, u"\uFFFD"},
      {0xDFFF, u"\uFFFD"},
      {0xE000, u"\uE000"},
      {0xFFFD, u"\uFFFD"},
      {0xFFFE, u"\uFFFD"},
      {0xFFFF, u"\uFFFD"},
      {0x10000, u"\U00010000"},
      {0x1F600, u"\xD83D\xDE00"},
      {0x10FFFF, u"\U0010FFFF"},
      {0x110000, u"\uFFFD"},
      {0xFFFFFFFF, u"\uFFFD"},
  };
  for (const auto& [cp, units] : cases) EXPECT_EQ(CodePointToUTF16(cp), units) << std::hex << cp;
}

} // namespace
