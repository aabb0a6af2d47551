// The word dictionary object: compiles the word list into the dictionary file and looks key
// strings up in it. Nothing of the dictionary is held in memory: every compile writes the file
// whole, every search opens, maps, reads and closes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Compiler.h"
#include "dictionary/WordShaper.h"

namespace glidra {

class TGlidraDictionary {
public:
  // engine: not owned; supplies the corner-key strings and must outlive the dictionary.
  explicit TGlidraDictionary(const TWordShaper* engine);
  virtual ~TGlidraDictionary();

  // Compiles WordListFileName into DictionaryFileName. The new file is written under a
  // temporary name in the same folder and renamed over the old one only when complete and
  // flushed; on any failure the old file stays as it was and no temporary file is left.
  // Temporary files that earlier compiles left behind in that folder when their process died
  // are removed. Throws std::runtime_error: "Cannot open file \"<name>\". <system text>" for
  // the word list, "Read error", the errors of CheckWordList (before anything is written),
  // "Not enough memory to compile N words", or "Cannot create file \"<name>\". <system text>",
  // also while another stream (of this or another process) holds the dictionary file open.
  void Compile();
  // The same, telling progress how far it has come (see TCompileProgress); returns the number of
  // words compiled.
  int32_t Compile(const TCompileProgress& progress);

  // The word to type for each token of text: tokens end at bytes <= 0x20, which are copied to
  // the output between the tokens' results. Each token gives itself when it holds a digit or
  // is a dictionary word, else the shortest word of that corner-key string, else the nearest
  // word of the tree search (itself when the dictionary is empty).
  // Throws the open error of TFileStreamEx for a missing or locked file, "Read error" for a
  // field or string outside the file, "Damaged dictionary" for a tree that is not laid out in
  // pre-order (a cycle or a shared node). The file is opened, read and closed for each search,
  // so a new dictionary serves the very next call.
  std::string FindWord(std::string_view text);

  std::string LookupToken(std::string_view token);
  // Position in the word index of a word equal to key, or -1.
  int32_t FindWordIndex(std::string_view key);
  // The shortest word whose corner-key string is key (of equally short ones the last entry's),
  // or "".
  std::string FindByShape(std::string_view key);
  // The word nearest to query among the tree nodes that the search windows reach (node words
  // equal to query excluded); query itself when none is taken.
  std::string SearchTree(std::string_view query, int32_t tolerance);

  const TWordShaper* Engine;
  // Both lists are part of the dictionary's contract from its original design: the program
  // never fills them; the lookup consults ExtraWords (tests fill it to check that it does).
  std::vector<std::string> SpareList;  // never filled
  std::vector<std::string> ExtraWords; // never filled; consulted by the lookup
  std::string DictionaryFileName = "worddict.dat";
  std::string WordListFileName = "words.txt";
};

} // namespace glidra
