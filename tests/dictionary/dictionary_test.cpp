// The dictionary on its own, with a stand-in for the keyboard's corner-key strings: it stores
// and looks words up by whatever strings its TWordShaper gives, and needs no keyboard layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "dictionary/MappedStreams.h"
#include "tests/testutil.h"

using namespace glidra;

namespace {

// The first and the last byte of the word.
class TEndsShaper final : public TWordShaper {
public:
  std::string WordToShape(std::string_view word) const override {
    return word.size() < 2 ? std::string(word) : std::string{word.front(), word.back()};
  }
};

TEST(DictionaryTest, StoresAndFindsTheStringsOfItsShaper) {
  const glidra::testing::TTempFolder folder;
  glidra::testing::WriteFile(folder / "words.txt", "Hallo\nHaus\nBaum\n");
  const TEndsShaper shaper;
  TGlidraDictionary dictionary(&shaper);
  dictionary.WordListFileName = folder / "words.txt";
  dictionary.DictionaryFileName = folder / "worddict.dat";
  dictionary.Compile();

  const std::vector<TDictionaryEntry> entries =
      CheckDictionaryFile(ReadFileToString(dictionary.DictionaryFileName));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Shape, "BM");
  EXPECT_EQ(entries[1].Shape, "HO");
  EXPECT_EQ(entries[2].Shape, "HS");
  EXPECT_EQ(dictionary.FindWord("HO HS BAUM"), "HALLO HAUS BAUM");

  // The extra words are shaped by the same shaper at lookup time.
  dictionary.ExtraWords = {"QUARK"};
  EXPECT_EQ(dictionary.FindWord("QK"), "QUARK");
}

} // namespace
