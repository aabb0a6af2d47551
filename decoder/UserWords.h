// The words the user has typed, for the whole-stroke decoder: the file "userwords.txt" in the
// working folder, one "WORD<TAB>uses" a line in the word's typed spelling, the least recently
// used first. A learned word's prior is raised by mixing in, half and half, its share of the
// uses of all learned words (Bonuses), and a learned word that the word list lacks joins the
// lexicon (ExtraWordList).
// The list is bounded: learning a word beyond MaxWords forgets the least recently used one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glidra {

class TWordContext;

struct TUserWord {
  std::string Word; // typed spelling
  uint32_t Uses = 0;
};

class TUserWords {
public:
  static constexpr size_t DefaultMaxWords = 2000;
  static constexpr size_t MaxWordBytes = 64;
  static constexpr uint32_t MaxUses = 1'000'000;

  explicit TUserWords(size_t maxWords = DefaultMaxWords) : MaxWords(maxWords) {}

  // The words of a file's text. Damaged text (a line that is not WORD<TAB>uses with a word that
  // can be learned and uses from 1 to MaxUses, or more lines than maxWords) gives no words, as
  // a missing file does: the file only ever holds what Format wrote.
  static TUserWords Parse(std::string_view text, size_t maxWords = DefaultMaxWords);
  // The file's text.
  std::string Format() const;

  // Whether word can be learned: valid UTF-8 of 2 to 64 bytes, letters only.
  static bool Learnable(std::string_view word);
  // Counts one more use of word and makes it the most recently used; a word of the same
  // upper-cased form takes its place in this spelling. Forgets the least recently used word
  // when the list grows beyond its bound. False, with nothing changed, when the word cannot be
  // learned.
  bool Learn(std::string_view word);
  // Forgets the word of word's upper-cased form; false when there was none.
  bool Forget(std::string_view word);
  bool Contains(std::string_view word) const;
  // Least recently used first.
  const std::vector<TUserWord>& Words() const { return List; }

  // The learned words whose upper-cased forms are no line of wordList (the text of words.txt),
  // one a line, to add to it when the lexicon is built.
  std::string ExtraWordList(std::string_view wordList) const;
  // (lexicon entry, cost to add to its prior) of each learned word in the context's lexicon,
  // for TWordContext::SetStanding: -ln(1 + U(w) / P(w)), with U(w) the word's share of all
  // uses and P(w) the decoder's own prior of the word: the cost of (P(w) + U(w)) / 2 against
  // the same constant for every word.
  std::vector<std::pair<uint32_t, float>> Bonuses(const TWordContext& context) const;

private:
  size_t Find(std::string_view word) const; // index in List, or List.size()

  size_t MaxWords;
  std::vector<TUserWord> List;
};

} // namespace glidra
