#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/Compiler.h"
#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "engine/Glidra.h"
#include "tests/testplatform.h"
#include "tests/testutil.h"
#include "text/EditDistance.h"
#include "text/Unicode.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::ReadInt;
using glidra::testing::ReadRecord;
using glidra::testing::SystemErrorText;
using glidra::testing::TBytes;
using glidra::testing::TFileError;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

// The file of the lines AB and BA, byte for byte.
std::string TwoWordFile() {
  TBytes b;
  b.Ints({2, 64, 0, 1, 40, 46, 0, 52, 58, 0});
  b.Record("AB").Record("AB").Record("BA").Record("BA");
  b.Ints({46, 17, 0, 140});
  for (int i = 0; i < 15; ++i) b.Int(0);
  b.Ints({58, 0});
  return b.Data;
}

const std::string EmptyFile = TBytes().Ints({0, 8, 0, 0}).Data;

class CompilerTest : public ::testing::Test {
protected:
  CompilerTest() {
    Engine->SetLayout(DefaultLayout);
    Dictionary.WordListFileName = WordList;
    Dictionary.DictionaryFileName = DictFile;
  }
  std::string CompileList(const std::string& list) {
    WriteFile(WordList, list);
    Dictionary.Compile();
    return ReadFile(DictFile);
  }
  std::string CompileError() {
    try {
      Dictionary.Compile();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(no error)";
  }

  TTempFolder Folder;
  const std::string WordList = Folder / "words.txt";
  const std::string DictFile = Folder / "worddict.dat";
  std::unique_ptr<TGlidra> Engine = std::make_unique<TGlidra>();
  TGlidraDictionary& Dictionary = *Engine->Dictionary;
  const std::thread::id Main = std::this_thread::get_id();
};

TEST_F(CompilerTest, WorkedExampleIsExactlyTheDocumentedBytes) {
  for (const char* list : {"AB\nBA", "AB\nBA\n", "ab\r\nba\r\n",
                           "\xEF\xBB\xBF"
                           "AB\r\rBA",
                           "AB\r\r\nBA", "\n\nAB\n\n\nBA"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(list)));
    EXPECT_EQ(CompileList(list), TwoWordFile());
  }
}

TEST_F(CompilerTest, EmptyListsGiveTheSixteenByteDictionary) {
  for (const char* list : {"", "\xEF\xBB\xBF", "\r\n\n\r\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(list)));
    EXPECT_EQ(CompileList(list), EmptyFile);
  }
}

TEST_F(CompilerTest, DuplicatesGetTwoEntriesButOneNode) {
  // The sort exchanges the two equal words, so the word index reads 1, 0.
  const std::string file = TBytes()
                               .Ints({2, 60, 1, 0, 40, 45, 0, 50, 55, 0})
                               .Record("A")
                               .Record("A")
                               .Record("A")
                               .Record("A")
                               .Ints({45, 0})
                               .Data;
  EXPECT_EQ(CompileList("a\na\n"), file);
}

TEST_F(CompilerTest, SpacesStayPartOfTheWord) {
  const std::string file = CompileList(" ab\t\n");
  EXPECT_NE(file.find(" AB\t"), std::string::npos);
  EXPECT_EQ(Dictionary.FindWordIndex(" AB\t"), 0);
  EXPECT_EQ(Dictionary.FindWordIndex("AB"), -1);
}

TEST_F(CompilerTest, EqualShapesFollowTheSortsOrder) {
  // All three words have the corner-key string AB. The sort leaves them as AABB, AAB, ABB (a
  // stable sort would keep ABB first), and AABB, the first entry, becomes the root.
  const std::string file = CompileList("ABB\nAAB\nAABB\n");
  const std::string entries = TBytes()
                                  .Record("AB")
                                  .Record("AABB")
                                  .Record("AB")
                                  .Record("AAB")
                                  .Record("AB")
                                  .Record("ABB")
                                  .Data;
  EXPECT_EQ(file.substr(8 + 16 * 3, entries.size()), entries);
  EXPECT_EQ(file.substr(8, 12), TBytes().Ints({1, 0, 2}).Data) << "word index: AAB, AABB, ABB";
}

TEST_F(CompilerTest, TooLargeDictionaryIsRefusedBeforeWriting) {
  TMemoryStream exact;
  CompileDictionary("AB\nBA", *Engine, exact, 148);
  EXPECT_EQ(exact.View(), TwoWordFile());
  // A list long enough to be read in two halves: the limit holds for the whole.
  std::string longList;
  for (int i = 0; i < 20000; ++i)
    longList.append("W").append(std::to_string(i * 7919 % 20000)).append("\n");
  TMemoryStream longFile;
  CompileDictionary(longList, *Engine, longFile);
  const auto longSize = static_cast<int64_t>(longFile.View().size());
  TMemoryStream atLimit;
  CompileDictionary(longList, *Engine, atLimit, longSize);
  EXPECT_EQ(atLimit.View(), longFile.View());

  const struct {
    std::string List;
    int64_t Limit;
  } cases[] = {{"AB\nBA", 147},
               {"AB\nBA", 64},
               {"AB\nBA", 16},
               {longList, longSize - 1},
               {longList, longSize / 2}};
  for (const auto& c : cases) {
    TMemoryStream out;
    try {
      CompileDictionary(c.List, *Engine, out, c.Limit);
      ADD_FAILURE() << "limit " << c.Limit;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Word list too large: the dictionary would reach 2 GiB");
    }
    EXPECT_EQ(out.GetSize(), 0);
  }
}

// A line longer than 4096 bytes is refused before anything is written: the keyboard's compile
// and the tool's both get the message, and the old dictionary stays.
TEST_F(CompilerTest, LongLinesAreRefusedBeforeAnythingIsWritten) {
  const std::string old = CompileList("AB\nBA");
  const std::string limit(MaxWordListLine, 'a'), over = limit + "a";
  const struct {
    std::string List;
    int Line; // 0: compiles
  } cases[] = {
      {"\xEF\xBB\xBF" + limit + "\r\n" + limit + "\r" + limit, 0},
      {"ab\r\n\r\rcd\n" + over + "\nef", 5},
      {"\xEF\xBB\xBF" + over, 1},
      {"ab\n" + std::string(1 << 20, 'b'), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    WriteFile(WordList, c.List);
    if (c.Line == 0) {
      EXPECT_EQ(CompileError(), "(no error)");
      EXPECT_NE(ReadFile(DictFile).find(UTF8UpperCase(limit)), std::string::npos);
      WriteFile(DictFile, old);
      continue;
    }
    EXPECT_EQ(CompileError(),
              WordList + ": line " + std::to_string(c.Line) +
                  " is longer than 4096 bytes; a word list holds one word per line");
    EXPECT_EQ(ReadFile(DictFile), old);
    EXPECT_EQ(Folder.Names().size(), 2u);
  }
}

// The progress comes on the compiling thread, rising from 0 and never past 100, and leaves the
// file as it is without it.
TEST_F(CompilerTest, ProgressRisesOnTheCompilingThread) {
  std::string list;
  for (int i = 0; i < 100000; ++i)
    list.append("W").append(std::to_string(i * 7919 % 100000)) += '\n';
  std::vector<int32_t> figures;
  bool otherThread = false;
  std::string withProgress;
  const int32_t words = CompileDictionary(
      list, *Engine, [&](std::string_view piece) { withProgress += piece; },
      std::numeric_limits<int32_t>::max(),
      [&](int32_t percent) {
        otherThread |= std::this_thread::get_id() != Main;
        figures.push_back(percent);
      });
  EXPECT_EQ(words, 100000);
  TMemoryStream plain;
  CompileDictionary(list, *Engine, plain);
  EXPECT_EQ(withProgress, plain.View());
  EXPECT_FALSE(otherThread);
  ASSERT_FALSE(figures.empty());
  EXPECT_EQ(figures.front(), 0);
  EXPECT_LE(figures.back(), 100);
  EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()));
  EXPECT_EQ(std::adjacent_find(figures.begin(), figures.end()), figures.end());
}

// The temporary file's name fits wherever the dictionary's fits.
TEST_F(CompilerTest, LongestDictionaryNamesCompile) {
  WriteFile(WordList, "AB\nBA");
  for (const size_t length : {236, 245, 255}) {
    SCOPED_TRACE(length);
    // A name of two-byte characters, cut at a character where it is too long.
    std::string name = length % 2 ? "x" : "";
    while (name.size() < length) name += "\xC3\xA4";
    Dictionary.DictionaryFileName = Folder / name;
    EXPECT_EQ(CompileError(), "(no error)");
    EXPECT_EQ(ReadFile(Dictionary.DictionaryFileName), TwoWordFile());
    std::filesystem::remove(glidra::testing::Utf8Path(Dictionary.DictionaryFileName));
  }
  EXPECT_EQ(Folder.Names().size(), 1u);
}

// The file comes in pieces of 2 MiB at aligned offsets, which lets the file cache keep it in
// large pages; the pieces make up the same bytes as the whole.
TEST_F(CompilerTest, FileIsHandedOverInAlignedPiecesOfTwoMebibytes) {
  std::string list;
  for (int i = 0; i < 60000; ++i) list.append("W").append(std::to_string(i)).append("\n");
  std::vector<size_t> sizes;
  std::string pieces;
  CompileDictionary(list, *Engine, [&](std::string_view piece) {
    sizes.push_back(piece.size());
    pieces += piece;
  });
  TMemoryStream whole;
  CompileDictionary(list, *Engine, whole);
  EXPECT_EQ(pieces, whole.View());
  ASSERT_GE(sizes.size(), 3u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], size_t{2} << 20) << i;
}

TEST_F(CompilerTest, FailedCompileLeavesTheOldDictionaryAndNoTemporaryFile) {
  const std::string old = CompileList("AB\nBA");

  std::filesystem::remove(WordList);
  EXPECT_EQ(CompileError(),
            "Cannot open file \"" + WordList + "\". " + SystemErrorText(TFileError::Missing));
  EXPECT_EQ(ReadFile(DictFile), old);

  WriteFile(WordList, "CD\n");
  {
    TFileStreamEx reader(DictFile, 0); // another Glidra holding the dictionary
    EXPECT_EQ(CompileError(), "Cannot create file \"" + DictFile + "\". " +
                                  SystemErrorText(TFileError::ReplacedWhileOpen));
  }
  EXPECT_EQ(ReadFile(DictFile), old);
  EXPECT_EQ(Folder.Names().size(), 2u) << "only words.txt and worddict.dat";

  std::filesystem::remove(DictFile);
  std::filesystem::create_directory(DictFile);
  EXPECT_NE(CompileError(), "(no error)") << "a folder cannot be replaced by a file";
  EXPECT_EQ(Folder.Names().size(), 2u) << "the temporary file is removed";
}

TEST_F(CompilerTest, ChainAsDeepAsTheListCompiles) {
  // Single characters are all at distance 1 from each other, so each one hangs in slot 0 of
  // the one before: a chain of 3000 nodes, written in pre-order.
  std::string list;
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 3000; ++cp) {
    list += static_cast<char>(0xE0 | cp >> 12);
    list += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    list += static_cast<char>(0x80 | (cp & 0x3F));
    list += '\n';
  }
  const std::string file = CompileList(list);
  const int64_t treeOffset = 8 + 16 * 3000 + 3000 * 14;
  EXPECT_EQ(file.size(), treeOffset + 2999 * (8 + 4 * 16) + 8);
}

// The tree of a list of many short words over a few letters, where the words of a batch keep
// landing on the same slots, against the tree of inserting them one at a time.
TEST_F(CompilerTest, TreeIsTheTreeOfInsertingOneWordAtATime) {
  std::mt19937 random(2026);
  const char* const letters[] = {"A", "B", "C", "D", "\xC3\x84"};
  std::string list;
  for (int i = 0; i < 40000; ++i) {
    for (int k = 0, length = 1 + static_cast<int>(random() % 7); k < length; ++k)
      list += letters[random() % 5];
    list += '\n';
  }
  const std::string file = CompileList(list);
  const auto intAt = [&](int64_t p) { return ReadInt(file, static_cast<size_t>(p)); };
  const auto stringAt = [&](int64_t p) { return ReadRecord(file, static_cast<size_t>(p)); };
  const int32_t n = intAt(0);
  ASSERT_EQ(n, 40000);

  // One node per word in entry order, each going down by the distance to the node it meets.
  struct TNode {
    std::string Word;
    std::vector<int> Slots;
  };
  std::vector<TNode> nodes{{stringAt(intAt(8 + 4 * n + 4)), {}}};
  for (int32_t e = 1; e < n; ++e) {
    const std::string word = stringAt(intAt(8 + 4 * n + 12 * e + 4));
    for (int current = 0;;) {
      if (nodes[current].Word == word) break;
      const int s = LevenshteinDistance(nodes[current].Word, word) - 1;
      if (s < 0) break;
      if (s >= static_cast<int>(nodes[current].Slots.size()))
        nodes[current].Slots.resize(s + 16, -1);
      if (nodes[current].Slots[s] < 0) {
        nodes[current].Slots[s] = static_cast<int>(nodes.size());
        nodes.push_back({word, {}});
        break;
      }
      current = nodes[current].Slots[s];
    }
  }
  // Both trees in pre-order: each node's word, slot count and occupied slots.
  std::vector<std::string> expected, actual;
  for (std::vector<int> pending{0}; !pending.empty();) {
    const TNode& node = nodes[pending.back()];
    pending.pop_back();
    std::string line = node.Word;
    line.append(1, ' ').append(std::to_string(node.Slots.size()));
    for (size_t k = node.Slots.size(); k-- > 0;)
      if (node.Slots[k] >= 0) pending.push_back(node.Slots[k]);
    for (size_t k = 0; k < node.Slots.size(); ++k)
      if (node.Slots[k] >= 0) line.append(1, ' ').append(std::to_string(k));
    expected.push_back(line);
  }
  for (std::vector<int64_t> pending{intAt(4)}; !pending.empty();) {
    const int64_t p = pending.back();
    pending.pop_back();
    const int32_t count = intAt(p + 4);
    std::string line = stringAt(intAt(p));
    line.append(1, ' ').append(std::to_string(count));
    for (int32_t k = count; k-- > 0;)
      if (intAt(p + 8 + 4 * k) > 0) pending.push_back(intAt(p + 8 + 4 * k));
    for (int32_t k = 0; k < count; ++k)
      if (intAt(p + 8 + 4 * k) > 0) line.append(1, ' ').append(std::to_string(k));
    actual.push_back(line);
  }
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(actual, expected);
}

// The recursive QuickSort with the middle element as pivot, whose order of equal keys the file
// keeps.
void ReferenceSort(const std::vector<std::string>& keys, std::vector<int>& items, int L, int R) {
  int i = L, j = R, p = L + (R - L) / 2;
  do {
    while (keys[items[i]].compare(keys[items[p]]) < 0) ++i;
    while (keys[items[j]].compare(keys[items[p]]) > 0) --j;
    if (i <= j) {
      std::swap(items[i], items[j]);
      if (p == i)
        p = j;
      else if (p == j)
        p = i;
      ++i;
      --j;
    }
  } while (i <= j);
  if (L < j) ReferenceSort(keys, items, L, j);
  if (i < R) ReferenceSort(keys, items, i, R);
}

// A list long enough for many partition steps, with many equal shapes and words,
// whose order must be that of the recursive QuickSort above.
TEST_F(CompilerTest, EntriesAndWordIndexFollowTheSortsOrderInALongList) {
  std::mt19937 random(7);
  const char* const letters[] = {"Q", "W", "E", "R", "\xC3\x9C"};
  std::vector<std::string> words, shapes;
  std::string list;
  for (int i = 0; i < 100000; ++i) {
    std::string word;
    for (int k = 0, length = 1 + static_cast<int>(random() % 6); k < length; ++k)
      word += letters[random() % 5];
    list += word + "\n";
    shapes.push_back(Engine->WordToShape(word));
    words.push_back(std::move(word));
  }
  const std::string file = CompileList(list);
  const auto intAt = [&](int64_t p) { return ReadInt(file, static_cast<size_t>(p)); };
  const auto stringAt = [&](int64_t p) { return ReadRecord(file, static_cast<size_t>(p)); };
  const int n = static_cast<int>(words.size());
  ASSERT_EQ(intAt(0), n);

  std::vector<int> entries(n);
  for (int i = 0; i < n; ++i) entries[i] = i;
  ReferenceSort(shapes, entries, 0, n - 1);
  std::vector<std::string> sortedWords;
  for (int e : entries) sortedWords.push_back(words[e]);
  std::vector<int> index(n);
  for (int i = 0; i < n; ++i) index[i] = i;
  ReferenceSort(sortedWords, index, 0, n - 1);

  int mismatches = 0;
  for (int e = 0; e < n && mismatches < 5; ++e) {
    const std::string expected = words[entries[e]];
    const std::string actual = stringAt(intAt(8 + 4 * n + 12 * e + 4));
    if (actual != expected) {
      ADD_FAILURE() << "entry " << e << ": " << actual << " instead of " << expected;
      ++mismatches;
    }
  }
  std::vector<int> fileIndex(n);
  for (int i = 0; i < n; ++i) fileIndex[i] = intAt(8 + 4 * i);
  EXPECT_EQ(fileIndex, index);
}

} // namespace
