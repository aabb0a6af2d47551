// The engine: the keyboard model, the recogniser and the dictionary put together.
#include <gtest/gtest.h>

#include <memory>

#include "dictionary/Dictionary.h"
#include "keyboard/Glidra.h"

using namespace glidra;

namespace {

TEST(TGlidraTest, CreateGivesEmptyEngineWithItsDictionary) {
  auto engine = std::make_unique<TGlidra>();
  ASSERT_NE(engine->Dictionary, nullptr);
  EXPECT_EQ(engine->Dictionary->Engine, engine.get());
  EXPECT_TRUE(engine->Dictionary->ExtraWords.empty());
  EXPECT_TRUE(engine->Dictionary->SpareList.empty());
  EXPECT_EQ(engine->Dictionary->DictionaryFileName, "worddict.dat");
  EXPECT_EQ(engine->Dictionary->WordListFileName, "words.txt");
  EXPECT_EQ(engine->LayoutData.KeyCount, 0);
  EXPECT_EQ(engine->LayoutData.KeyMap[0], 0);
  EXPECT_EQ(engine->RowCount, 0);
}

// The dictionary takes its corner-key strings from the engine's current layout.
TEST(TGlidraTest, DictionaryShapesWordsWithTheEngineLayout) {
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  const TWordShaper& shaper = *engine->Dictionary->Engine;
  EXPECT_EQ(shaper.WordToShape("QWERTZ"), "QZ");
  EXPECT_EQ(shaper.WordToShape("QEW"), "QEW");
  // An extra word answers its corner-key string before the dictionary file is looked at.
  engine->Dictionary->DictionaryFileName = "/nonexistent/worddict.dat";
  engine->Dictionary->ExtraWords = {"QWERTZ"};
  EXPECT_EQ(engine->Dictionary->FindWord("QZ"), "QWERTZ");
  // On a single row Q E W, the E lies on the way from Q to W.
  engine->SetLayout({"", "", "QEW"});
  EXPECT_EQ(shaper.WordToShape("QEW"), "QW");
}

} // namespace
