// Arbitrary bytes as the word list, compiled; then the file must pass the structural check,
// hold exactly the upper-cased lines with their shapes, and FindWord must find every word as
// itself and every shape as the shortest word of that shape.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "engine/Glidra.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempFolder.h"
#include "text/Unicode.h"

using namespace glidra;

namespace {

// FindWord opens the file up to three times per token; this many lookups of each kind keep an
// input well below a second.
constexpr size_t MaxLookups = 64;

TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = [] {
    auto e = std::make_unique<TGlidra>();
    e->SetLayout(DefaultLayout);
    e->Dictionary->WordListFileName = (FuzzTempFolder() / "words.txt").string();
    e->Dictionary->DictionaryFileName = (FuzzTempFolder() / "worddict.dat").string();
    return e;
  }();
  return *engine;
}

// The non-empty lines after an optional byte-order mark; lines end at CR LF, CR or LF.
std::vector<std::string> Lines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A token that FindWord takes whole and looks up in the dictionary.
bool IsPlainToken(std::string_view s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) <= 0x20 || (c >= '0' && c <= '9')) return false;
  return !s.empty();
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGlidra& engine = Engine();
  TGlidraDictionary& dictionary = *engine.Dictionary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(dictionary.WordListFileName, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(out.good(), "cannot write %s", dictionary.WordListFileName.c_str());
  }
  // A line longer than a word list may hold is refused, with the old dictionary kept.
  const std::vector<std::string> lines = Lines(text);
  const bool longLine = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.size() > MaxWordListLine;
  });
  try {
    dictionary.Compile();
    FUZZ_CHECK(!longLine, "Compile took a line longer than %zu bytes", MaxWordListLine);
  } catch (const std::exception& e) {
    FUZZ_CHECK(longLine, "Compile failed on a readable word list: %s", e.what());
    return 0;
  }

  std::vector<TDictionaryEntry> entries;
  try {
    entries = CheckDictionaryFile(ReadFile(dictionary.DictionaryFileName));
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, "%s", e.what());
  }

  // The file holds exactly the upper-cased lines, each with its shape.
  std::multiset<std::pair<std::string, std::string>> expected, found;
  std::map<std::string, size_t> shortestOfShape;
  std::set<std::string> words;
  for (const std::string& line : lines) {
    std::string word = UTF8UpperCase(line);
    std::string shape = engine.WordToShape(word);
    auto [it, fresh] = shortestOfShape.emplace(shape, word.size());
    if (!fresh) it->second = std::min(it->second, word.size());
    words.insert(word);
    expected.emplace(std::move(shape), std::move(word));
  }
  for (const TDictionaryEntry& e : entries) found.emplace(e.Shape, e.Word);
  FUZZ_CHECK(found == expected, "the file holds %zu entries, the word list %zu, or they differ",
             found.size(), expected.size());

  try {
    size_t lookups = 0;
    for (const std::string& word : words) {
      if (!IsPlainToken(word)) continue;
      if (++lookups > MaxLookups) break;
      const std::string result = dictionary.FindWord(word);
      FUZZ_CHECK(result == word, "word not found as itself (%zu bytes)", word.size());
    }
    lookups = 0;
    for (const auto& [shape, shortest] : shortestOfShape) {
      if (!IsPlainToken(shape) || words.count(shape) != 0) continue;
      if (++lookups > MaxLookups) break;
      const std::string result = dictionary.FindWord(shape);
      FUZZ_CHECK(words.count(result) == 1 && engine.WordToShape(result) == shape &&
                     result.size() == shortest,
                 "shape of %zu bytes gives no shortest word of that shape", shape.size());
    }
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, "FindWord failed on a freshly compiled dictionary: %s", e.what());
  }
  return 0;
}
