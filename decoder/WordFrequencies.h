// The word frequency file "wordfreq.txt": one section per text source, each a line
// "#tokens<TAB>N" (the word tokens counted in that source) followed by "WORD<TAB>count" lines.
// Words keep the spelling they had in the text; a reader matches them by their upper-cased form.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace glidra {

struct TWordCount {
  std::string_view Word; // a view into the parsed text
  uint64_t Count = 0;
};

struct TWordCountSection {
  uint64_t Tokens = 0;
  std::vector<TWordCount> Counts;
};

// Parses the text of a word frequency file. An optional byte-order mark, empty lines, a CR
// before the LF and lines starting with '#' other than "#tokens<TAB>" are skipped. Throws
// std::runtime_error "line N: ..." for a line that is neither, a count before the first section,
// or a number that is not a decimal below 2^64.
std::vector<TWordCountSection> ParseWordFrequencies(std::string_view text);

} // namespace glidra
