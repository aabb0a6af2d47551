/*
 * Keeps the user's learned words as a list ordered least recently used first and bounded by
 * MaxWords. Parse and Format convert between that list and WORD<TAB>uses text. Learn, Forget,
 * Contains and ExtraWordList all match words by their upper-cased form through Find, which scans
 * the list. Bonuses turns each word's share of all uses into a cost against the decoder's prior
 * for the same lexicon entry, which it looks up through TWordContext.
 */
#include "decoder/UserWords.h"

#include <cmath>
#include <unordered_set>

#include "decoder/ShapeDecoder.h"
#include "decoder/WordPairs.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

TUserWords TUserWords::Parse(std::string_view text, size_t maxWords) {
  TUserWords words(maxWords);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    // A line without a tab throws away everything parsed so far, and so does an empty line in the
    // middle of the text. A final newline is fine, because start then reaches text.size().
    if (tab == std::string_view::npos) return TUserWords(maxWords);
    const std::string_view word = line.substr(0, tab), digits = line.substr(tab + 1);
    uint64_t uses = 0;
    for (const char c : digits) {
      // Rejecting as soon as uses passes MaxUses means the multiply never sees more than 1000000.
      // For example, "10000009" reaches 10000000, which is rejected on the next digit or after the
      // loop.
      if (c < '0' || c > '9' || uses > MaxUses) return TUserWords(maxWords);
      uses = uses * 10 + static_cast<uint64_t>(c - '0');
    }
    // Zero uses, a second line for a word already seen in any case form, or one line beyond
    // maxWords also empties the result.
    if (digits.empty() || uses < 1 || uses > MaxUses || !Learnable(word) ||
        words.Find(word) != words.List.size() || words.List.size() >= maxWords)
      return TUserWords(maxWords);
    words.List.push_back({std::string(word), static_cast<uint32_t>(uses)});
  }
  return words;
}

std::string TUserWords::Format() const {
  std::string text;
  // Lines come out in List order, so Parse restores the same recency order.
  for (const TUserWord& w : List) text += w.Word + "\t" + std::to_string(w.Uses) + "\n";
  return text;
}

bool TUserWords::Learnable(std::string_view word) {
  // The bounds count bytes, not letters: "é" is two bytes and passes although it is one letter.
  if (word.size() < 2 || word.size() > MaxWordBytes) return false;
  for (size_t at = 0; at < word.size();) {
    uint32_t c = 0;
    const int32_t length = UTF8DecodeAt(word, at, &c);
    // An undecodable byte comes back as U+FFFD, which is no letter.
    if (!UnicodeIsLetter(c)) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

size_t TUserWords::Find(std::string_view word) const {
  // Each stored word is upper-cased again on every lookup; a miss returns List.size(), which
  // callers compare against.
  const std::string key = UTF8UpperCase(word);
  for (size_t i = 0; i < List.size(); ++i)
    if (UTF8UpperCase(List[i].Word) == key) return i;
  return List.size();
}

bool TUserWords::Learn(std::string_view word) {
  // With MaxWords 0 nothing could be kept, so nothing is learned.
  if (!Learnable(word) || MaxWords == 0) return false;
  TUserWord learned{std::string(word), 1};
  // A word already present in any spelling is removed and pushed again at the end. It keeps its
  // count plus one, capped at MaxUses, and takes the new spelling.
  if (const size_t i = Find(word); i != List.size()) {
    learned.Uses = std::min(List[i].Uses + 1, MaxUses);
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
  }
  List.push_back(std::move(learned));
  // The front is the least recently used word. With MaxWords 2 and [A, B], learning C gives [B,
  // C].
  if (List.size() > MaxWords) List.erase(List.begin());
  return true;
}

bool TUserWords::Forget(std::string_view word) {
  const size_t i = Find(word);
  if (i == List.size()) return false;
  List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool TUserWords::Contains(std::string_view word) const {
  return Find(word) != List.size();
}

std::string TUserWords::ExtraWordList(std::string_view wordList) const {
  // Starts from every learned word's upper-cased form and strikes out those found as lines of
  // wordList. The scan stops early once nothing is left to strike.
  std::unordered_set<std::string> missing;
  for (const TUserWord& w : List) missing.insert(UTF8UpperCase(w.Word));
  for (size_t start = 0; start < wordList.size() && !missing.empty();) {
    // Splitting on either CR or LF turns CRLF into an empty line, which the next check skips.
    size_t end = wordList.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = wordList.size();
    std::string_view line = wordList.substr(start, end - start);
    if (start == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.size() <= MaxWordBytes) missing.erase(UTF8UpperCase(line));
    start = end + 1;
  }
  std::string extra;
  // The output keeps List order and the typed spelling.
  for (const TUserWord& w : List)
    if (missing.count(UTF8UpperCase(w.Word)) != 0) extra += w.Word + "\n";
  return extra;
}

std::vector<std::pair<uint32_t, float>> TUserWords::Bonuses(const TWordContext& context) const {
  double total = 0;
  // The sum of all uses, so w.Uses / total is U(w).
  for (const TUserWord& w : List) total += w.Uses;
  std::vector<std::pair<uint32_t, float>> bonuses;
  for (const TUserWord& w : List) {
    const int32_t entry = context.Find(w.Word);
    if (entry < 0) continue;
    // The decoder's Cost is a negative log, so exp(-Cost) gives P(w) back. For example, 3 uses of
    // 10 with P 0.01 gives a ratio of 30 and a cost of -ln 31 ≈ -3.43.
    const double prior = std::exp(-context.Decoder().Word(entry).Cost);
    bonuses.emplace_back(static_cast<uint32_t>(entry),
                         static_cast<float>(-std::log1p(w.Uses / total / prior)));
  }
  return bonuses;
}

} // namespace glidra
