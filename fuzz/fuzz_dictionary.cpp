// Arbitrary bytes as a compiled dictionary file, then FindWord of a few tokens taken from the
// input. Every lookup either returns a word or throws a std::exception with a message; it never
// crashes, hangs or allocates without bound (run with -rss_limit_mb=512 -timeout=5).
//
// Input: byte 0 chooses how many tokens (1-4) are cut from the end of the input, each as long
// as the byte before it says (at most 32 bytes); all bytes are also the file. A few fixed
// tokens follow, so that every input reaches the tree search.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTempFolder.h"

using namespace glidra;

namespace {

TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = [] {
    auto e = std::make_unique<TGlidra>();
    e->SetLayout(DefaultLayout);
    e->Dictionary->DictionaryFileName = (FuzzTempFolder() / "worddict.dat").string();
    return e;
  }();
  return *engine;
}

std::vector<std::string> Tokens(std::string_view input) {
  std::vector<std::string> tokens = {"HALLO", "HLO", "QZ", "AB", "ÄÖÜ", "A B", "", "2B"};
  if (input.empty()) return tokens;
  size_t end = input.size();
  for (int t = 1 + (static_cast<uint8_t>(input[0]) & 3); t > 0 && end > 1; --t) {
    const size_t length = std::min<size_t>(static_cast<uint8_t>(input[end - 1]) & 31, end - 1);
    tokens.emplace_back(input.substr(end - 1 - length, length));
    end -= 1 + length;
  }
  return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGlidra& engine = Engine();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(engine.Dictionary->DictionaryFileName, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
    FUZZ_CHECK(out.good(), "cannot write %s", engine.Dictionary->DictionaryFileName.c_str());
  }
  for (const std::string& token : Tokens(input)) {
    // A token with a digit is typed as it stands, without reading the dictionary.
    bool digit = false, separator = false;
    for (char c : token) {
      digit = digit || (c >= '0' && c <= '9');
      separator = separator || static_cast<uint8_t>(c) <= 0x20;
    }
    const bool asItStands = digit && !separator;
    try {
      const std::string word = engine.Dictionary->FindWord(token);
      FUZZ_CHECK(!asItStands || word == token, "token with a digit was replaced");
    } catch (const std::bad_alloc&) {
      FUZZ_CHECK(false, "out of memory: a damaged size was trusted");
    } catch (const std::length_error& e) {
      FUZZ_CHECK(false, "length error: a damaged size was trusted (%s)", e.what());
    } catch (const std::exception& e) {
      FUZZ_CHECK(*e.what() != '\0', "error without a message");
      FUZZ_CHECK(!asItStands, "token with a digit read the dictionary: %s", e.what());
    } catch (...) {
      FUZZ_CHECK(false, "an exception that is no std::exception");
    }
  }
  return 0;
}
