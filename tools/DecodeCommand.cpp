// glidra-dict decode: reads strokes, one a line, and prints what the keyboard would type for
// each, with the corner-key decoder or the whole-stroke decoder.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "decoder/ShapeDecoder.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "text/UTF8.h"
#include "text/Unicode.h"
#include "tools/Commands.h"

namespace glidra {

namespace {

// The keyboard area of the window, in pixels.
constexpr int32_t AreaWidth = 905;
constexpr int32_t AreaHeight = 369;
constexpr size_t MaxLineBytes = 1 << 20;
constexpr int32_t MaxTop = 1000;

[[noreturn]] void ThrowAtLine(const std::string& source, size_t line, const std::string& what) {
  throw std::runtime_error(source + ", line " + std::to_string(line) + ": " + what);
}

// One line into line without its LF (and CR); false at the end of the input.
bool ReadLine(std::istream& in, std::string& line, const std::string& source, size_t lineNumber) {
  // Reads byte by byte from the stream buffer, so 0x00 bytes and CR are kept inside the line.
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    // A last line without an LF is still returned; end of input with nothing read ends the loop.
    if (c == std::char_traits<char>::eof()) return !line.empty();
    if (c == '\n') break;
    // Checked before appending, so a line of exactly 1 MiB passes and one more byte throws.
    if (line.size() == MaxLineBytes) ThrowAtLine(source, lineNumber, "longer than 1 MiB");
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

double ParseNumber(std::string_view text, std::string_view point, const std::string& source,
                   size_t lineNumber) {
  double value = 0;
  // from_chars ignores the locale and rejects a leading '+' or white space; "inf" and "nan" parse
  // but are rejected as not finite.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    ThrowAtLine(source, lineNumber,
                "malformed point \"" + std::string(point) + "\", expected x,y,t");
  return value;
}

// A stroke line: points "x,y,t" separated by spaces or tabs.
TGlidraPath ParseStroke(std::string_view line, const std::string& source, size_t lineNumber) {
  TGlidraPath path;
  // Each field between spaces or tabs must hold two commas. The third number runs to the end of
  // the field, so "1,2,3,4" fails because "3,4" is not a whole number. "10,20,0 15,22,16" gives
  // two points.
  for (size_t at = 0; at < line.size();) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view point = line.substr(at, end - at);
    const size_t comma1 = point.find(',');
    const size_t comma2 = comma1 == std::string_view::npos ? comma1 : point.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos)
      ThrowAtLine(source, lineNumber,
                  "malformed point \"" + std::string(point) + "\", expected x,y,t");
    const auto number = [&](size_t from, size_t to) {
      return ParseNumber(point.substr(from, to - from), point, source, lineNumber);
    };
    path.Points.push_back(
        {number(0, comma1), number(comma1 + 1, comma2), number(comma2 + 1, point.size())});
    at = end;
  }
  // Count mirrors the number of points; a line of only spaces gives an empty path.
  path.Count = static_cast<int32_t>(path.Points.size());
  return path;
}

// What the keyboard types for a key string with the corner-key decoder, before case mapping
// and without a leading space: the dictionary's word for a string of two or more letters
// (white space allowed), else the string itself.
std::string CornerText(TGlidra& engine, const std::string& keys) {
  bool isWord = true;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(keys.size());) {
    // Code points above U+FFFF have property word 0 and so category 0, which the letter mask does
    // not accept, so such text is returned unchanged.
    const uint32_t c = UTF8GetCodePoint(keys, pos);
    if (!UnicodeIsLetter(c) && !UnicodeIsWhiteSpace(c)) {
      isWord = false;
      break;
    }
    UTF8NextPos(keys, pos);
  }
  // Counting UTF-16 units makes a single letter stay as it is; an empty key string also comes back
  // as itself.
  if (isWord && UTF8ToUTF16(keys).size() > 1) return engine.Dictionary->FindWord(keys);
  return keys;
}

void PrintLine(const std::string& s) {
  // fwrite writes 0x00 bytes unchanged, which a %s format would stop at.
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

} // namespace

int DecodeCommand(const std::vector<std::string>& args) {
  std::string dictFile = "worddict.dat", wordsFile = "words.txt", freqFile = "wordfreq.txt";
  std::string decoder = "corner", strokesFile;
  bool freqGiven = false;
  int32_t top = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value is taken as it stands, even when it starts with "--".
    if (a == "--dict" || a == "--words" || a == "--freq" || a == "--decoder" || a == "--top") {
      if (i + 1 >= args.size()) throw TUsageError{a + " needs a value"};
      const std::string& value = args[++i];
      if (a == "--dict") dictFile = value;
      if (a == "--words") wordsFile = value;
      if (a == "--freq") freqFile = value, freqGiven = true;
      if (a == "--decoder") decoder = value;
      if (a == "--top") {
        // The whole value must be digits within 1 to MaxTop; "+5", "5x" and "0" all raise the
        // usage error.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), top);
        if (error != std::errc() || end != value.data() + value.size() || top < 1 || top > MaxTop)
          throw TUsageError{"--top needs a number from 1 to " + std::to_string(MaxTop)};
      }
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw TUsageError{"unknown option " + a};
    } else if (strokesFile.empty()) {
      strokesFile = a;
    } else {
      throw TUsageError{"decode reads one STROKES file"};
    }
  }
  // The decoder name is checked only after every argument is read, so an unknown option found
  // earlier is reported first.
  if (decoder != "corner" && decoder != "shape")
    throw TUsageError{"--decoder is corner or shape, not " + decoder};

  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  // The keys are laid out for the fixed window area before the shape decoder copies their
  // positions and width.
  engine->LayOutKeys(AreaWidth, AreaHeight);
  engine->Dictionary->DictionaryFileName = dictFile;
  std::unique_ptr<TShapeDecoder> shape;
  if (decoder == "shape") {
    // Without a frequency file every word is equally likely; a named one must exist.
    std::string frequencies;
    // The default frequency file is read only if it exists.
    if (freqGiven || std::filesystem::exists(freqFile)) frequencies = ReadWholeFile(freqFile);
    // Read outside the try, so an error from reading either file is not given the frequency file's
    // prefix a second time.
    const std::string words = ReadWholeFile(wordsFile);
    try {
      shape = std::make_unique<TShapeDecoder>(engine->LayoutData.Keys, engine->KeyWidth, words,
                                              frequencies);
    } catch (const std::runtime_error& e) { // a damaged line of the frequency file
      // The decoder's message is prefixed with the frequency file name.
      throw std::runtime_error(freqFile + ", " + e.what());
    }
  }

  std::ifstream file;
  if (!strokesFile.empty()) {
    // Binary mode; ReadLine strips a CR itself.
    file.open(strokesFile, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open file \"" + strokesFile + "\".");
  }
  std::istream& in = strokesFile.empty() ? std::cin : file;
  const std::string source = strokesFile.empty() ? "standard input" : strokesFile;
  std::string line;
  // Line numbers count blank and comment lines too, so the error messages match the file.
  for (size_t lineNumber = 1; ReadLine(in, line, source, lineNumber); ++lineNumber) {
    if (line.empty() || line[0] == '#') continue;
    const TGlidraPath path = ParseStroke(line, source, lineNumber);
    if (shape) {
      std::string words;
      // Candidates are separated by tabs; with none, an empty line is printed, so output lines
      // stay in step with the input strokes.
      for (const TShapeCandidate& c : shape->Decode(path, top))
        words += (words.empty() ? "" : "\t") + c.Word;
      PrintLine(words);
    } else {
      // Corner path: the stroke becomes a key string, and CornerText turns that into the typed
      // text.
      PrintLine(CornerText(*engine, engine->PathToKeys(path)));
    }
  }
  return 0;
}

} // namespace glidra
