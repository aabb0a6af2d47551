/*
 * Parses word frequency text into sections. Each section is opened by a #tokens line and collects
 * the WORD<TAB>count lines that follow it. The word views point into the given text, so that text
 * must outlive the result. Errors throw runtime_error naming the 1-based line.
 */
#include "decoder/WordFrequencies.h"

#include <stdexcept>
#include <string>

namespace glidra {

namespace {

[[noreturn]] void ThrowAt(size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

uint64_t ParseCount(std::string_view digits, size_t line) {
  if (digits.empty()) ThrowAt(line, "missing number");
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      std::string what(1, '"');
      what.append(digits);
      what += "\" is not a number";
      ThrowAt(line, what);
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    // This is exactly the test that value * 10 + digit would pass UINT64_MAX: 18446744073709551615
    // parses, while 18446744073709551616 throws.
    if (value > (UINT64_MAX - digit) / 10) ThrowAt(line, "number too large");
    value = value * 10 + digit;
  }
  return value;
}

} // namespace

std::vector<TWordCountSection> ParseWordFrequencies(std::string_view text) {
  constexpr std::string_view SectionHead = "#tokens\t";
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<TWordCountSection> sections;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Skipped lines are counted too, so messages name the line as it appears in the file.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Tested before the comment rule because the head also starts with '#'. A head with nothing
    // after the tab throws "missing number".
    if (line.substr(0, SectionHead.size()) == SectionHead) {
      sections.push_back({ParseCount(line.substr(SectionHead.size()), lineNumber), {}});
      continue;
    }
    if (line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // tab == 0 rejects an empty word. A second tab ends up in the digits and fails in ParseCount.
    if (tab == std::string_view::npos || tab == 0)
      ThrowAt(lineNumber, "expected WORD<TAB>count or #tokens<TAB>N");
    if (sections.empty()) ThrowAt(lineNumber, "a word count before the first #tokens line");
    sections.back().Counts.push_back(
        {line.substr(0, tab), ParseCount(line.substr(tab + 1), lineNumber)});
  }
  return sections;
}

} // namespace glidra
