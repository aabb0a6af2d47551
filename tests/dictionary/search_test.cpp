#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "engine/Glidra.h"
#include "tests/testplatform.h"
#include "tests/testutil.h"
#include "text/EditDistance.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::ReadInt;
using glidra::testing::SystemErrorText;
using glidra::testing::TBytes;
using glidra::testing::TFileError;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

class SearchTest : public ::testing::Test {
protected:
  SearchTest() {
    Engine->SetLayout(DefaultLayout);
    Dictionary.WordListFileName = Folder / "words.txt";
    Dictionary.DictionaryFileName = DictFile;
  }
  void Compile(const std::string& list) {
    WriteFile(Dictionary.WordListFileName, list);
    Dictionary.Compile();
  }
  // FindWord's result, or its error text in brackets.
  std::string Find(const std::string& text) {
    try {
      return Dictionary.FindWord(text);
    } catch (const std::runtime_error& e) {
      return std::string("[") + e.what() + "]";
    }
  }

  TTempFolder Folder;
  const std::string DictFile = Folder / "worddict.dat";
  std::unique_ptr<TGlidra> Engine = std::make_unique<TGlidra>();
  TGlidraDictionary& Dictionary = *Engine->Dictionary;
};

TEST_F(SearchTest, TwoWordDictionary) {
  Compile("AB\nBA\n");
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"AB", "AB"},
      {"BA", "BA"},
      {"AX", "AB"}, // distance 1 from the root, no nearer word
      {"BX", "BA"}, // the root is 2 away, its child BA in slot 1 is 1 away
      {"2B", "2B"},
      {"B2", "B2"},
      {"ZZZZZZZZZZ", "BA"}, // far off: still a word
      {"AX BX", "AB BA"},
      {"AX\tBX\nAB", "AB\tBA\nAB"},
      {"", ""},
      {" AX", " AB"},
      {"AX  ", "AB  "}, // empty tokens give nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.Text), c.Expected) << '"' << c.Text << '"';
  EXPECT_EQ(Dictionary.FindWordIndex("BA"), 1);
  EXPECT_EQ(Dictionary.FindByShape("BA"), "BA");
  EXPECT_EQ(Dictionary.SearchTree("AB", 3), "AB") << "a node equal to the query ends its branch";
}

TEST_F(SearchTest, ShortestWordOfTheCornerKeyString) {
  // Corner-key strings: AB for the first three (entries AABB, AAB, ABB after the sort), QE for
  // QWE (W lies on the way from Q to E).
  Compile("ABB\nAAB\nAABB\nQWE\n");
  EXPECT_EQ(Find("AB"), "ABB") << "of equally short words, the last entry's";
  EXPECT_EQ(Find("QE"), "QWE");
  EXPECT_EQ(Find("AAB"), "AAB") << "a word itself comes first";
}

TEST_F(SearchTest, EmptyDictionaryGivesTheTokenBack) {
  Compile("");
  EXPECT_EQ(Find("AB CD"), "AB CD");
  EXPECT_EQ(Find(""), "");
}

TEST_F(SearchTest, NewDictionaryServesTheNextCall) {
  Compile("AB\nBA\n");
  EXPECT_EQ(Find("CDE"), "BA") << "both are 3 away; the later visited wins";
  Compile("CDE\n");
  EXPECT_EQ(Find("CDE"), "CDE");
}

TEST_F(SearchTest, MissingOrLockedDictionaryIsAnError) {
  EXPECT_EQ(Find("AB"), "[" + SystemErrorText(TFileError::Missing) + "]");
  Compile("AB\n");
  TFileStreamEx holder(DictFile, 0);
  EXPECT_EQ(Find("AB"), "[" + SystemErrorText(TFileError::OpenElsewhere) + "]");
}

// The compiled two-word file, cut or changed, must give a clear error or a word, never a crash.
class DamagedDictionaryTest : public SearchTest {
protected:
  void SetUp() override {
    Compile("AB\nBA\n");
    Good = ReadFile(DictFile);
    ASSERT_EQ(Good.size(), 148u);
  }
  void Install(const std::string& bytes) { WriteFile(DictFile, bytes); }
  std::string WithInt(size_t at, int32_t value) const {
    std::string bytes = Good;
    bytes.replace(at, 4, TBytes().Int(value).Data);
    return bytes;
  }
  std::string Good;
};

TEST_F(DamagedDictionaryTest, TruncatedFileIsAReadError) {
  for (size_t length = 0; length < Good.size(); ++length) {
    Install(Good.substr(0, length));
    EXPECT_EQ(Find("AX"), "[Read error]") << "cut at " << length;
  }
}

TEST_F(DamagedDictionaryTest, HostileFieldsAreReadErrors) {
  const struct {
    size_t At;
    int32_t Value;
    const char* Token;
  } cases[] = {
      {0, 0x7FFFFFFF, "AX"},  // EntryCount
      {0, -5, "AX"},          // a negative count finds nothing, the tree still answers
      {4, 1000, "AX"},        // TreeOffset past the end
      {16, -8, "AX"},         // ShapeOffset before the file
      {40, 0x7FFFFFF0, "AX"}, // string length past the end
      {76, 0x7FFFFFFF, "AX"}, // child slot
      {68, 0x7FFFFFFF, "AX"}, // ChildCount: only the window's slots are read
  };
  const char* expected[] = {"[Read error]", "AB", "[Read error]", "[Read error]", "[Read error]",
                            "[Read error]", "AB"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Install(WithInt(cases[i].At, cases[i].Value));
    EXPECT_EQ(Find(cases[i].Token), expected[i]) << "field at " << cases[i].At;
  }
}

TEST_F(DamagedDictionaryTest, CyclesAndSharedNodesAreRefused) {
  Install(WithInt(76, 64)); // the root's slot 1 names the root
  EXPECT_EQ(Find("BX"), "[Damaged dictionary]");
  Install(WithInt(72, 140)); // slots 0 and 1 both name BA
  EXPECT_EQ(Find("BX"), "[Damaged dictionary]");
  Install(WithInt(144, 1).append(TBytes().Int(64).Data)); // BA's only slot names the root
  EXPECT_EQ(Find("BX"), "[Damaged dictionary]");
}

TEST_F(DamagedDictionaryTest, RandomDamageNeverCrashes) {
  const std::set<std::string> errors = {"[Read error]", "[Damaged dictionary]"};
  std::mt19937 random(7);
  for (int round = 0; round < 148 * 3 + 200; ++round) {
    std::string bytes = Good;
    if (round < 148 * 3) {
      const char change[] = {'\x01', '\x80', '\x7F'};
      bytes[round / 3] = static_cast<char>(bytes[round / 3] ^ change[round % 3]);
    } else {
      bytes.resize(random() % 300);
      for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? random() : random() % 160);
    }
    Install(bytes);
    for (const char* token : {"AX", "BXY"}) {
      const std::string result = Find(token);
      if (result.front() == '[') {
        EXPECT_TRUE(errors.count(result)) << result;
      }
    }
  }
}

TEST_F(SearchTest, DeepChainIsWalkedWithoutRecursion) {
  // 200000 nodes, each the only child of the one before, all with the word A.
  const int32_t nodes = 200000;
  TBytes b;
  b.Ints({0, 12}).Record("");
  for (int32_t i = 0; i < nodes; ++i) b.Ints({12 + 12 * nodes, 1, i + 1 < nodes ? 24 + 12 * i : 0});
  b.Record("A");
  // Node i lies at 12 + 12 i and names node i + 1 at 24 + 12 i.
  WriteFile(DictFile, b.Data);
  EXPECT_EQ(Find("B"), "A");
}

// The tree search written plainly: recursive, straight from the file's bytes, with the same
// checks in the same order, so that it also names the same damage first.
class TPlainTreeSearch {
public:
  TPlainTreeSearch(const std::string& file, std::string_view query, int32_t tolerance)
      : File(file), Query(query), Tolerance(tolerance) {}

  std::string Run() {
    try {
      if (const int32_t root = Int(4); root > 0) Visit(root);
      return Best.empty() ? std::string(Query) : Best;
    } catch (const std::runtime_error& e) {
      return std::string("[") + e.what() + "]";
    }
  }

private:
  int32_t Int(int64_t p) const {
    if (p < 0 || p + 4 > static_cast<int64_t>(File.size())) throw std::runtime_error("Read error");
    return ReadInt(File, static_cast<size_t>(p));
  }
  void Visit(int64_t p) {
    if (p <= Last) throw std::runtime_error("Damaged dictionary");
    Last = p;
    if (p + 8 > static_cast<int64_t>(File.size())) throw std::runtime_error("Read error");
    const int32_t offset = Int(p), length = Int(offset);
    if (length > static_cast<int64_t>(File.size()) - 4 - offset)
      throw std::runtime_error("Read error");
    if (length <= 0) return;
    const std::string word = File.substr(offset + 4, length);
    const int32_t e = LevenshteinDistance(word, Query) - 1;
    if (e < 0) return;
    if (e <= BestDistance && Best != Query) {
      BestDistance = e;
      Best = word;
    }
    const int32_t count = Int(p + 4);
    if (count <= 0) return;
    const int32_t g = e / 2 + Tolerance;
    const int32_t low = std::min(std::max(e - g - 1, 0), count - 1);
    const int32_t high = std::min(std::max(e + g - 1, 0), count - 1);
    for (int32_t k = low; k <= high; ++k)
      if (const int32_t child = Int(p + 8 + 4 * int64_t{k}); child > 0) Visit(child);
  }

  const std::string& File;
  std::string_view Query;
  int32_t Tolerance;
  int64_t Last = 0;
  int32_t BestDistance = std::numeric_limits<int32_t>::max();
  std::string Best;
};

// A dictionary large enough for the search to split its walk between two threads: the result
// must still be that of the plain walk, ties and damage included.
class LargeTreeTest : public SearchTest {
protected:
  void SetUp() override {
    std::string list;
    for (int i = 0; i < 30000; ++i) {
      const std::string word = RandomWord(3 + Random() % 10);
      list += word;
      list += '\n';
      Words.push_back(word);
    }
    Compile(list);
    Good = ReadFile(DictFile);
    TreeOffset = ReadInt(Good, 4);
  }
  std::string RandomWord(size_t length) {
    static const char* const letters[] = {"A", "E", "I", "N", "R", "S", "T", "Ä", "Ö"};
    std::string word;
    for (size_t k = 0; k < length; ++k) word += letters[Random() % std::size(letters)];
    return word;
  }
  std::string Search(const std::string& query) {
    try {
      return Dictionary.SearchTree(query, 3);
    } catch (const std::runtime_error& e) {
      return std::string("[") + e.what() + "]";
    }
  }

  std::mt19937 Random{99};
  std::vector<std::string> Words;
  std::string Good;
  size_t TreeOffset = 0;
};

TEST_F(LargeTreeTest, SameNodeAsThePlainWalk) {
  ASSERT_GT(Good.size() - TreeOffset, 1u << 19) << "the tree is too small to be split";
  for (int i = 0; i < 150; ++i) {
    std::string query;
    if (i % 3 == 2) {
      query = RandomWord(i == 2 ? 0 : Random() % 16);
    } else {
      query = Words[Random() % Words.size()];
      for (int e = 0; e <= i % 3; ++e) query[Random() % query.size()] = 'X';
    }
    EXPECT_EQ(Search(query), TPlainTreeSearch(Good, query, 3).Run()) << query;
  }
}

TEST_F(LargeTreeTest, DamageIsReportedAsByThePlainWalk) {
  const size_t tree = TreeOffset;
  const size_t mid = tree + (Good.size() - tree) / 2;
  for (int round = 0; round < 60; ++round) {
    std::string bytes = Good;
    const size_t at = tree + 4 * (Random() % ((bytes.size() - tree) / 4));
    const int32_t values[] = {static_cast<int32_t>(tree), // the root: a cycle
                              static_cast<int32_t>(at - 4 * (Random() % 64)),
                              static_cast<int32_t>(bytes.size() + 4), 0x7FFFFFFF,
                              static_cast<int32_t>(Random() % bytes.size())};
    bytes.replace(at, 4, TBytes().Int(values[round % std::size(values)]).Data);
    if (round % 6 == 5) {
      // A child slot early in the tree names a node of its second half, which is then reached
      // twice, once from each half.
      std::vector<size_t> early, late;
      for (size_t p = tree; p + 4 <= Good.size(); p += 4) {
        const size_t value = static_cast<uint32_t>(ReadInt(Good, p));
        if (value > tree && value < Good.size()) (value < mid ? early : late).push_back(p);
      }
      bytes = Good;
      bytes.replace(early[Random() % early.size()], 4,
                    Good.substr(late[Random() % late.size()], 4));
    }
    WriteFile(DictFile, bytes);
    const std::string query = RandomWord(6);
    EXPECT_EQ(Search(query), TPlainTreeSearch(bytes, query, 3).Run())
        << "round " << round << ", int at " << at;
  }
}

} // namespace
