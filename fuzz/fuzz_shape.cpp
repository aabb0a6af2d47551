// Arbitrary bytes through WordToShape on the built-in layout.
//
// WordToShape only deletes: runs of one code point shrink to one, and a key lying on the way
// between its two neighbouring keys goes. So on any input the result is a subsequence of the
// input's bytes and of its code points, never longer, and holds no run of one code point.
//
// On input without lone continuation bytes more holds: the result is the run-collapsed input
// with only keys removed, never its first or last character. A lone continuation byte (a one-
// byte U+FFFD) breaks that, because deleting a character also deletes the continuation bytes
// that follow it: "AA\x80" collapses to "A", losing the U+FFFD.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "keyboard/Keyboard.h"
#include "text/UTF8.h"

using namespace glidra;

namespace {

std::vector<uint32_t> CodePoints(std::string_view s) {
  std::vector<uint32_t> cps;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(s.size());)
    cps.push_back(UTF8ReadCodePoint(s, pos));
  return cps;
}

template <typename T> bool IsSubsequence(const T& part, const T& whole) {
  size_t k = 0;
  for (size_t i = 0; i < whole.size() && k < part.size(); ++i)
    if (part[k] == whole[i]) ++k;
  return k == part.size();
}

bool HasLoneContinuationByte(std::string_view s) {
  for (int32_t pos = 1; pos <= static_cast<int32_t>(s.size()); UTF8NextPos(s, pos))
    if ((static_cast<uint8_t>(s[static_cast<size_t>(pos - 1)]) & 0xC0) == 0x80) return true;
  return false;
}

const TGlidraKeyboard& Engine() {
  static const std::unique_ptr<TGlidraKeyboard> engine = [] {
    auto e = std::make_unique<TGlidraKeyboard>();
    e->SetLayout(DefaultLayout);
    return e;
  }();
  return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TGlidraKeyboard& engine = Engine();
  const std::string_view word(reinterpret_cast<const char*>(data), size);
  const std::string shape = engine.WordToShape(word);

  FUZZ_CHECK(shape.size() <= word.size(), "shape of %zu bytes longer than the word's %zu",
             shape.size(), word.size());
  FUZZ_CHECK(IsSubsequence(std::string_view(shape), word), "shape is no byte subsequence");
  const std::vector<uint32_t> in = CodePoints(word);
  const std::vector<uint32_t> out = CodePoints(shape);
  FUZZ_CHECK(IsSubsequence(out, in), "shape is no code point subsequence");
  for (size_t i = 1; i < out.size(); ++i)
    FUZZ_CHECK(out[i] != out[i - 1], "run of %#x at character %zu of the shape", out[i], i);
  FUZZ_CHECK(engine.WordToShape(word) == shape, "two calls disagree");

  if (HasLoneContinuationByte(word)) return 0;
  std::vector<uint32_t> collapsed;
  for (uint32_t cp : in)
    if (collapsed.empty() || collapsed.back() != cp) collapsed.push_back(cp);
  FUZZ_CHECK(collapsed.empty() == out.empty(), "shape empty for a non-empty word or vice versa");
  if (out.empty()) return 0;
  FUZZ_CHECK(out.front() == collapsed.front() && out.back() == collapsed.back(),
             "first or last character removed");
  // Walk both: every character of the collapsed word that the shape skips must be a key.
  size_t k = 0;
  for (uint32_t cp : collapsed) {
    if (k < out.size() && out[k] == cp) {
      ++k;
    } else {
      FUZZ_CHECK(engine.KeyIndexOf(cp) >= 0, "non-key %#x removed", cp);
    }
  }
  FUZZ_CHECK(k == out.size(), "shape is no subsequence of the collapsed word");
  return 0;
}
