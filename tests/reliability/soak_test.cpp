// A run of the capture logic with the real engine, the German dictionary and a recording key
// output: synthesised strokes and taps. Nothing may fail, every typed word must be a dictionary
// word or the key string itself, and resident memory must stay flat after the first 1,000
// gestures.
//
// By default the run is short (2,500 gestures; 300 in sanitizer builds), so that the whole test
// suite stays quick. GLIDRA_SOAK=full runs the long soak (20,000; 1,200 in sanitizer builds),
// and GLIDRA_SOAK_GESTURES=N runs N gestures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/KeyOutput.h"
#include "app/StrokeCapture.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/RecordingKeyOutput.h"
#include "tests/testutil.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

#if defined(__SANITIZE_ADDRESS__)
// Defined when the build uses AddressSanitizer, detected through either GCC's macro or Clang's
// __has_feature. It selects the shorter runs and turns off the memory check.
#define GLIDRA_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIDRA_SOAK_ASAN 1
#endif
#endif

namespace fs = std::filesystem;
using namespace glidra;

namespace {

// The test is skipped when this list is absent. Otherwise the list is copied into the temporary
// folder and compiled there.
constexpr const char* WordListPath = "/usr/share/dict/ngerman";
#ifdef GLIDRA_SOAK_ASAN
// AddressSanitizer holds freed memory in quarantine, so resident memory grows by design there;
// the runs are shorter and their memory figures are only reported.
constexpr int ShortGestures = 300;
constexpr int FullGestures = 1200;
constexpr bool CheckMemory = false;
#else
constexpr int ShortGestures = 2500;
constexpr int FullGestures = 20000;
constexpr bool CheckMemory = true;
#endif
constexpr int WarmUpGestures = 1000;
// Resident memory may grow by at most 1 MiB, measured between the sample taken after the warm-up
// and the highest later sample.
constexpr int64_t MaxGrowthKiB = 1024;

// Returns VmRSS in KiB: atoll skips the spaces after the field name and stops at the unit. Returns
// -1 when no such line is found.
int64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

// Time moves only when the test advances Now, so the timing StrokeCapture sees is the same on
// every run, however slow the machine.
class TFakeClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override { return Now; }
  int64_t Now = 5'000'000;
};

std::vector<std::string> SplitWhiteSpace(const std::string& s) {
  std::vector<std::string> parts;
  std::istringstream in(s);
  for (std::string part; in >> part;) parts.push_back(part);
  return parts;
}

// The engine, the compiled dictionary and the word sets live in static raw pointers, so the German
// list is compiled once for the whole suite. A missing list leaves Engine null, which the test
// treats as its cue to skip.
class SoakTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!fs::exists(WordListPath)) return;
    Temp = new glidra::testing::TTempFolder("glidra-soak");
    Folder = new fs::path(Temp->Path);
    Engine = std::make_unique<TGlidra>().release();
    Engine->SetLayout(DefaultLayout);
    Engine->LayOutKeys(905, 369);
    TGlidraDictionary& dictionary = *Engine->Dictionary;
    dictionary.WordListFileName = (*Folder / "words.txt").string();
    dictionary.DictionaryFileName = (*Folder / "worddict.dat").string();
    fs::copy_file(WordListPath, dictionary.WordListFileName);
    const auto start = std::chrono::steady_clock::now();
    dictionary.Compile();
    CompileSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Words = new std::unordered_set<std::string>;
    Strokable = new std::vector<std::string>;
    std::ifstream in(WordListPath);
    // Every line becomes an uppercased known word. It is also strokable when it has at least two
    // code points and each one is a letter with a key, which guarantees that every stroke below
    // can find its keys.
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::string word = UTF8UpperCase(line);
      Words->insert(word);
      bool letterKeys = UTF8Length(word) >= 2;
      // pos is 1-based, and the loop has no increment of its own: it relies on UTF8ReadCodePoint
      // advancing pos past each code point.
      for (int32_t pos = 1; letterKeys && pos <= static_cast<int32_t>(word.size());) {
        const uint32_t cp = UTF8ReadCodePoint(word, pos);
        letterKeys = UnicodeIsLetter(cp) && Engine->KeyIndexOf(cp) >= 0;
      }
      if (letterKeys) Strokable->push_back(word);
    }
  }
  static void TearDownTestSuite() {
    // The engine is deleted before the temporary folder that holds its dictionary.
    delete Engine;
    delete Words;
    delete Strokable;
    delete Folder;
    delete Temp;
  }

  static inline glidra::testing::TTempFolder* Temp = nullptr;
  static inline fs::path* Folder = nullptr;
  static inline TGlidra* Engine = nullptr;
  static inline std::unordered_set<std::string>* Words = nullptr;
  static inline std::vector<std::string>* Strokable = nullptr;
  static inline double CompileSeconds = 0;
};

TEST_F(SoakTest, StrokesAndTapsKeepMemoryFlatAndTypeOnlyWords) {
  if (!Engine) GTEST_SKIP() << WordListPath << " is missing (package wngerman)";
  ASSERT_GT(Strokable->size(), 1000u);
  int gestures = ShortGestures;
  if (const char* env = std::getenv("GLIDRA_SOAK"); env && std::string(env) == "full")
    gestures = FullGestures;
  // GLIDRA_SOAK_GESTURES overrides GLIDRA_SOAK. atoi gives 0 for text that is not a number, and
  // the check below refuses 0.
  if (const char* env = std::getenv("GLIDRA_SOAK_GESTURES")) gestures = std::atoi(env);
  if (CheckMemory) {
    ASSERT_GT(gestures, WarmUpGestures) << "too short to check memory";
  }
  ASSERT_GT(gestures, 0);

  TRecordingKeyOutput output;
  TFakeClock clock;
  TStrokeCapture capture(*Engine, output, clock, {});
  const TGlidraLayoutDataKeys& keys = Engine->LayoutData.Keys;
  // A fixed seed makes the gesture sequence the same on every run, so a failing gesture number can
  // be reproduced.
  std::mt19937 random(20240611);
  // uniform(n) draws from 0 to n-1; for example, uniform(3) - 1 gives a jitter of -1, 0 or +1.
  auto uniform = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

  int strokes = 0, taps = 0, abandoned = 0, typedIntended = 0;
  int64_t baselineKiB = 0, peakKiB = 0, finalKiB = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int g = 0; g < gestures; ++g) {
    // Clearing the recording every 100 gestures keeps its growth out of the memory figures.
    // firstEvent below only needs the events of the current gesture.
    if (g % 100 == 0) output.Events.clear();
    // The baseline is taken once the warm-up is done. Samples every 250 gestures after that, plus
    // the final one, can raise the peak.
    if (g == WarmUpGestures) baselineKiB = peakKiB = ResidentKiB();
    if (g > WarmUpGestures && g % 250 == 0) peakKiB = std::max(peakKiB, ResidentKiB());
    clock.Now += 200 + uniform(2000);

    // A kind below 30 makes a tap and the rest make strokes. Kinds 97 to 99 also end far off the
    // keyboard, and kinds 29 and 98 (one tap, one stroke) are abandoned by a second button.
    const int kind = uniform(100);
    std::string intended;
    if (kind < 30) {
      // A tap: a press on a key, sometimes a little wobble, a release.
      const TGlidraKey& key = keys[static_cast<size_t>(uniform(static_cast<int>(keys.size())))];
      capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(key.X),
                        static_cast<int32_t>(key.Y));
      for (int w = uniform(3); w > 0; --w) {
        clock.Now += 10;
        capture.MouseMove(static_cast<int32_t>(key.X) + uniform(5) - 2,
                          static_cast<int32_t>(key.Y) + uniform(5) - 2);
      }
      ++taps;
    } else {
      // A stroke over the letters of a word: integer pixels, a point every 10 ms at about
      // 0.8 px/ms, with a pixel of jitter; now and then it ends far outside the keyboard.
      intended = (*Strokable)[static_cast<size_t>(uniform(static_cast<int>(Strokable->size())))];
      std::vector<const TGlidraKey*> path;
      for (int32_t pos = 1; pos <= static_cast<int32_t>(intended.size());)
        path.push_back(
            &keys[static_cast<size_t>(Engine->KeyIndexOf(UTF8ReadCodePoint(intended, pos)))]);
      capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(path[0]->X),
                        static_cast<int32_t>(path[0]->Y));
      for (size_t k = 1; k < path.size(); ++k) {
        const double dx = path[k]->X - path[k - 1]->X, dy = path[k]->Y - path[k - 1]->Y;
        // One step per 8 px at 10 ms a step gives about 0.8 px/ms. For example, keys 80 px apart
        // take 10 moves, and any distance under 16 px still takes one.
        const int steps = std::max(1, static_cast<int>(std::hypot(dx, dy) / 8));
        for (int s = 1; s <= steps; ++s) {
          clock.Now += 10;
          capture.MouseMove(
              static_cast<int32_t>(std::lround(path[k - 1]->X + dx * s / steps)) + uniform(3) - 1,
              static_cast<int32_t>(std::lround(path[k - 1]->Y + dy * s / steps)) + uniform(3) - 1);
        }
      }
      if (kind >= 97) capture.MouseMove(5000, -3000);
      ++strokes;
    }
    if (kind == 98 || kind == 29) {
      // Another button pressed while drawing abandons the stroke; the release then does nothing.
      capture.MouseDown(TMouseButton::Right, 0, 0);
      ++abandoned;
    }

    // The key string is read while the capture still holds the path. When nothing is being
    // captured, as after the abandoning press, the string is empty.
    const std::string keyString =
        capture.Capturing ? Engine->PathToKeys(capture.Path) : std::string();
    const size_t firstEvent = output.Events.size();
    try {
      capture.MouseUp();
    } catch (const std::exception& e) {
      FAIL() << "gesture " << g << ": " << e.what();
    }
    std::string typed;
    // Only character releases count as typed text, so each character is taken once.
    for (size_t i = firstEvent; i < output.Events.size(); ++i)
      if (output.Events[i].Kind == TKeyEventKind::CharRelease)
        AppendCodePointUTF8(typed, output.Events[i].Unit);
    // A control key of the string (Backspace) is sent as its key, not as text.
    std::string keyText = keyString;
    // Turning every control byte into a space splits the key string wherever such a key falls, so
    // its pieces can be compared with the typed words.
    for (char& c : keyText)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    const std::vector<std::string> fromKeys = SplitWhiteSpace(keyText);
    // Each typed word must be in the word list or be a piece of the key string, which covers the
    // case where the key string is typed as it stands.
    for (const std::string& token : SplitWhiteSpace(typed)) {
      const bool known = Words->count(token) != 0 ||
                         std::find(fromKeys.begin(), fromKeys.end(), token) != fromKeys.end();
      ASSERT_TRUE(known) << "gesture " << g << ": typed \"" << typed << "\" for the key string \""
                         << keyString << "\"";
    }
    // This counts only when the typed text is exactly the intended word. The tally is printed but
    // not checked.
    if (!intended.empty() && SplitWhiteSpace(typed) == std::vector<std::string>{intended})
      ++typedIntended;
  }
  finalKiB = ResidentKiB();
  peakKiB = std::max(peakKiB, finalKiB);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("soak: %d gestures (%d strokes, %d taps, %d abandoned) in %.1f s after a %.1f s "
              "compile; %d strokes typed their word\n",
              gestures, strokes, taps, abandoned, seconds, CompileSeconds, typedIntended);
  // A run no longer than the warm-up never sampled a baseline or peak, so only the final figure is
  // printed.
  if (gestures > WarmUpGestures)
    std::printf("soak: VmRSS %lld KiB after %d gestures, peak %lld KiB, final %lld KiB\n",
                static_cast<long long>(baselineKiB), WarmUpGestures,
                static_cast<long long>(peakKiB), static_cast<long long>(finalKiB));
  else
    std::printf("soak: VmRSS %lld KiB at the end\n", static_cast<long long>(finalKiB));
  RecordProperty("gestures", gestures);
  // The KiB figures are narrowed to int for the test report.
  RecordProperty("baseline_kib", static_cast<int>(baselineKiB));
  RecordProperty("peak_kib", static_cast<int>(peakKiB));
  if (CheckMemory) {
    // This check runs only outside sanitizer builds, where the assertion above has already ensured
    // the run is longer than the warm-up.
    EXPECT_LE(peakKiB - baselineKiB, MaxGrowthKiB)
        << "resident memory grew from " << baselineKiB << " KiB to " << peakKiB << " KiB";
  }
}

} // namespace
