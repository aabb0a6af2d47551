/*
 * Tests the previous-word layer. ParseWordPairs reads FIRST TAB SECOND TAB count lines, and
 * PreviousWord picks the last word of the current sentence before the cursor. TWordPairCounter
 * counts adjacent pairs of listed words in text. TWordContext turns a pairs text and the text
 * before the cursor into a bonus vector with one entry per decoder word, which Decode then takes.
 * The decoding test draws strokes through the key centres of a shared engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/ShapeDecoder.h"
#include "decoder/WordPairs.h"
#include "engine/Glidra.h"
#include "tests/recognition/stroke.h"

using namespace glidra;
using glidra::testing::TStroke;

namespace {

TEST(WordPairs, ParsesPairs) {
  // The BOM, comment, CRLF and blank line are skipped; the final count is the maximum uint64, with
  // no trailing newline.
  const auto pairs =
      ParseWordPairs("\xEF\xBB\xBF# comment\r\nICH\tDASS\t5\r\n\nIN\tDER\t18446744073709551615");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].First, "ICH");
  EXPECT_EQ(pairs[0].Second, "DASS");
  EXPECT_EQ(pairs[0].Count, 5u);
  EXPECT_EQ(pairs[1].Count, 18446744073709551615u);
  EXPECT_TRUE(ParseWordPairs("").empty());
}

// Exactly three tab-separated fields are required, with neither word empty; the count follows the
// same number rules as the frequency file.
TEST(WordPairs, DamagedLinesNameTheirNumber) {
  struct {
    const char* Text;
    const char* Message;
  } const cases[] = {
      {"ICH DASS 5\n", "line 1: expected FIRST<TAB>SECOND<TAB>count"},
      {"# x\nICH\tDASS\n", "line 2: expected FIRST<TAB>SECOND<TAB>count"},
      {"\tDASS\t5\n", "line 1: expected FIRST<TAB>SECOND<TAB>count"},
      {"ICH\t\t5\n", "line 1: expected FIRST<TAB>SECOND<TAB>count"},
      {"ICH\tDASS\t\n", "line 1: missing number"},
      {"ICH\tDASS\t-5\n", "line 1: \"-5\" is not a number"},
      {"ICH\tDASS\t5\tx\n", "line 1: \"5\tx\" is not a number"},
      {"ICH\tDASS\t18446744073709551616\n", "line 1: number too large"},
  };
  for (const auto& c : cases) {
    try {
      ParseWordPairs(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// A period, colon, number or line end closes the sentence and leaves no previous word; invalid
// UTF-8 before a word is ignored, but an invalid byte after it leaves none.
TEST(WordPairs, PreviousWordIsTheLastWordOfItsSentence) {
  struct {
    const char* Before;
    const char* Word;
  } const cases[] = {
      {"", ""},
      {"   ", ""},
      {"ich", "ich"},
      {"Ich weiß, ", "weiß"},
      {"Das ist die Straße  ", "Straße"},
      {"Ja. ", ""},
      {"Ja: ", ""},
      {"Seite 3 ", ""},
      {"Ende\n", ""},
      {"Ende\r\n", ""},
      {"ich\t", "ich"},
      {"\xFF\xFEich ", "ich"}, // damaged UTF-8 before the word
      {"ich \xFF", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PreviousWord(c.Before), c.Word) << c.Before;
}

TEST(WordPairs, CountsNeighboursOfListedWordsOnly) {
  TWordPairCounter counter(
      [](std::string_view w) { return w == "DIE" || w == "HALLO" || w == "HALL" || w == "DER"; });
  // Pairs form across the comma but not across the period or the unlisted x. From this text, DIE
  // HALLO comes twice, and HALLO DIE and HALLO HALL once each.
  counter.CountText("Die Hallo, die HALLO hall. Der x die");
  counter.CountText("hallo"); // no pair across pieces of text
  // The number 3 breaks the pair between der and die.
  counter.CountText("der 3 die");
  EXPECT_EQ(counter.Size(), 3u); // DIE HALLO, HALLO DIE, HALLO HALL
  // Pairs seen once are left out.
  EXPECT_EQ(counter.Format(),
            "# FIRST<TAB>SECOND<TAB>count: how often SECOND followed FIRST\nDIE\tHALLO\t2\n");
  EXPECT_EQ(ParseWordPairs(counter.Format()).size(), 1u);
}

const TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = [] {
    auto e = std::make_unique<TGlidra>();
    e->SetLayout(DefaultLayout);
    e->LayOutKeys(905, 369);
    return e;
  }();
  return *engine;
}

TGlidraPath Through(std::string_view word) {
  const auto key = [](char c) -> const TGlidraKey& {
    return Engine().LayoutData.Keys[static_cast<size_t>(Engine().KeyIndexOf(uint8_t(c)))];
  };
  TStroke stroke(key(word[0]).X, key(word[0]).Y);
  for (const char c : word.substr(1)) stroke.To(key(c).X, key(c).Y);
  return stroke.Path();
}

// ICH is followed by DASS and WILL in the list; JA and NIE lead only to words missing from it.
TEST(WordContext, PreviousWordRaisesWordsThatFollowedIt) {
  // das and dass draw the same line; das is the more frequent.
  const TShapeDecoder decoder(Engine().LayoutData.Keys, Engine().KeyWidth,
                              "das\ndass\nich\nweil\nwill\n",
                              "#tokens\t1000\ndas\t50\ndass\t10\nweil\t10\nwill\t8\n");
  TWordContext context(decoder, "ICH\tDASS\t5\nICH\tWILL\t3\nJA\tWEIL\t2\nNIE\tNIX\t9\n");
  ASSERT_EQ(context.Bonus().size(), static_cast<size_t>(decoder.Size()));
  const auto best = [&](std::string_view word) {
    return decoder.Decode(Through(word), 1, context.Bonus()).at(0).Word;
  };
  EXPECT_EQ(best("DAS"), "das");
  // The previous word is the second ich, with two listed followers; dass then beats das, and will
  // beats the more frequent weil.
  context.SetTextBefore("Ich weiß, ich ");
  EXPECT_EQ(context.Followers(), 2u);
  EXPECT_EQ(best("DAS"), "dass");
  EXPECT_EQ(best("WEIL"), "will");
  // Back to each word's own frequency: after an unknown word, a sentence end, a word whose
  // followers are no words of the list, and nothing.
  for (const char* before : {"Du ", "ich. ", "nie ", ""}) {
    context.SetTextBefore(before);
    EXPECT_EQ(context.Followers(), 0u) << before;
    EXPECT_EQ(best("DAS"), "das") << before;
    EXPECT_EQ(best("WEIL"), "weil") << before;
  }
  // Bonuses of the wrong size are ignored.
  const std::vector<float> wrong(1, -100.0f);
  EXPECT_EQ(decoder.Decode(Through("DAS"), 1, wrong).at(0).Word, "das");
  // A space-separated pairs line makes construction throw.
  EXPECT_THROW(TWordContext(decoder, "ICH DASS 5\n"), std::runtime_error);
}

} // namespace
