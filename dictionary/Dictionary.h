// The word dictionary object: compiles the word list into the dictionary file and looks key
// strings up in it. Nothing of the dictionary is held in memory: every compile writes the file
// whole, every search opens, maps, reads and closes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glidra {

class TGlidra;

class TGlidraDictionary {
public:
  // engine: not owned; supplies WordToShape and must outlive the dictionary.
  explicit TGlidraDictionary(TGlidra* engine);
  virtual ~TGlidraDictionary();

  // Compiles WordListFileName into DictionaryFileName (written under a temporary name and
  // renamed over the old file only when complete). Throws std::runtime_error with the message
  // on failure; the old dictionary file is then left as it was.
  void Compile();
  // The word to type for each token of text (tokens split at bytes <= 0x20, separators kept).
  // Throws on a missing, unreadable or damaged dictionary file.
  std::string FindWord(std::string_view text);

  std::string LookupToken(std::string_view token);
  int32_t FindWordIndex(std::string_view key);
  std::string FindByShape(std::string_view key);
  std::string SearchTree(std::string_view query, int32_t tolerance);

  TGlidra* Engine;
  std::vector<std::string> SpareList;  // never filled
  std::vector<std::string> ExtraWords; // never filled; consulted by the lookup
  std::string DictionaryFileName = "worddict.dat";
  std::string WordListFileName = "words.txt";
};

} // namespace glidra
