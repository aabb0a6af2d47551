#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "keyboard/Glidra.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::TBytes;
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
  EXPECT_EQ(Find("AB"), std::string("[") + std::strerror(ENOENT) + "]");
  Compile("AB\n");
  TFileStreamEx holder(DictFile, 0);
  EXPECT_EQ(Find("AB"), std::string("[") + std::strerror(EWOULDBLOCK) + "]");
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

} // namespace
