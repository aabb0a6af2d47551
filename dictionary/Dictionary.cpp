/*
 * Compiles the word list into the dictionary file and turns typed key strings into words. Compile
 * reads the list, checks it, then streams CompileDictionary's output through ReplaceFileContents
 * into the file. FindWord cuts text into tokens and hands each one to LookupToken, which falls
 * through several tests in turn: digits, extra words, an exact entry, a matching corner-key
 * string, then the nearest word by edit distance.
 */
#include "dictionary/Dictionary.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "dictionary/Compiler.h"
#include "dictionary/FileReplacement.h"
#include "dictionary/LargeMemory.h"
#include "dictionary/MappedStreams.h"
#include "text/EditDistance.h"

namespace glidra {

namespace {

bool HasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

} // namespace

TGlidraDictionary::TGlidraDictionary(const TWordShaper* engine) : Engine(engine) {}

TGlidraDictionary::~TGlidraDictionary() = default;

void TGlidraDictionary::Compile() {
  Compile(TCompileProgress());
}

int32_t TGlidraDictionary::Compile(const TCompileProgress& progress) {
  // Declared first, so that it runs once everything below is freed, also after an error.
  struct TRelease {
    ~TRelease() { ReleaseFreedMemory(); }
  } release;
  TLargeString wordList;
  try {
    wordList = ReadFileToString(WordListFileName);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough memory to read \"" + WordListFileName + "\"");
  }
  // Runs before ReplaceFileContents, so a bad list throws before any file is created or touched.
  CheckWordList(wordList, WordListFileName);
  int32_t words = 0;
  ReplaceFileContents(DictionaryFileName, [&](const TByteSink& sink) {
    words =
        CompileDictionary(wordList, *Engine, sink, std::numeric_limits<int32_t>::max(), progress);
  });
  return words;
}

std::string TGlidraDictionary::FindWord(std::string_view text) {
  // A character whose first byte is <= 0x20 is that single byte (lead and continuation bytes of
  // longer characters are all >= 0x80), so splitting bytes splits characters.
  std::string output;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) > 0x20) continue;
    output += LookupToken(text.substr(start, at - start));
    // The separator byte is copied as is: "AB CD" gives LookupToken("AB"), " ", LookupToken("CD").
    // Two adjacent separators hand LookupToken an empty token.
    output += text[at];
    start = at + 1;
  }
  // The text after the last separator, which is empty when the text ends with one.
  output += LookupToken(text.substr(start));
  return output;
}

std::string TGlidraDictionary::LookupToken(std::string_view token) {
  if (HasDigit(token)) return std::string(token);
  for (const std::string& s : ExtraWords)
    if (s == token || Engine->WordToShape(s) == token) return s;
  if (FindWordIndex(token) >= 0) return std::string(token);
  if (std::string word = FindByShape(token); !word.empty()) return word;

  std::string candidate(token);
  int32_t best = std::numeric_limits<int32_t>::max();
  for (const std::string& s : ExtraWords) {
    const int32_t d = DamerauLevenshteinDistance(s, token);
    // With <=, the last of equally near extra words wins.
    if (d <= best) {
      best = d;
      candidate = s;
    }
  }
  std::string t = SearchTree(token, 3);
  // The tree result also wins ties. With no ExtraWords, best stays at the int32 maximum, so t is
  // always returned.
  if (DamerauLevenshteinDistance(t, token) <= best) return t;
  return candidate;
}

} // namespace glidra
