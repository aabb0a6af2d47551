#include "dictionary/Compiler.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "keyboard/Glidra.h"
#include "text/EditDistance.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// A word of the list. The texts live in one shared buffer (see TWordTexts), so that the sort
// swaps small records and no word owns an allocation.
struct TWord {
  uint32_t ShapeStart;
  uint32_t ShapeLength;
  uint32_t WordStart;
  uint32_t WordLength;
  int32_t ShapeOffset;
  int32_t WordOffset;
};
using TWords = std::vector<TWord>;

struct TWordTexts {
  std::string Buffer;
  std::string_view Shape(const TWord& w) const {
    return {Buffer.data() + w.ShapeStart, w.ShapeLength};
  }
  std::string_view Word(const TWord& w) const {
    return {Buffer.data() + w.WordStart, w.WordLength};
  }
};

constexpr int32_t NoChild = 0; // the root is never a child, so node 0 marks an empty slot

struct TBKTreeNode {
  int32_t Offset = 0;
  int32_t WordOffset = 0;
  int32_t WordIndex = 0;
  std::vector<int32_t> Children; // node numbers; slot k holds the child at distance k + 1
};
using TBKTreeNodes = std::vector<TBKTreeNode>;

[[noreturn]] void ThrowTooLarge() {
  throw std::runtime_error("Word list too large: the dictionary would reach 2 GiB");
}

// The order of equal keys that this sort produces decides the file's bytes (the first entry of
// a shape, the tree's root and insertion order), so it is kept exactly. The recursion on the
// left part becomes an explicit stack: the parts are disjoint, so the result is the same, and
// a hostile list cannot overflow the call stack.
template <typename TKeyOf, typename TExchange>
void QuickSort(int32_t L, int32_t R, TKeyOf keyOf, TExchange exchange) {
  std::vector<std::pair<int32_t, int32_t>> pending{{L, R}};
  while (!pending.empty()) {
    const auto [l, r] = pending.back();
    pending.pop_back();
    int32_t i = l, j = r, p = l + (r - l) / 2;
    do {
      while (keyOf(i).compare(keyOf(p)) < 0) ++i;
      while (keyOf(j).compare(keyOf(p)) > 0) --j;
      if (i <= j) {
        exchange(i, j);
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (i < r) pending.emplace_back(i, r);
    if (l < j) pending.emplace_back(l, j);
  }
}

void WriteInt(TMemoryStream& out, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                  static_cast<unsigned char>(u >> 16),
                                  static_cast<unsigned char>(u >> 24)};
  if (out.Write(bytes, 4) != 4) throw std::runtime_error("Write error");
}

void WriteBytes(TMemoryStream& out, std::string_view bytes) {
  if (!bytes.empty() && out.Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                            static_cast<int32_t>(bytes.size()))
    throw std::runtime_error("Write error");
}

void SeekTo(TMemoryStream& out, int64_t offset) {
  if (out.Seek(offset, TSeekOrigin::soBeginning) != offset) throw std::runtime_error("Seek error");
}

// Splits, upper-cases and shapes the list; stops as soon as the entries alone would pass
// maxFileSize, before memory grows with a hostile list.
void ReadWords(std::string_view list, const TGlidra& engine, int64_t maxFileSize, TWords& words,
               TWordTexts& texts) {
  if (list.substr(0, 3) == "\xEF\xBB\xBF") list.remove_prefix(3);
  int64_t fileSize = 8 + 8; // header and the smallest root record
  size_t start = 0;
  while (start < list.size()) {
    size_t end = start;
    while (end < list.size() && list[end] != '\r' && list[end] != '\n') ++end;
    if (end > start) {
      const std::string word = UTF8UpperCase(list.substr(start, end - start));
      const std::string shape = engine.WordToShape(word);
      fileSize +=
          16 + 4 + static_cast<int64_t>(shape.size()) + 4 + static_cast<int64_t>(word.size());
      if (fileSize > maxFileSize) ThrowTooLarge();
      TWord w{};
      w.ShapeStart = static_cast<uint32_t>(texts.Buffer.size());
      w.ShapeLength = static_cast<uint32_t>(shape.size());
      texts.Buffer += shape;
      w.WordStart = static_cast<uint32_t>(texts.Buffer.size());
      w.WordLength = static_cast<uint32_t>(word.size());
      texts.Buffer += word;
      words.push_back(w);
    }
    if (end < list.size() && list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
}

// Inserts the words in sorted order; word 0 is the root. Equal words and words at distance 0
// get no node of their own.
TBKTreeNodes BuildTree(const TWords& words, const TWordTexts& texts) {
  TBKTreeNodes nodes(1);
  if (words.empty()) return nodes;
  nodes[0].WordIndex = 0;
  nodes[0].WordOffset = words[0].WordOffset;
  for (int32_t i = 1; i < static_cast<int32_t>(words.size()); ++i) {
    const std::string_view word = texts.Word(words[i]);
    // Levenshtein is symmetric, so the query of the word being inserted serves every level.
    const TLevenshteinQuery query(word);
    int32_t current = 0;
    for (;;) {
      const std::string_view nodeWord = texts.Word(words[nodes[current].WordIndex]);
      if (nodeWord == word) break;
      const int32_t s = query.Distance(nodeWord) - 1;
      if (s < 0) break;
      std::vector<int32_t>& slots = nodes[current].Children;
      if (static_cast<size_t>(s) >= slots.size())
        slots.resize(static_cast<size_t>(s) + 16, NoChild);
      if (slots[s] == NoChild) {
        slots[s] = static_cast<int32_t>(nodes.size());
        TBKTreeNode child;
        child.WordIndex = i;
        child.WordOffset = words[i].WordOffset;
        nodes.push_back(std::move(child));
        break;
      }
      current = slots[s];
    }
  }
  return nodes;
}

// Gives every node its offset in pre-order from treeOffset and returns the nodes in that order.
// Iterative: a list such as A, AA, AAA, ... makes a chain as deep as the list is long.
std::vector<int32_t> NumberNodes(TBKTreeNodes& nodes, int64_t treeOffset, int64_t maxFileSize) {
  std::vector<int32_t> order;
  order.reserve(nodes.size());
  std::vector<int32_t> pending{0};
  int64_t counter = treeOffset;
  while (!pending.empty()) {
    TBKTreeNode& node = nodes[pending.back()];
    order.push_back(pending.back());
    pending.pop_back();
    node.Offset = static_cast<int32_t>(counter);
    counter += 8 + 4 * static_cast<int64_t>(node.Children.size());
    if (counter > maxFileSize) ThrowTooLarge();
    for (auto slot = node.Children.rbegin(); slot != node.Children.rend(); ++slot)
      if (*slot != NoChild) pending.push_back(*slot);
  }
  return order;
}

} // namespace

void CompileDictionary(std::string_view wordList, const TGlidra& engine, TMemoryStream& out,
                       int64_t maxFileSize) {
  TWords words;
  TWordTexts texts;
  ReadWords(wordList, engine, maxFileSize, words, texts);
  const int32_t n = static_cast<int32_t>(words.size());

  if (n >= 2)
    QuickSort(
        0, n - 1, [&](int32_t i) { return texts.Shape(words[i]); },
        [&](int32_t i, int32_t j) { std::swap(words[i], words[j]); });

  int64_t pos = 8 + 16 * int64_t{n};
  for (TWord& w : words) {
    w.ShapeOffset = static_cast<int32_t>(pos);
    pos += 4 + int64_t{w.ShapeLength};
    w.WordOffset = static_cast<int32_t>(pos);
    pos += 4 + int64_t{w.WordLength};
  }
  const int64_t treeOffset = pos;

  std::vector<int32_t> wordIndex(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) wordIndex[i] = i;
  if (n >= 2)
    QuickSort(
        0, n - 1, [&](int32_t i) { return texts.Word(words[wordIndex[i]]); },
        [&](int32_t i, int32_t j) { std::swap(wordIndex[i], wordIndex[j]); });

  // The tree is laid out before anything is written, so that a file that would pass 2 GiB is
  // refused with the stream still empty.
  TBKTreeNodes nodes = BuildTree(words, texts);
  const std::vector<int32_t> order = NumberNodes(nodes, treeOffset, maxFileSize);
  const TBKTreeNode& lastNode = nodes[order.back()];
  out.Reserve(int64_t{lastNode.Offset} + 8 + 4 * static_cast<int64_t>(lastNode.Children.size()));

  WriteInt(out, n);
  WriteInt(out, 0);
  for (int32_t e : wordIndex) WriteInt(out, e);
  for (const TWord& w : words) {
    WriteInt(out, w.ShapeOffset);
    WriteInt(out, w.WordOffset);
    WriteInt(out, 0);
  }
  for (const TWord& w : words) {
    WriteInt(out, static_cast<int32_t>(w.ShapeLength));
    WriteBytes(out, texts.Shape(w));
    WriteInt(out, static_cast<int32_t>(w.WordLength));
    WriteBytes(out, texts.Word(w));
  }

  const int64_t t = out.GetSize();
  SeekTo(out, 4);
  WriteInt(out, static_cast<int32_t>(t));
  SeekTo(out, t);
  for (int32_t index : order) {
    const TBKTreeNode& node = nodes[index];
    SeekTo(out, node.Offset);
    WriteInt(out, node.WordOffset);
    WriteInt(out, static_cast<int32_t>(node.Children.size()));
    for (int32_t child : node.Children) WriteInt(out, child == NoChild ? 0 : nodes[child].Offset);
  }
}

void TGlidraDictionary::Compile() {
  const std::string wordList = ReadFileToString(WordListFileName);
  TMemoryStream image;
  CompileDictionary(wordList, *Engine, image);
  ReplaceFileContents(DictionaryFileName, image.View());
}

} // namespace glidra
