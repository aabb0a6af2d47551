/*
 * Builds a lexicon from the word list, user words, frequency file and pair file, and can run that
 * build on a worker thread. The caller collects the result through a future. Start joins any
 * earlier worker before it launches a new one. TakeIfDone hands the lexicon over only once it is
 * ready, and the destructor joins a worker that is still running.
 */
#include "decoder/LexiconBuild.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace glidra {

TLexicon BuildLexicon(const TGlidraLayoutDataKeys& keys, double keyWidth,
                      const TLexiconFiles& files) {
  TLexicon lexicon;
  try {
    lexicon.Decoder = std::make_unique<TShapeDecoder>(
        keys, keyWidth, files.WordList + "\n" + files.UserWords.ExtraWordList(files.WordList),
        files.Frequencies);
  } catch (const std::runtime_error& e) { // a damaged line of the frequency file
    // The message is prefixed with the file at fault.
    throw std::runtime_error(std::string("wordfreq.txt, ") + e.what());
  }
  try {
    // The context is built from the decoder, so the decoder must be built first.
    lexicon.Context = std::make_unique<TWordContext>(*lexicon.Decoder, files.Pairs);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("wordpairs.txt, ") + e.what());
  }
  lexicon.Context->SetStanding(files.UserWords.Bonuses(*lexicon.Context));
  return lexicon;
}

TBackgroundBuild::~TBackgroundBuild() {
  Wait();
}

void TBackgroundBuild::Start(std::function<TLexicon()> build, std::function<void()> done) {
  // Assigning to a std::thread that is still joinable calls std::terminate, so the earlier worker
  // is joined first.
  Wait();
  std::promise<TLexicon> promise;
  Result = promise.get_future();
  // done comes after the result is there, so that a TakeIfDone it prompts finds it.
  Worker = std::thread(
      [promise = std::move(promise), build = std::move(build), done = std::move(done)]() mutable {
        try {
          promise.set_value(build());
        } catch (...) {
          // A failed build is stored in the future, and Result.get() rethrows it on the caller's
          // thread.
          promise.set_exception(std::current_exception());
        }
        if (done) done();
      });
}

std::optional<TLexicon> TBackgroundBuild::TakeIfDone() {
  // The future is invalid before the first Start and again after get, so a second call returns
  // nullopt.
  if (!Result.valid() || Result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return std::nullopt;
  if (Worker.joinable()) Worker.join();
  return Result.get();
}

void TBackgroundBuild::Wait() {
  if (Worker.joinable()) Worker.join();
}

} // namespace glidra
