// Counting the words of a word list in text sources, for the word frequency file
// "wordfreq.txt" (format: decoder/WordFrequencies.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace glidra {

// The files of a source: the file itself, or every regular file below a folder in path order.
// Symbolic links inside a folder are not followed, so that no file is counted twice. Throws
// std::runtime_error when the source does not exist.
std::vector<std::string> SourceFiles(const std::string& source);

// Hands the lines of a file to onLine without their line ends, decompressing a file whose name
// ends in ".gz". Lines longer than 64 KiB are handed on in 64 KiB pieces. Returns false, without
// a line handed on, for a binary file (a 0x00 byte in its first 64 KiB). Throws
// std::runtime_error naming the file when it cannot be opened or read.
bool ReadTextLines(const std::string& path, const std::function<void(std::string_view)>& onLine);

// The running text of a line of troff source (a man page): comment lines and requests are
// dropped, the arguments of font and heading macros kept, escapes turned into their characters
// or removed.
std::string TroffText(std::string_view line);

// Whether a file whose first line is `line` is troff source: it starts with a control
// character ('.' or '\'').
bool IsTroffLine(std::string_view line);

// Calls onToken for each word token of text: each maximal run of letters.
void ForEachWordToken(std::string_view text, const std::function<void(std::string_view)>& onToken);

struct TSourceCounts {
  uint64_t Tokens = 0;                              // word tokens of the source
  std::unordered_map<std::string, uint64_t> Counts; // by spelling as in the text
};

class TWordCounter {
public:
  // wordList: the text of words.txt. A token is counted when its upper-cased form is that of a
  // word of the list; its spelling is kept.
  explicit TWordCounter(std::string_view wordList);

  // Adds the word tokens of text (maximal runs of letters) to counts.
  void CountText(std::string_view text, TSourceCounts& counts) const;

  // Reads one file into counts; troff markup is stripped when its first non-empty line is troff.
  // Returns false for a binary file, which is skipped. onText, when set, gets the running text
  // of each line counted (for counting word pairs).
  bool CountFile(const std::string& path, TSourceCounts& counts,
                 const std::function<void(std::string_view)>& onText = {}) const;
  // Whether an upper-cased word is a word of the list.
  bool Listed(std::string_view upper) const { return Words.count(std::string(upper)) != 0; }

private:
  std::unordered_set<std::string> Words; // upper-cased
};

// The section of a source in the word frequency file: "#tokens<TAB>N", then one
// "WORD<TAB>count" line per word, the most frequent first, equal counts in byte order.
std::string FormatSection(const TSourceCounts& counts);

} // namespace glidra
