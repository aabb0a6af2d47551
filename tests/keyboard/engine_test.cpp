// The engine: the keyboard model, the recogniser and the dictionary put together.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/testutil.h"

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
  for (const uint16_t key : engine->LayoutData.KeyMap) ASSERT_EQ(key, NoKey);
  EXPECT_EQ(engine->RowCount, 0);
}

// Before SetLayout no character has a key: every operation works and gives the result for no
// keys, and SetLayout afterwards gives the usual results.
TEST(TGlidraTest, EveryOperationWorksWithoutALayout) {
  const glidra::testing::TTempFolder folder;
  glidra::testing::WriteFile(folder / "words.txt", "Hallo\nABC\n");
  const TGlidraPath stroke{{{10, 10, 0}, {200, 10, 0.1}, {200, 200, 0.2}, {10, 200, 0.3}}, 4};
  struct TCase {
    const char* Operation;
    std::function<std::string(TGlidra&)> Run;
    std::string Expected;
  };
  const TCase cases[] = {
      {"WordToShape", [](TGlidra& e) { return e.WordToShape("QWERTZ"); }, "QWERTZ"},
      {"WordToShape with repeats", [](TGlidra& e) { return e.WordToShape("HALLO"); }, "HALO"},
      {"WordToShape of damaged text", [](TGlidra& e) { return e.WordToShape("AA\x80\xC3"); },
       "A\xC3"},
      {"KeyIndexOf", [](TGlidra& e) { return std::to_string(e.KeyIndexOf('Q')); }, "-1"},
      {"KeyIndexOf 0", [](TGlidra& e) { return std::to_string(e.KeyIndexOf(0)); }, "-1"},
      {"KeyIndexOf beyond U+FFFF", [](TGlidra& e) { return std::to_string(e.KeyIndexOf(0x1F600)); },
       "-1"},
      {"LayOutKeys",
       [](TGlidra& e) {
         e.LayOutKeys(905, 369);
         return std::to_string(e.KeyWidth) + " " + std::to_string(e.KeyHeight);
       },
       "0.000000 0.000000"},
      {"PathToKeys", [&](TGlidra& e) { return e.PathToKeys(stroke); }, ""},
      {"SimplifyPath",
       [&](TGlidra& e) {
         TGlidraPath path = stroke;
         e.SimplifyPath(path);
         return std::to_string(path.Count) + " " + std::to_string(path.Points.size());
       },
       "0 0"},
      {"FindWord without a dictionary file",
       [&](TGlidra& e) {
         e.Dictionary->DictionaryFileName = folder / "missing.dat";
         try {
           return e.Dictionary->FindWord("HALO");
         } catch (const std::runtime_error&) {
           return std::string("error");
         }
       },
       "error"},
      // Compiled without keys, a word's corner-key string is the word with repeats collapsed.
      {"Compile, then FindWord",
       [&](TGlidra& e) {
         e.Dictionary->WordListFileName = folder / "words.txt";
         e.Dictionary->DictionaryFileName = folder / "worddict.dat";
         e.Dictionary->Compile();
         return e.Dictionary->FindWord("HALO ABC ABD");
       },
       "HALLO ABC ABC"},
  };
  for (const TCase& c : cases) {
    auto engine = std::make_unique<TGlidra>();
    EXPECT_EQ(c.Run(*engine), c.Expected) << c.Operation;
    engine->SetLayout(DefaultLayout);
    EXPECT_EQ(engine->WordToShape("QWERTZ"), "QZ") << "after " << c.Operation;
  }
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
