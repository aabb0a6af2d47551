/*
 * Tests cover three things about TUserWords. The first is how it learns words up to a bound, drops
 * the least recently used one, forgets words regardless of case and refuses invalid words. The
 * second is how WriteUserWords and ReadUserWords store the words in a file, where any damage reads
 * back as an empty list. The third is how learned words reach the decoder: ExtraWordList adds them
 * to the lexicon and Bonuses, passed to a TWordContext, lets them win their strokes. The decoding
 * tests share one engine, built on first use, and draw strokes through its key centres.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UserWordsFile.h"
#include "decoder/ShapeDecoder.h"
#include "decoder/UserWords.h"
#include "decoder/WordPairs.h"
#include "engine/Glidra.h"
#include "tests/recognition/stroke.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

// Renders each entry as "word:uses" in the order Words() yields, so one comparison checks order,
// spelling and counts together.
std::vector<std::string> Listed(const TUserWords& words) {
  std::vector<std::string> list;
  for (const TUserWord& w : words.Words()) list.push_back(w.Word + ":" + std::to_string(w.Uses));
  return list;
}

// With bound 3, the steps are: glidra matches Glidra regardless of case, so it raises the count to
// 2 and takes the new spelling, which leaves four distinct words. Straße is the fourth, so the
// least recently used word, Tippen, is dropped.
TEST(UserWords, LearnsRecentFirstAndForgetsTheLeastRecentBeyondTheBound) {
  TUserWords words(3);
  for (const char* w : {"Glidra", "Tippen", "glidra", "Wisch", "Straße"})
    EXPECT_TRUE(words.Learn(w));
  // glidra was used twice, in its latest spelling; Tippen, the least recently used, went.
  EXPECT_EQ(Listed(words), (std::vector<std::string>{"glidra:2", "Wisch:1", "Straße:1"}));
  // Either uppercase form is accepted, so the check holds whether the case mapping turns ß into SS
  // or keeps it.
  EXPECT_TRUE(words.Contains("STRASSE") || words.Contains("STRAßE"));
  EXPECT_TRUE(words.Forget("WISCH"));
  // Forget matched the word regardless of case; a second attempt reports false because the word is
  // gone.
  EXPECT_FALSE(words.Forget("Wisch"));
  EXPECT_EQ(Listed(words), (std::vector<std::string>{"glidra:2", "Straße:1"}));
  // Each candidate is refused: empty, one letter, a digit, a space, a tab, invalid UTF-8, a
  // hyphen, or too long.
  for (const char* bad : {"", "a", "ab1", "zwei worte", "tab\tx", "\xFF\xFE", "Bindestrich-Wort",
                          "llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll"})
    EXPECT_FALSE(words.Learn(bad)) << bad;
  // Refused words leave the two remaining entries untouched.
  EXPECT_EQ(words.Words().size(), 2u);
}

TEST(UserWords, PersistedThroughTheFileAndDamageMeansEmpty) {
  TTempFolder temp;
  const std::string file = temp / UserWordsName;
  EXPECT_TRUE(ReadUserWords(file).Words().empty()); // missing
  TUserWords words;
  words.Learn("Glidra");
  words.Learn("Straße");
  words.Learn("Glidra");
  WriteUserWords(file, words);
  // One line per word, word TAB uses, least recently used first: Straße was learned after the
  // first Glidra but before the second.
  EXPECT_EQ(ReadFile(file), "Straße\t1\nGlidra\t2\n");
  EXPECT_EQ(Listed(ReadUserWords(file)), Listed(words));
  // A bound smaller than the file: damaged for it.
  EXPECT_TRUE(ReadUserWords(file, 1).Words().empty());
  // Each sample is rejected: a space separator, a zero count, a missing count, trailing text, an
  // overflowing count, a duplicate differing only in case, a digit in the word, CRLF, an empty
  // word.
  for (const char* damaged :
       {"Glidra 2\n", "Glidra\t0\n", "Glidra\t\n", "Glidra\t2x\n", "Glidra\t99999999999999999999\n",
        "Glidra\t2\nglidra\t1\n", "G1\t2\n", "Glidra\t2\r\n", "\tw\n"}) {
    WriteFile(file, damaged);
    EXPECT_TRUE(ReadUserWords(file).Words().empty()) << damaged;
  }
  WriteFile(file, std::string(3 * 1024 * 1024, 'a'));
  EXPECT_TRUE(ReadUserWords(file).Words().empty());
}

// Built once on first call with the default layout laid out for 905 by 369, then shared by every
// test here.
const TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = [] {
    auto e = std::make_unique<TGlidra>();
    e->SetLayout(DefaultLayout);
    e->LayOutKeys(905, 369);
    return e;
  }();
  return *engine;
}

// Starts at the first character's key centre and moves straight to each following key's centre;
// every character must have a key in the layout.
TGlidraPath Through(std::string_view word) {
  const auto key = [](char c) -> const TGlidraKey& {
    return Engine().LayoutData.Keys[static_cast<size_t>(Engine().KeyIndexOf(uint8_t(c)))];
  };
  glidra::testing::TStroke stroke(key(word[0]).X, key(word[0]).Y);
  for (const char c : word.substr(1)) stroke.To(key(c).X, key(c).Y);
  return stroke.Path();
}

TEST(UserWords, LearnedWordsJoinTheLexiconAndWinTheirStrokes) {
  const std::string list = "das\ndass\n";
  TUserWords words;
  words.Learn("dass");
  words.Learn("Wisch"); // not in the list
  // Only learned words absent from the list come back, so appending this adds Wisch without
  // duplicating dass.
  EXPECT_EQ(words.ExtraWordList(list), "Wisch\n");
  const TShapeDecoder decoder(Engine().LayoutData.Keys, Engine().KeyWidth,
                              list + words.ExtraWordList(list),
                              "#tokens\t1000\ndas\t50\ndass\t10\n");
  TWordContext context(decoder, "");
  // Without standing bonuses das wins the shared stroke on its count of 50 against 10.
  EXPECT_EQ(decoder.Decode(Through("DAS"), 1, context.Bonus()).at(0).Word, "das");
  EXPECT_EQ(decoder.Decode(Through("WISCH"), 1, context.Bonus()).at(0).Word, "Wisch");
  // The learned words' bonuses lift dass above das despite its lower frequency.
  context.SetStanding(words.Bonuses(context));
  EXPECT_EQ(decoder.Decode(Through("DAS"), 1, context.Bonus()).at(0).Word, "dass");
  // Forgotten, the word's own frequency counts again.
  words.Forget("dass");
  context.SetStanding(words.Bonuses(context));
  EXPECT_EQ(decoder.Decode(Through("DAS"), 1, context.Bonus()).at(0).Word, "das");
  // Find ignores case and gives -1 for a word not in the decoder's list.
  EXPECT_EQ(context.Find("WiScH"), context.Find("wisch"));
  EXPECT_EQ(context.Find("nix"), -1);
}

} // namespace
