// The input method's key output: characters become commits, Backspace a deletion of the
// character before the cursor (in bytes, as the field counts), and what follows a key waits for
// the field, since toolkits handle keys after text committed later.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/InputMethodOutput.h"

using namespace glidra;

namespace {

// Records the requests as text: "commit:X", "delete:-3,3", "key:ff0d+", "key:ff0d-".
class TRecorder : public TInputMethodRequests {
public:
  void CommitString(const std::string& text) override { Log.push_back("commit:" + text); }
  void DeleteSurroundingText(int32_t index, uint32_t length) override {
    Log.push_back("delete:" + std::to_string(index) + "," + std::to_string(length));
  }
  void Keysym(uint32_t keysym, bool pressed) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", keysym);
    Log.push_back(std::string("key:") + hex + (pressed ? "+" : "-"));
  }
  std::vector<std::string> Log;
};

struct TFixture {
  TRecorder Requests;
  std::vector<std::function<void()>> Timers; // fired by the test
  TInputMethodOutput Output{Requests, [this](int ms, std::function<void()> f) {
                              EXPECT_EQ(ms, TInputMethodOutput::KeyHoldMilliseconds);
                              Timers.push_back(std::move(f));
                            }};
  void Type(std::u16string_view text) {
    for (char16_t u : text) {
      Output.CharPress(u);
      Output.CharRelease(u);
    }
  }
  void Backspace() {
    Output.BackspacePress();
    Output.BackspaceRelease();
  }
};

using Log = std::vector<std::string>;

TEST(InputMethodOutputTest, CharactersAreCommittedAsUtf8SurrogatePairsWhole) {
  TFixture f;
  f.Output.Activate();
  f.Type(u"aä€😀");
  f.Output.ShiftPress();
  f.Type(u"B");
  f.Output.ShiftRelease();
  f.Output.CharPress(0xDC00); // a lone low surrogate types nothing
  EXPECT_EQ(f.Requests.Log, (Log{"commit:a", "commit:ä", "commit:€", "commit:😀", "commit:B"}));
}

TEST(InputMethodOutputTest, BackspaceDeletesTheCharacterBeforeTheCursorInBytes) {
  struct TCase {
    const char* Name;
    std::string Text;
    uint32_t Cursor, Anchor;
    Log Expected;
    std::string TextAfter;
  };
  const TCase cases[] = {
      {"ASCII", "abc", 3, 3, {"delete:-1,1", "commit:"}, "ab"},
      {"euro sign", "ab€", 5, 5, {"delete:-3,3", "commit:"}, "ab"},
      {"emoji", "a😀", 5, 5, {"delete:-4,4", "commit:"}, "a"},
      {"mid text", "aäb", 3, 3, {"delete:-2,2", "commit:"}, "ab"},
      {"selection", "abcd", 1, 3, {"delete:0,2", "commit:"}, "ad"},
      {"selection backwards", "abcd", 3, 1, {"delete:-2,2", "commit:"}, "ad"},
      {"cursor inside a character", "a€", 3, 3, {"delete:-1,1", "commit:"}, "€"},
      {"at the start: the key", "abc", 0, 0, {"key:ff08+", "key:ff08-"}, "abc"},
      {"cursor beyond the text", "ab", 9, 9, {"delete:-1,1", "commit:"}, "a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f;
    f.Output.Activate();
    f.Output.SurroundingText(c.Text, c.Cursor, c.Anchor);
    f.Backspace();
    EXPECT_EQ(f.Requests.Log, c.Expected);
    EXPECT_EQ(f.Output.Text(), c.TextAfter);
  }
}

TEST(InputMethodOutputTest, TypedTextIsCountedBeforeTheFieldTells) {
  // A word taken back right after it was typed (the candidate strip): the field's answers may
  // still be on their way.
  TFixture f;
  f.Output.Activate();
  f.Output.SurroundingText("x", 1, 1);
  f.Type(u" Hünd");
  for (int i = 0; i < 5; ++i) f.Backspace();
  f.Type(u" Hand");
  EXPECT_EQ(f.Output.Text(), "x Hand");
  const Log expected{"commit: ",    "commit:H",    "commit:ü",    "commit:n",    "commit:d",
                     "delete:-1,1", "commit:",     "delete:-1,1", "commit:",     "delete:-2,2",
                     "commit:",     "delete:-1,1", "commit:",     "delete:-1,1", "commit:",
                     "commit: ",    "commit:H",    "commit:a",    "commit:n",    "commit:d"};
  EXPECT_EQ(f.Requests.Log, expected);
}

TEST(InputMethodOutputTest, WithoutSurroundingTextBackspaceIsAKey) {
  TFixture f;
  f.Output.Activate();
  f.Backspace();
  EXPECT_EQ(f.Requests.Log, (Log{"key:ff08+", "key:ff08-"}));
}

TEST(InputMethodOutputTest, WhatFollowsAKeyWaitsForTheFieldOrTheTimeout) {
  TFixture f;
  f.Output.Activate();
  f.Output.SurroundingText("ab", 2, 2);
  f.Output.EnterPress();
  f.Output.EnterRelease();
  f.Type(u"cd");
  f.Backspace();
  EXPECT_EQ(f.Requests.Log, (Log{"key:ff0d+", "key:ff0d-"}));
  // The field's new state releases the rest in order, measured against that state.
  f.Output.SurroundingText("", 0, 0);
  EXPECT_EQ(f.Requests.Log,
            (Log{"key:ff0d+", "key:ff0d-", "commit:c", "commit:d", "delete:-1,1", "commit:"}));
  // The old wait's end changes nothing.
  ASSERT_EQ(f.Timers.size(), 1u);
  f.Timers[0]();
  EXPECT_EQ(f.Requests.Log.size(), 6u);

  // A field that does not answer: the timeout releases.
  f.Requests.Log.clear();
  f.Output.EnterPress();
  f.Type(u"e");
  EXPECT_EQ(f.Requests.Log, (Log{"key:ff0d+", "key:ff0d-"}));
  ASSERT_EQ(f.Timers.size(), 2u);
  f.Timers[1]();
  EXPECT_EQ(f.Requests.Log, (Log{"key:ff0d+", "key:ff0d-", "commit:e"}));
}

TEST(InputMethodOutputTest, NothingGoesWithoutAField) {
  TFixture f;
  f.Type(u"a");
  f.Backspace();
  f.Output.Activate();
  f.Output.EnterPress();
  f.Type(u"b");
  f.Output.Deactivate(); // what waited for the field goes with it
  f.Output.StateCommitted();
  ASSERT_EQ(f.Timers.size(), 1u);
  f.Timers[0]();
  EXPECT_EQ(f.Requests.Log, (Log{"key:ff0d+", "key:ff0d-"}));
  EXPECT_FALSE(f.Output.Active());
}

TEST(InputMethodOutputTest, AWaitEndingAfterTheOutputIsGoneDoesNothing) {
  TRecorder requests;
  std::function<void()> timer;
  {
    TInputMethodOutput output(requests, [&](int, std::function<void()> f) { timer = f; });
    output.Activate();
    output.EnterPress();
    output.CharPress(u'x');
  }
  ASSERT_TRUE(timer);
  timer();
  EXPECT_EQ(requests.Log.size(), 2u);
}

} // namespace
