// Building the whole-stroke lexicon off the user-interface thread: the decoder over the word
// list (with the user's learned words) and frequencies, and its context (word pairs, the user's
// words), built together on a thread of their own. The caller keeps using what it had (say,
// the corner-key decoder) until TakeIfDone hands over the result.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "decoder/ShapeDecoder.h"
#include "decoder/UserWords.h"
#include "decoder/WordPairs.h"

namespace glidra {

struct TLexicon {
  std::unique_ptr<TShapeDecoder> Decoder;
  std::unique_ptr<TWordContext> Context; // refers to Decoder
};

// The texts of the working folder's files (empty when a file is missing) and the user's words.
struct TLexiconFiles {
  std::string WordList;
  std::string Frequencies;
  std::string Pairs;
  TUserWords UserWords;
};

// Builds the lexicon: the word list with the user's words it lacks, the frequencies, the pairs
// and the user's words as standing costs. Throws what TShapeDecoder's constructor throws,
// std::runtime_error "wordfreq.txt, line N: ..." or "wordpairs.txt, line N: ..." for damaged
// lines of those files.
TLexicon BuildLexicon(const TGlidraLayoutDataKeys& keys, double keyWidth,
                      const TLexiconFiles& files);

// One build at a time on a thread of its own.
class TBackgroundBuild {
public:
  TBackgroundBuild() = default;
  // Waits for a build still running.
  ~TBackgroundBuild();
  TBackgroundBuild(const TBackgroundBuild&) = delete;
  TBackgroundBuild& operator=(const TBackgroundBuild&) = delete;

  // Runs build on a new thread, after waiting for a build still running (whose result is
  // dropped). done, when set, is called on that thread once build has ended, e.g. to wake the
  // user-interface thread; it must not throw.
  void Start(std::function<TLexicon()> build, std::function<void()> done = {});
  // Whether a build has been started and not yet taken.
  bool Pending() const { return Result.valid(); }
  // The result of a build that has ended, once: its lexicon, or its exception rethrown. Empty
  // while it runs or when none was started. Never blocks.
  std::optional<TLexicon> TakeIfDone();
  // Blocks until a started build has ended, done included (a join point for shutdown and
  // tests).
  void Wait();

private:
  std::future<TLexicon> Result;
  std::thread Worker;
};

} // namespace glidra
