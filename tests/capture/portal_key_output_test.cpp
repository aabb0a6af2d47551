// Key output through the RemoteDesktop portal: the session's steps against a fake portal, the
// keysyms of the active layout (a German one types ä ß € @, a US one does not), the modifier
// tapped after the start, and the fallback before consent and after a refusal or a failure.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PortalKeyOutput.h"
#include "tests/RecordingKeyOutput.h"

using namespace glidra;

namespace {

// The keymap text of an XKB layout, as a compositor sends it.
std::string KeymapText(const char* layout) {
  // Compiles a keymap from the evdev rules, the pc105 model and the given layout, and returns it
  // as text. It returns an empty string when the keymap cannot be made, which is why the German
  // case asserts on emptiness. The context is released on both paths and the keymap only when it
  // was built.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap) {
    char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = s;
    free(s);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

TEST(LayoutKeysymsTest, CharactersOfTheLayoutAndNoOthers) {
  const std::string de = KeymapText("de");
  ASSERT_FALSE(de.empty()) << "xkb-data has no German layout";
  // The second argument is the group index: for the two-layout keymap "us,de" further down, 1
  // picks the German group and 0 the US one.
  const TLayoutKeysyms german(de, 0);
  struct TCase {
    char32_t Char;
    uint32_t Keysym; // 0: not on the layout
  };
  // A Keysym of 0 means the layout has no key for the character. Enter and Backspace (\r, \b) also
  // give 0, so this table never serves them. Emoji, ñ and the CJK character are not on the German
  // layout.
  const TCase germanCases[] = {{U'a', 0x61}, {U'A', 0x41},   {U'ä', 0xe4}, {U'Ö', 0xd6},
                               {U'ß', 0xdf}, {U'€', 0x20ac}, {U'@', 0x40}, {U'{', 0x7b},
                               {U'µ', 0xb5}, {U' ', 0x20},   {U'1', 0x31}, {U'ñ', 0},
                               {U'😀', 0},    {U'\r', 0},     {U'\b', 0},   {U'\u4E2D', 0}};
  for (const TCase& c : germanCases)
    EXPECT_EQ(german.KeysymFor(c.Char), c.Keysym) << "U+" << std::hex << uint32_t(c.Char);

  const TLayoutKeysyms us(KeymapText("us"), 0);
  EXPECT_EQ(us.KeysymFor(U'a'), 0x61u);
  EXPECT_EQ(us.KeysymFor(U'@'), 0x40u);
  EXPECT_EQ(us.KeysymFor(U'ä'), 0u);
  EXPECT_EQ(us.KeysymFor(U'ß'), 0u);

  // The second group of a two-layout keymap.
  const TLayoutKeysyms second(KeymapText("us,de"), 1);
  EXPECT_EQ(second.KeysymFor(U'ä'), 0xe4u);
  EXPECT_EQ(TLayoutKeysyms(KeymapText("us,de"), 0).KeysymFor(U'ä'), 0u);

  // Malformed keymap text throws rather than giving an empty table. UnicodeKeysym yields 0xe4 for
  // ä and 0x20ac for €, the same values the German layout gives.
  EXPECT_THROW(TLayoutKeysyms("xkb_keymap { nonsense", 0), std::runtime_error);
  EXPECT_EQ(UnicodeKeysym(U'ä'), 0xe4u);
  EXPECT_EQ(UnicodeKeysym(U'€'), 0x20acu);
}

// The portal's side: answers requests when the test says so, and records the keys.
class TFakePortal : public TRemoteDesktopPortal {
public:
  // Held through a shared_ptr so the test can still read requests, keys and closes after the
  // TPortalKeyOutput that owns the TFakePortal is destroyed; the tests that reset Output rely on
  // this.
  struct TShared {
    // Each portal call parks its completion callback here until the test answers it. The test
    // therefore decides the order and moment of every reply, and can leave a request pending.
    std::deque<std::pair<std::string, std::function<void(const TPortalReply&)>>> Requests;
    std::vector<std::string> Keys; // "ffe1+", "e4-"
    std::vector<std::string> Closed;
    std::vector<std::string> RestoreTokens; // as SelectDevices got them
    // Answers the oldest request, which must be of that method.
    void Answer(const std::string& method, TPortalReply reply) {
      ASSERT_FALSE(Requests.empty()) << "no request for " << method;
      // The request is moved out and popped before done runs, so a callback that issues the next
      // request appends to a queue that is already consistent. The ASSERTs return only from
      // Answer, not from the test.
      auto [name, done] = std::move(Requests.front());
      Requests.pop_front();
      ASSERT_EQ(name, method);
      done(reply);
    }
  };
  explicit TFakePortal(std::shared_ptr<TShared> shared) : Shared(std::move(shared)) {}
  void CreateSession(std::function<void(const TPortalReply&)> done) override {
    Shared->Requests.emplace_back("CreateSession", std::move(done));
  }
  void SelectDevices(const std::string& session, const std::string& restoreToken,
                     std::function<void(const TPortalReply&)> done) override {
    EXPECT_EQ(session, "/session/1");
    Shared->RestoreTokens.push_back(restoreToken);
    Shared->Requests.emplace_back("SelectDevices", std::move(done));
  }
  void Start(const std::string& session, std::function<void(const TPortalReply&)> done) override {
    EXPECT_EQ(session, "/session/1");
    Shared->Requests.emplace_back("Start", std::move(done));
  }
  // Keys are recorded as the hex keysym plus "+" for a press or "-" for a release, e.g. "ffe1+"
  // then "ffe1-" for the modifier tap.
  void NotifyKeyboardKeysym(const std::string& session, uint32_t keysym, bool pressed) override {
    EXPECT_EQ(session, "/session/1");
    char text[32];
    std::snprintf(text, sizeof text, "%x%c", keysym, pressed ? '+' : '-');
    Shared->Keys.push_back(text);
  }
  void Close(const std::string& session) override { Shared->Closed.push_back(session); }
  std::shared_ptr<TShared> Shared;
};

struct TPortalFixture {
  std::shared_ptr<TFakePortal::TShared> Portal = std::make_shared<TFakePortal::TShared>();
  // This raw pointer stays valid only while Output, which owns the fallback, exists. Output is
  // declared last, so it is destroyed first.
  TRecordingKeyOutput* Fallback = nullptr;
  std::vector<std::string> Said;
  std::vector<TPortalKeyOutput::TState> States;
  std::unique_ptr<TPortalKeyOutput> Output;

  TPortalFixture() {
    auto fallback = std::make_unique<TRecordingKeyOutput>();
    Fallback = fallback.get();
    Output = std::make_unique<TPortalKeyOutput>(
        std::make_unique<TFakePortal>(Portal), std::move(fallback),
        [this](const std::string& message, bool error) {
          // Errors are prefixed with "error: ", so a test can check that Said.back() starts with
          // it.
          Said.push_back((error ? "error: " : "") + message);
        });
    Output->OnState = [this](TPortalKeyOutput::TState s) { States.push_back(s); };
    // Begin sends CreateSession at once, so every fixture starts with that request queued and one
    // message said.
    Output->Begin();
  }
  // Answers the three requests in their required order. In the reply, the first field is the
  // result code (0 goes on, 1 is a refusal, 2 an ended request), the second the session path and
  // the third the devices (1 passes, 2 fails with no keyboard granted). The fourth is the restore
  // token and the fifth the error text.
  void Consent(uint32_t startCode = 0, uint32_t devices = 1) {
    Portal->Answer("CreateSession", {0, "/session/1", 0, "", ""});
    Portal->Answer("SelectDevices", {0, "", 0, "", ""});
    Portal->Answer("Start", {startCode, "", devices, "", ""});
  }
  void Type(std::u16string_view text) {
    for (char16_t u : text) {
      Output->CharPress(u);
      Output->CharRelease(u);
    }
  }
};

using Keys = std::vector<std::string>;

TEST(PortalKeyOutputTest, OneSessionThenLayoutKeysymsAfterAModifierTap) {
  TPortalFixture f;
  ASSERT_EQ(f.Said.size(), 1u);
  EXPECT_NE(f.Said[0].find("answer the Remote desktop dialog"), std::string::npos);
  // Before consent the keys go to the fallback (X programs).
  f.Type(u"x");
  EXPECT_EQ(f.Fallback->Events.size(), 2u);
  f.Consent();
  EXPECT_EQ(f.Output->State(), TPortalKeyOutput::TState::Running);
  EXPECT_EQ(f.States, (std::vector{TPortalKeyOutput::TState::Running}));
  // Right after Start succeeds, the output taps the modifier ffe1 (press, release) before any
  // typed key.
  EXPECT_EQ(f.Portal->Keys, (Keys{"ffe1+", "ffe1-"}));
  EXPECT_NE(f.Said.back().find("Permission given"), std::string::npos);

  f.Portal->Keys.clear();
  f.Output->SetLayout(KeymapText("de"), 0);
  f.Output->ShiftPress(); // the case is in the keysym
  f.Type(u"Aä€😀ß");
  f.Output->ShiftRelease();
  f.Output->BackspacePress();
  f.Output->BackspaceRelease();
  f.Output->EnterPress();
  f.Output->EnterRelease();
  // Shift sends no key because the keysym already carries the case: A goes out as 41. The emoji
  // between € and ß gives no keys at all. Backspace and Enter go out as ff08 and ff0d.
  EXPECT_EQ(f.Portal->Keys, (Keys{"41+", "41-", "e4+", "e4-", "20ac+", "20ac-", "df+", "df-",
                                  "ff08+", "ff08-", "ff0d+", "ff0d-"}));
  // The emoji is not on the layout: said once, however often it is typed.
  f.Type(u"😀😀");
  EXPECT_EQ(std::count_if(f.Said.begin(), f.Said.end(),
                          [](const std::string& s) {
                            return s == "error: The keyboard layout has no key for \"😀\", so it "
                                        "was not typed";
                          }),
            1);
  // Still only the two events of the x typed before consent: after it, nothing goes to the
  // fallback.
  EXPECT_EQ(f.Fallback->Events.size(), 2u); // nothing more went there
  EXPECT_TRUE(f.Portal->Requests.empty());
  // Destroying the output closes the session once.
  f.Output.reset();
  EXPECT_EQ(f.Portal->Closed, (std::vector<std::string>{"/session/1"}));
}

TEST(PortalKeyOutputTest, AKeptSessionsTokenGoesBackToThePortal) {
  auto portal = std::make_shared<TFakePortal::TShared>();
  // A null fallback and a null message sink are both accepted.
  TPortalKeyOutput output(std::make_unique<TFakePortal>(portal), nullptr, nullptr);
  std::vector<std::string> tokens;
  output.OnRestoreToken = [&](const std::string& token) { tokens.push_back(token); };
  output.Begin("old-token");
  portal->Answer("CreateSession", {0, "/session/1", 0, "", ""});
  portal->Answer("SelectDevices", {0, "", 0, "", ""});
  // The token given to Begin reaches SelectDevices; the token in Start's reply is reported through
  // OnRestoreToken.
  portal->Answer("Start", {0, "", 1, "new-token", ""});
  EXPECT_EQ(portal->RestoreTokens, (std::vector<std::string>{"old-token"}));
  EXPECT_EQ(tokens, (std::vector<std::string>{"new-token"}));
  // Without a fallback, keys before consent are simply lost; after it they go.
  output.EnterPress();
  EXPECT_EQ(portal->Keys, (Keys{"ffe1+", "ffe1-", "ff0d+", "ff0d-"}));
}

TEST(PortalKeyOutputTest, WithoutALayoutCharactersGoAsUnicodeKeysyms) {
  TPortalFixture f;
  f.Consent();
  f.Portal->Keys.clear();
  f.Type(u"ä");
  // Invalid keymap text does not throw here; the output keeps sending Unicode keysyms, so €
  // follows as 20ac.
  f.Output->SetLayout("not a keymap", 0); // ignored
  f.Type(u"€");
  EXPECT_EQ(f.Portal->Keys, (Keys{"e4+", "e4-", "20ac+", "20ac-"}));
}

TEST(PortalKeyOutputTest, RefusalAndFailuresKeepTheFallback) {
  struct TCase {
    const char* Name;
    std::function<void(TPortalFixture&)> Answer;
    TPortalKeyOutput::TState State;
    const char* Said;
  };
  const TCase cases[] = {
      {"refused", [](TPortalFixture& f) { f.Consent(1); }, TPortalKeyOutput::TState::Refused,
       "Permission to type was refused"},
      {"no portal",
       [](TPortalFixture& f) {
         // A CreateSession error code together with error text ends the session attempt at once,
         // before SelectDevices is ever asked.
         f.Portal->Answer("CreateSession", {2, "", 0, "", "No such interface"});
       },
       TPortalKeyOutput::TState::Failed, "(CreateSession: No such interface), so only X programs"},
      {"no keyboard granted", [](TPortalFixture& f) { f.Consent(0, 2); },
       TPortalKeyOutput::TState::Failed, "no keyboard was granted"},
      {"ended", [](TPortalFixture& f) { f.Consent(2); }, TPortalKeyOutput::TState::Failed,
       "the portal ended the request"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPortalFixture f;
    c.Answer(f);
    EXPECT_EQ(f.Output->State(), c.State);
    EXPECT_EQ(f.States, (std::vector{c.State}));
    ASSERT_FALSE(f.Said.empty());
    EXPECT_NE(f.Said.back().find(c.Said), std::string::npos) << f.Said.back();
    // rfind with position 0 can only match at the start, so this checks the "error: " prefix.
    EXPECT_EQ(f.Said.back().rfind("error: ", 0), 0u);
    f.Type(u"q");
    f.Output->EnterPress();
    f.Output->EnterRelease();
    // In every failure case, the portal gets no keys, not even the modifier tap, and all the
    // typing goes to the fallback.
    EXPECT_TRUE(f.Portal->Keys.empty());
    EXPECT_EQ(f.Fallback->Events, (std::vector<TKeyEvent>{{TKeyEventKind::CharPress, u'q'},
                                                          {TKeyEventKind::CharRelease, u'q'},
                                                          {TKeyEventKind::EnterPress},
                                                          {TKeyEventKind::EnterRelease}}));
  }
}

TEST(PortalKeyOutputTest, AnAnswerAfterTheOutputIsGoneDoesNothing) {
  TPortalFixture f;
  f.Portal->Answer("CreateSession", {0, "/session/1", 0, "", ""});
  f.Output.reset(); // the session is closed
  EXPECT_EQ(f.Portal->Closed, (std::vector<std::string>{"/session/1"}));
  // After the output is gone, answering its pending request neither crashes nor queues a next
  // request.
  f.Portal->Answer("SelectDevices", {0, "", 0, "", ""});
  EXPECT_TRUE(f.Portal->Requests.empty());
}

TEST(PortalKeyOutputTest, APressBeforeConsentIsReleasedWhereItWent) {
  TPortalFixture f;
  f.Output->CharPress(u'a');
  f.Consent();
  // A press that went to the fallback before consent has its release sent there too, keeping the
  // pair together. The portal sees only the modifier tap.
  f.Output->CharRelease(u'a');
  EXPECT_EQ(f.Fallback->Events, (std::vector<TKeyEvent>{{TKeyEventKind::CharPress, u'a'},
                                                        {TKeyEventKind::CharRelease, u'a'}}));
  EXPECT_EQ(f.Portal->Keys, (Keys{"ffe1+", "ffe1-"}));
}

} // namespace
