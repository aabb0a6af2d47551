// Taps it takes to type a paragraph with whole strokes, through the keyboard's own controller:
// once with the typing rules of whole-stroke mode off (Backspace deletes one character, no
// sentence capitals, no space after punctuation), once with them on. A scripted user strokes
// every word (a synthetic stroke, StrokeSynth.h), taps Shift before a word that needs a capital
// it would not get, a space after punctuation that gets none, and the punctuation itself. A word
// that comes out wrong is taken from the strip when it is there, otherwise deleted (Backspace)
// and tapped in letter by letter. The text that arrives must be the paragraph exactly.
//
//   typing_taps --words WORDS --freq FREQ [--noise N] [--seed S] [--verbose] TEXT
//
// TEXT: the paragraph, words and the marks . , ; : ! ? separated by single spaces as typed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/KeyOutput.h"
#include "app/KeyboardController.h"
#include "bench/decoder/StrokeSynth.h"
#include "decoder/ShapeDecoder.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/RecordingKeyOutput.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

using namespace glidra;

namespace {

// Pictures and painters that draw nothing: only the typed keys count here.
class TNullPainter : public TPainter {
public:
  void SetPen(TColor, int32_t) override {}
  void SetBrush(TColor) override {}
  void SetFont(int32_t, bool, TColor) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t, TColor) override {}
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void Polyline(std::span<const TPoint>) override {}
  TSize TextExtent(std::u16string_view text) override {
    return {static_cast<int32_t>(text.size()) * 10, 20};
  }
  void TextOut(int32_t, int32_t, std::u16string_view) override {}
  void Draw(int32_t, int32_t, TPicture&) override {}
};

class TNullPicture : public TPicture {
public:
  TSize Size() const override { return PictureSize; }
  double Scale() const override { return PictureScale; }
  void SetSize(TSize size, double scale) override {
    PictureSize = size;
    PictureScale = scale;
  }
  TPainter& Canvas() override { return Painter; }
  void Assign(TPicture& source) override { SetSize(source.Size(), source.Scale()); }
  TSize PictureSize{};
  double PictureScale = 1;
  TNullPainter Painter;
};

class TScriptWindow : public TKeyboardWindow {
public:
  void RepaintNow() override {}
  void ProcessPendingPaints() override {}
  void ShowError(const std::string& message) override {
    throw std::runtime_error("the keyboard reported: " + message);
  }
  void OpenContextMenu(int32_t, int32_t) override {}
  void ResizeClient(TSize) override {}
  void StartTimer(int32_t) override {}
  std::unique_ptr<TPicture> CreatePicture() override { return std::make_unique<TNullPicture>(); }
};

class TScriptClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override { return Now; }
  int64_t Now = 1;
};

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsMark(const std::string& token) {
  return token.size() == 1 && std::string_view(".,;:!?").find(token[0]) != std::string::npos;
}

std::u16string FieldText(const std::vector<TKeyEvent>& events) {
  std::u16string text;
  for (const TKeyEvent& e : events) {
    if (e.Kind == TKeyEventKind::CharPress) text += e.Unit;
    if (e.Kind == TKeyEventKind::BackspacePress && !text.empty()) text.pop_back();
    if (e.Kind == TKeyEventKind::EnterPress) text += u'\n';
  }
  return text;
}

// German text has no surrogate pairs: one code point per unit.
std::string UTF16ToUTF8(std::u16string_view text) {
  std::string utf8;
  for (const char16_t u : text) utf8 += CodePointToUTF8(u);
  return utf8;
}

std::u16string UpperFirst(std::u16string word) {
  if (!word.empty()) word[0] = static_cast<char16_t>(UnicodeToUpper(word[0]));
  return word;
}

struct TCount {
  int Strokes = 0, Shift = 0, Spaces = 0, Marks = 0, Strip = 0, Backspaces = 0, Letters = 0;
  int Wrong = 0;
  int Taps() const { return Strokes + Shift + Spaces + Marks + Strip + Backspaces + Letters; }
};

// One run over the paragraph's tokens with the typing rules on or off.
TCount TypeParagraph(const std::vector<std::string>& tokens, const std::string& words,
                     const std::string& freq, bool rules, double noise, uint64_t seed,
                     bool verbose) {
  TScriptWindow window;
  TRecordingKeyOutput output;
  TScriptClock clock;
  TKeyboardController controller(window, output, clock);
  controller.Engine->Dictionary->WordListFileName = words;
  controller.WordFrequencyFileName = freq;
  // Kept in a file of its own, removed at the end (a settings file is replaced, never written
  // in place: never give it a device such as /dev/null).
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() /
      ("typing_taps-" + std::to_string(std::random_device()()) + "-settings.txt");
  struct TRemove {
    std::filesystem::path File;
    ~TRemove() {
      std::error_code ignored;
      std::filesystem::remove(File, ignored);
    }
  } removeSettings{settings};
  controller.SettingsFileName = settings.string();
  controller.Resize(controller.WantedClientSize(), 1);
  controller.SetMatchWholeStroke(true);
  controller.SetTypingRules(rules, rules, rules);
  controller.Resize(controller.WantedClientSize(), 1);
  TGlidra& engine = *controller.Engine;
  engine.LayOutKeys(TKeyboardController::PaintBoxSize96.Width,
                    TKeyboardController::PaintBoxSize96.Height);
  const int32_t top = controller.PaintBoxTop();
  uint64_t stamp = 1000;

  const auto tap = [&](char32_t cp) {
    const TGlidraKey& key = engine.LayoutData.Keys.at(static_cast<size_t>(engine.KeyIndexOf(cp)));
    stamp += 200;
    clock.Now = static_cast<int64_t>(stamp);
    const auto x = static_cast<int32_t>(key.X), y = static_cast<int32_t>(key.Y) + top;
    controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, x, y, stamp);
    controller.PaintBoxKeyboardMouseUp(stamp + 50);
  };
  const auto tapLetters = [&](const std::u16string& word, TCount& count) {
    for (const char16_t u : word) {
      if (UnicodeToLower(u) != u) {
        tap(1); // Shift
        ++count.Shift;
      }
      tap(UnicodeToUpper(u));
      ++count.Letters;
    }
  };

  TCount count;
  std::u16string expected;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::u16string token = UTF8ToUTF16(tokens[t]);
    if (t > 0) expected += u' ';
    if (IsMark(tokens[t])) {
      expected.pop_back(); // marks follow their word
      tap(token[0]);
      ++count.Marks;
      expected += token;
      continue;
    }
    const bool afterMark = t > 0 && IsMark(tokens[t - 1]);
    const bool sentence =
        t > 0 && (tokens[t - 1] == "." || tokens[t - 1] == "!" || tokens[t - 1] == "?");
    if (afterMark && !rules) {
      tap(U' ');
      ++count.Spaces;
    }
    // The stroke, and what it will type: the user knows the keyboard by now.
    synth::TSynthOptions options;
    options.Noise = noise;
    synth::TRandom random(seed * 1000003 + t);
    const std::string key = UTF8UpperCase(tokens[t]);
    std::vector<TPathPoint> centres;
    for (const int32_t k : ShapeKeyPath(engine.LayoutData.Keys, key)) {
      const TGlidraKey& c = engine.LayoutData.Keys[static_cast<size_t>(k)];
      centres.push_back({c.X, c.Y, 0});
    }
    const TGlidraPath path = synth::SynthesiseStroke(centres, engine.KeyWidth, options, random);
    const std::vector<TShapeCandidate> best = controller.Lexicon->Decode(path, 1);
    const bool wantCapital = UnicodeToLower(token[0]) != token[0];
    const bool getsCapital = (rules && sentence) || (!best.empty() && !best[0].Word.empty() &&
                                                     UnicodeToLower(UTF8ToUTF16(best[0].Word)[0]) !=
                                                         UTF8ToUTF16(best[0].Word)[0]);
    const bool shifted = wantCapital && !getsCapital;
    if (shifted) {
      tap(1);
      ++count.Shift;
    }
    const size_t before = output.Events.size();
    stamp += 200;
    for (int32_t i = 0; i < path.Count; ++i) {
      const TPathPoint& p = path.Points[static_cast<size_t>(i)];
      const uint64_t at = stamp + static_cast<uint64_t>(p.Time * 1000);
      clock.Now = static_cast<int64_t>(at);
      const auto x = static_cast<int32_t>(p.X), y = static_cast<int32_t>(p.Y) + top;
      if (i == 0)
        controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, x, y, at);
      else
        controller.PaintBoxKeyboardMouseMove(x, y, at);
    }
    stamp += static_cast<uint64_t>(path.Points[static_cast<size_t>(path.Count - 1)].Time * 1000);
    controller.PaintBoxKeyboardMouseUp(stamp);
    ++count.Strokes;
    const std::u16string typed = FieldText(std::vector<TKeyEvent>(
        output.Events.begin() + static_cast<ptrdiff_t>(before), output.Events.end()));
    expected += token;
    if (FieldText(output.Events) == expected) continue;

    ++count.Wrong;
    // The strip: its words are typed by the same rules as the stroke's.
    const std::vector<std::string> strip = controller.StripWords();
    bool fixed = false;
    for (size_t i = 0; i < strip.size() && !fixed; ++i) {
      std::u16string word = UTF8ToUTF16(strip[i]);
      if (shifted || (rules && sentence)) word = UpperFirst(word);
      if (word != token) continue;
      stamp += 200;
      clock.Now = static_cast<int64_t>(stamp);
      const auto x = static_cast<int32_t>(TKeyboardController::ClientSize.Width * (2 * i + 1) /
                                          (2 * CandidateCells));
      controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, x, top / 2, stamp);
      controller.PaintBoxKeyboardMouseUp(stamp + 50);
      ++count.Strip;
      fixed = true;
    }
    if (!fixed) {
      // Deleted (a word typed from the lexicon with one Backspace, when the rule is on), then
      // tapped in letter by letter.
      if (rules && controller.Capture->HasReplaceableWord()) {
        tap(U'\b');
        ++count.Backspaces;
      } else {
        for (size_t i = typed.starts_with(u' ') ? 1 : 0; i < typed.size(); ++i) {
          tap(U'\b');
          ++count.Backspaces;
        }
      }
      const std::u16string now = FieldText(output.Events);
      const std::u16string_view want =
          std::u16string_view(expected).substr(0, expected.size() - token.size());
      if (now + u' ' == want) {
        tap(U' ');
        ++count.Spaces;
      } else if (now != want) {
        throw std::runtime_error("deleting \"" + UTF16ToUTF8(typed) + "\" went wrong");
      }
      tapLetters(token, count);
    }
    if (verbose)
      std::printf("  %s: typed \"%s\", fixed %s\n", tokens[t].c_str(), UTF16ToUTF8(typed).c_str(),
                  fixed ? "from the strip" : "by tapping it in");
    if (FieldText(output.Events) != expected)
      throw std::runtime_error("the text went wrong at \"" + tokens[t] + "\": \"" +
                               UTF16ToUTF8(FieldText(output.Events)) + "\"");
  }
  if (FieldText(output.Events) != expected) throw std::runtime_error("the text went wrong");
  return count;
}

} // namespace

int main(int argc, char** argv) {
  try {
    std::string words = "words.txt", freq = "wordfreq.txt", textFile;
    double noise = 0.1;
    uint64_t seed = 1;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
      const std::string name = argv[i];
      const auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(name + " needs a value");
        return argv[++i];
      };
      if (name == "--words")
        words = value();
      else if (name == "--freq")
        freq = value();
      else if (name == "--noise")
        noise = std::stod(value());
      else if (name == "--seed")
        seed = std::stoull(value());
      else if (name == "--verbose")
        verbose = true;
      else
        textFile = name;
    }
    if (textFile.empty()) throw std::runtime_error("usage: typing_taps [options] TEXT");
    std::vector<std::string> tokens;
    std::istringstream text(ReadFile(textFile));
    for (std::string token; text >> token;) tokens.push_back(token);
    size_t wordCount = 0;
    for (const std::string& token : tokens) wordCount += !IsMark(token);
    std::printf("%zu words, noise %.2f, seed %llu\n\n", wordCount, noise,
                static_cast<unsigned long long>(seed));
    std::printf("| rules | taps | strokes | Shift | spaces | marks | strip | Backspace | letters "
                "| wrong words |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const bool rules : {false, true}) {
      if (verbose) std::printf("rules %s:\n", rules ? "on" : "off");
      const TCount c = TypeParagraph(tokens, words, freq, rules, noise, seed, verbose);
      std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", rules ? "on" : "off",
                  c.Taps(), c.Strokes, c.Shift, c.Spaces, c.Marks, c.Strip, c.Backspaces, c.Letters,
                  c.Wrong);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "typing_taps: %s\n", e.what());
    return 1;
  }
}
