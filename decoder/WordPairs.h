// The word pair file "wordpairs.txt": how often a word of the word list follows another in
// running text, for the whole-stroke decoder's prior given the word typed last. A line is
// "FIRST<TAB>SECOND<TAB>count", both words upper-cased; lines starting with '#' are comments.
// The pairs of all sources are counted together; pairs seen only once are left out.
//
// Two words make a pair when nothing but white space other than line ends and commas stands
// between them: a full stop, a colon, a digit or a line end starts a new context, as in the
// text typed before a stroke (PreviousWord).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace glidra {

class TShapeDecoder;

struct TWordPair {
  std::string_view First; // views into the parsed text
  std::string_view Second;
  uint64_t Count = 0;
};

// Parses the text of a word pair file. An optional byte-order mark, empty lines, a CR before
// the LF and lines starting with '#' are skipped. Throws std::runtime_error "line N: ..." for a
// line that is not FIRST<TAB>SECOND<TAB>count with non-empty words, or a count that is not a
// decimal below 2^64.
std::vector<TWordPair> ParseWordPairs(std::string_view text);

// The word the text ends with (a maximal run of letters), when nothing but white space (not a
// line end) and commas follows it; otherwise empty. A view into text.
std::string_view PreviousWord(std::string_view text);

// Counts the pairs of listed words in running text.
class TWordPairCounter {
public:
  // listed: whether an upper-cased word is a word of the list.
  explicit TWordPairCounter(std::function<bool(std::string_view)> listed);
  // Adds the pairs of one piece of text (a line: no pair crosses its ends).
  void CountText(std::string_view text);
  // The file's text: a comment line, then the pairs seen at least twice, the most frequent
  // first, equal counts in byte order.
  std::string Format() const;
  size_t Size() const { return Counts.size(); }

private:
  std::function<bool(std::string_view)> Listed;
  std::unordered_map<std::string, uint64_t> Counts; // "FIRST\tSECOND"
};

// The prior given the previous word, as a cost added to each lexicon entry's prior cost
// (TShapeDecoder::Decode's priorBonus). With c(p, w) the count of the pair, c(p) and T(p) the
// sum of counts and the number of pairs that start with p, and P(w) the decoder's own prior of
// w, the word's probability is interpolated (Witten-Bell):
//   P(w | p) = (c(p, w) + T(p) P(w)) / (c(p) + T(p))
// which, against the same constant for all words, is a cost of -ln(1 + c(p, w) / (T(p) P(w)))
// for a word that followed p in the text and 0 for all others: a word never seen after p falls
// back to its own frequency.
class TWordContext {
public:
  // decoder: must outlive the context. pairs: the text of wordpairs.txt (views into it are not
  // kept). Throws what ParseWordPairs throws.
  TWordContext(const TShapeDecoder& decoder, std::string_view pairs);

  // Takes the word that the text typed before the next stroke ends with (PreviousWord) as the
  // previous word; none when it ends otherwise or the word began no counted pair.
  void SetTextBefore(std::string_view before);
  // Costs added to the priors of some entries whatever the previous word, (entry, cost) pairs,
  // e.g. of the words the user has typed (TUserWords); replaces those set before.
  void SetStanding(const std::vector<std::pair<uint32_t, float>>& costs);
  // Per lexicon entry, the cost to add to its prior; all 0 without a previous word and
  // standing costs.
  std::span<const float> Bonus() const { return Bonuses; }
  // Lexicon entries that followed the current previous word in the text.
  size_t Followers() const { return Active.size(); }
  // The lexicon entry of a word in any spelling, or -1.
  int32_t Find(std::string_view word) const;
  const TShapeDecoder& Decoder() const { return *Lexicon; }

private:
  const TShapeDecoder* Lexicon;
  std::vector<uint32_t> Index; // open addressing by upper-cased word: entry + 1, 0 when free
  std::unordered_map<std::string, uint32_t> Firsts; // first word -> index into FollowerStart
  std::vector<uint32_t> FollowerStart;              // Followers of first i: [i] up to [i + 1]
  std::vector<std::pair<uint32_t, float>> Followed; // (entry, cost)
  std::vector<float> Standing;
  std::vector<float> Bonuses;
  std::vector<uint32_t> Active; // entries whose bonus holds a previous word's cost now
};

} // namespace glidra
