/*
 * Tests ParseWordFrequencies. It reads sections, each opened by a #tokens line and followed by
 * word TAB count lines, and accepts a BOM, comment lines, CRLF and blank lines. Errors throw
 * runtime_error naming the 1-based line.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "decoder/WordFrequencies.h"

using namespace glidra;

namespace {

TEST(WordFrequencies, SectionsOfCounts) {
  // Three sections: the second is empty, counts may be zero, the maximum uint64 is accepted, and
  // the last line needs no newline.
  const auto sections = ParseWordFrequencies("\xEF\xBB\xBF# counted from two sources\r\n"
                                             "#tokens\t120\r\ndie\t7\r\nDie\t2\n\n"
                                             "#tokens\t0\n#tokens\t18446744073709551615\nweg\t0");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].Tokens, 120u);
  ASSERT_EQ(sections[0].Counts.size(), 2u);
  EXPECT_EQ(sections[0].Counts[0].Word, "die");
  EXPECT_EQ(sections[0].Counts[0].Count, 7u);
  EXPECT_EQ(sections[0].Counts[1].Word, "Die");
  EXPECT_TRUE(sections[1].Counts.empty());
  EXPECT_EQ(sections[2].Tokens, 18446744073709551615u);
  EXPECT_EQ(sections[2].Counts[0].Count, 0u);
  EXPECT_TRUE(ParseWordFrequencies("").empty());
}

TEST(WordFrequencies, DamagedLinesNameTheirNumber) {
  struct {
    const char* Text;
    const char* Message;
  } const cases[] = {
      {"die\t3\n", "line 1: a word count before the first #tokens line"},
      {"#tokens\t10\n\ndie 3\n", "line 3: expected WORD<TAB>count or #tokens<TAB>N"},
      {"#tokens\t10\n\tdie\n", "line 2: expected WORD<TAB>count or #tokens<TAB>N"},
      {"#tokens\t10\ndie\t\n", "line 2: missing number"},
      {"#tokens\t10\ndie\t-3\n", "line 2: \"-3\" is not a number"},
      {"#tokens\t10\ndie\t3\tx\n", "line 2: \"3\tx\" is not a number"},
      {"#tokens\t18446744073709551616\n", "line 1: number too large"},
      {"#tokens\tten\n", "line 1: \"ten\" is not a number"},
  };
  for (const auto& c : cases) {
    try {
      ParseWordFrequencies(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

} // namespace
