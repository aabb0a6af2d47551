#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "decoder/LexiconBuild.h"
#include "engine/Glidra.h"

using namespace glidra;

namespace {

const TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = [] {
    auto e = std::make_unique<TGlidra>();
    e->SetLayout(DefaultLayout);
    e->LayOutKeys(905, 369);
    return e;
  }();
  return *engine;
}

TLexiconFiles Files() {
  TLexiconFiles files;
  files.WordList = "das\ndass\nich";
  files.Frequencies = "#tokens\t100\ndas\t5\ndass\t1\n";
  files.Pairs = "ICH\tDASS\t3\n";
  files.UserWords.Learn("Wisch");
  return files;
}

TEST(LexiconBuild, BuildsDecoderAndContextFromTheFiles) {
  const TLexicon lexicon = BuildLexicon(Engine().LayoutData.Keys, Engine().KeyWidth, Files());
  // The user's word joined the list (the list's last line has no line end).
  EXPECT_EQ(lexicon.Decoder->Size(), 4);
  EXPECT_GE(lexicon.Context->Find("wisch"), 0);
  EXPECT_LT(lexicon.Context->Bonus()[static_cast<size_t>(lexicon.Context->Find("wisch"))], 0.0f);
  lexicon.Context->SetTextBefore("ich ");
  EXPECT_EQ(lexicon.Context->Followers(), 1u);

  TLexiconFiles damaged = Files();
  damaged.Pairs = "ICH DASS 3\n";
  try {
    BuildLexicon(Engine().LayoutData.Keys, Engine().KeyWidth, damaged);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "wordpairs.txt, line 1: expected FIRST<TAB>SECOND<TAB>count");
  }
  damaged = Files();
  damaged.Frequencies = "das\t5\n";
  EXPECT_THROW(BuildLexicon(Engine().LayoutData.Keys, Engine().KeyWidth, damaged),
               std::runtime_error);
}

// The build waits on a gate the test opens: nothing is handed over before, the lexicon once
// after, and done is called once, after the result is there.
TEST(LexiconBuild, HandsOverTheResultOnceTheBuildHasEnded) {
  TBackgroundBuild background;
  EXPECT_FALSE(background.TakeIfDone());
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> done{0};
  background.Start(
      [opened] {
        opened.wait();
        return BuildLexicon(Engine().LayoutData.Keys, Engine().KeyWidth, Files());
      },
      [&] { ++done; });
  EXPECT_TRUE(background.Pending());
  EXPECT_FALSE(background.TakeIfDone());
  EXPECT_EQ(done, 0);
  gate.set_value();
  background.Wait();
  EXPECT_EQ(done, 1);
  std::optional<TLexicon> lexicon = background.TakeIfDone();
  ASSERT_TRUE(lexicon);
  EXPECT_EQ(lexicon->Decoder->Size(), 4);
  EXPECT_FALSE(background.Pending());
  EXPECT_FALSE(background.TakeIfDone());

  // A failed build hands over its error, and done is still called.
  background.Start([]() -> TLexicon { throw std::runtime_error("words.txt: gone"); },
                   [&] { ++done; });
  background.Wait();
  EXPECT_EQ(done, 2);
  EXPECT_THROW(background.TakeIfDone(), std::runtime_error);
  EXPECT_FALSE(background.Pending());
}

} // namespace
