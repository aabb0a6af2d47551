// The structural check behind glidra-dict check and the round-trip fuzzer: it must accept the
// files the format describes and name the first damage in a broken one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "dictionary/DictionaryCheck.h"
#include "dictionary/Errors.h"

using namespace glidra;

namespace {

std::string Ints(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values)
    for (int shift = 0; shift < 32; shift += 8)
      out += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
  return out;
}

void PutInt(std::string& file, size_t at, int32_t value) {
  file.replace(at, 4, Ints({value}));
}

// The two-word dictionary AB, BA, written out by hand.
std::string TwoWords() {
  std::string file = Ints({2, 64, 0, 1, 40, 46, 0, 52, 58, 0});
  for (const char* s : {"AB", "AB", "BA", "BA"}) file += Ints({2}) + s;
  file += Ints({46, 17, 0, 140});
  for (int i = 0; i < 15; ++i) file += Ints({0});
  return file + Ints({58, 0});
}

std::string CheckError(const std::string& file) {
  try {
    CheckDictionaryFile(file);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(DictionaryCheck, AcceptsWellFormedFiles) {
  ASSERT_EQ(TwoWords().size(), 148u);
  const std::vector<TDictionaryEntry> entries = CheckDictionaryFile(TwoWords());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Shape, "AB");
  EXPECT_EQ(entries[1].Word, "BA");
  EXPECT_TRUE(CheckDictionaryFile(Ints({0, 8, 0, 0})).empty());
}

TEST(DictionaryCheck, NamesTheFirstDamage) {
  struct TCase {
    const char* Expected;
    std::function<void(std::string&)> Damage;
  };
  const TCase cases[] = {
      {"empty dictionary",
       [](std::string& f) {
         f = Ints({0, 8, 0, 0, 0});
       }},
      {"entry count too large", [](std::string& f) { PutInt(f, 0, 9); }},
      {"negative entry count", [](std::string& f) { PutInt(f, 0, -1); }},
      {"no permutation", [](std::string& f) { PutInt(f, 12, 0); }},
      {"not sorted by word", [](std::string& f) { PutInt(f, 8, 1), PutInt(f, 12, 0); }},
      {"shape record not where", [](std::string& f) { PutInt(f, 28, 53); }},
      {"reserved field", [](std::string& f) { PutInt(f, 24, 7); }},
      {"not sorted by shape", [](std::string& f) { f[44] = 'C'; }},
      {"TreeOffset", [](std::string& f) { PutInt(f, 4, 65); }},
      {"root does not hold entry 0", [](std::string& f) { PutInt(f, 64, 58); }},
      {"node record not where", [](std::string& f) { PutInt(f, 76, 144); }},
      {"not at distance 1", [](std::string& f) { PutInt(f, 72, 140), PutInt(f, 76, 0); }},
      {"not 16 beyond an occupied slot",
       [](std::string& f) { PutInt(f, 68, 18), f.insert(140, Ints({0})), PutInt(f, 76, 144); }},
      {"bytes after the last node", [](std::string& f) { f += '\0'; }},
      {"outside the file", [](std::string& f) { f.resize(146); }},
      {"two nodes hold the same word",
       [](std::string& f) {
         f.replace(52, 12, Ints({2}) + "AB" + Ints({2}) + "AB");
         PutInt(f, 140, 46);
       }},
  };
  for (const TCase& c : cases) {
    std::string file = TwoWords();
    c.Damage(file);
    EXPECT_NE(CheckError(file).find(c.Expected), std::string::npos)
        << c.Expected << ": got \"" << CheckError(file) << "\"";
  }
}

// A word longer than the compiler writes is damage, found before any distance is computed
// (whose cost grows with the square of the length): two such words once took most of an hour.
TEST(DictionaryCheck, OverlongWordIsDamage) {
  const auto oneWord = [](const std::string& word) {
    const auto length = static_cast<int32_t>(word.size());
    return Ints({1, 33 + length, 0, 24, 29, 0, 1}) + "A" + Ints({length}) + word + Ints({29, 0});
  };
  EXPECT_EQ(CheckError(oneWord(std::string(MaxWordBytes, 'A'))), "");
  EXPECT_EQ(CheckError(oneWord(std::string(MaxWordBytes + 1, 'A'))),
            "Dictionary offset 29: word longer than 12288 bytes");
  EXPECT_THROW(CheckDictionaryFile(oneWord(std::string(1 << 20, 'A'))), TDamagedError);
}

// AAAB lies at distance 1 from the root AAAA, and AABB at distance 1 from AAAB; but the search
// for AABB takes the root's slot 1 (distance 2), so AABB cannot be found.
TEST(DictionaryCheck, WordOutOfReachOfAnAncestorIsDamage) {
  std::string file = Ints({3, 104, 0, 1, 2, 56, 64, 0, 72, 80, 0, 88, 96, 0});
  for (const char* word : {"AAAA", "AAAB", "AABB"}) file += Ints({4}) + word + Ints({4}) + word;
  file += Ints({64, 16, 176}) + std::string(60, '\0');
  file += Ints({80, 16, 248}) + std::string(60, '\0');
  file += Ints({96, 0});
  EXPECT_EQ(CheckError(file), "Dictionary offset 96: word not reachable in the tree");
}

} // namespace
