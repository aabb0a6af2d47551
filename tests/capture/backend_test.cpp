// The choice between the X11 window and the Wayland keyboard at start, and the option and
// environment value that force one.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Backend.h"

using namespace glidra;

namespace {

// Offers with four values leave the remaining members at their defaults. Each "without X" offer
// differs from its partner only in the fourth value, and the cases below expect "no X display"
// errors for exactly those.
constexpr TSessionOffer Sway{true, true, true, true}; // wlroots compositor with Xwayland
constexpr TSessionOffer SwayNoXwayland{true, true, true, false};
constexpr TSessionOffer Gnome{true, false, false, true, false, true}; // mutter, Xwayland
constexpr TSessionOffer GnomeNoXwayland{true, false, false, false, false, true};
// KWin, started with glidra as its input method (and Xwayland).
constexpr TSessionOffer KdeInputMethod{true, true, false, true, true, false};
// Another compositor without either protocol.
constexpr TSessionOffer Other{true, false, false, true, false, false};
constexpr TSessionOffer Kde{true, true, false, true}; // layer shell only, Xwayland
constexpr TSessionOffer KdeNoXwayland{true, true, false, false};
constexpr TSessionOffer X11Session{false, false, false, true};
constexpr TSessionOffer Nothing{false, false, false, false};

// One ChooseBackend call and its expected outcome. A nullopt Forced means nothing is forced.
struct TChoiceCase {
  const char* Name;
  TSessionOffer Offer;
  std::optional<TBackend> Forced;
  std::optional<TBackend> Expected; // nullopt: an error
  const char* MessagePart;          // in the notice, or in the error; "" for no notice
};

const TChoiceCase ChoiceCases[] = {
    {"wlroots", Sway, std::nullopt, TBackend::Wayland, ""},
    {"wlroots without X", SwayNoXwayland, std::nullopt, TBackend::Wayland, ""},
    {"GNOME", Gnome, std::nullopt, TBackend::Portal, ""},
    {"KDE input method", KdeInputMethod, std::nullopt, TBackend::InputMethod, ""},
    {"other compositor", Other, std::nullopt, TBackend::X11, "only X programs will receive text"},
    {"forced X11 on GNOME", Gnome, TBackend::X11, TBackend::X11, ""},
    {"forced X11 for the input method", KdeInputMethod, TBackend::X11, TBackend::X11, ""},
    {"forced input method", KdeInputMethod, TBackend::InputMethod, TBackend::InputMethod, ""},
    {"forced input method, not started as one", Kde, TBackend::InputMethod, std::nullopt,
     "System Settings > Virtual Keyboard"},
    {"forced portal", Kde, TBackend::Portal, TBackend::Portal, ""},
    {"forced portal without X", GnomeNoXwayland, TBackend::Portal, std::nullopt,
     "no X display for the keyboard window"},
    {"GNOME without X", GnomeNoXwayland, std::nullopt, std::nullopt, "no X display"},
    {"KDE", Kde, std::nullopt, TBackend::X11, "virtual keyboard (zwp_virtual_keyboard"},
    {"X11 session", X11Session, std::nullopt, TBackend::X11, ""},
    {"forced X11 on wlroots", Sway, TBackend::X11, TBackend::X11, ""},
    {"forced Wayland", Sway, TBackend::Wayland, TBackend::Wayland, ""},
    {"KDE without X", KdeNoXwayland, std::nullopt, std::nullopt, "no X display to fall back on"},
    {"no display", Nothing, std::nullopt, std::nullopt, "No display"},
    {"forced Wayland on GNOME", Gnome, TBackend::Wayland, std::nullopt,
     "layer shell (zwlr_layer_shell_v1) and a virtual keyboard"},
    {"forced Wayland in X11", X11Session, TBackend::Wayland, std::nullopt,
     "no Wayland compositor answered"},
    {"forced X11 without X", SwayNoXwayland, TBackend::X11, std::nullopt, "no X display"},
};

TEST(BackendTest, ChoiceForEachSession) {
  for (const TChoiceCase& c : ChoiceCases) {
    SCOPED_TRACE(c.Name);
    // When an error is expected, a return adds a failure and the loop goes on. A thrown type other
    // than std::runtime_error escapes the loop and fails the whole test.
    if (!c.Expected) {
      try {
        ChooseBackend(c.Offer, c.Forced);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
      }
      continue;
    }
    const TBackendChoice choice = ChooseBackend(c.Offer, c.Forced);
    EXPECT_EQ(choice.Backend, *c.Expected);
    // An empty MessagePart requires an empty notice rather than merely allowing one.
    if (c.MessagePart[0] == '\0')
      EXPECT_EQ(choice.Notice, "");
    else
      EXPECT_NE(choice.Notice.find(c.MessagePart), std::string::npos) << choice.Notice;
  }
}

struct TRequestResult {
  std::optional<TBackend> Backend;
  std::vector<std::string> ArgsLeft;
};

// Builds a writable, null-terminated argv like main's, pointing into args, which lives until the
// call returns. RequestedBackend must lower argc when it removes the option, because only the
// first argc entries are copied into ArgsLeft.
TRequestResult Request(std::vector<std::string> args, const char* env) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  TRequestResult result;
  result.Backend = RequestedBackend(argc, argv.data(), env);
  // After an option is removed, argv must still end in a null pointer at the new argc.
  EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
  for (int i = 0; i < argc; ++i) result.ArgsLeft.push_back(argv[static_cast<size_t>(i)]);
  return result;
}

TEST(BackendTest, OptionWinsOverEnvironmentAndIsRemoved) {
  // An unrecognised option such as "-style" stays in place. The option overrides the environment's
  // "wayland".
  const TRequestResult option = Request({"glidra", "-style", "--backend=x11", "x"}, "wayland");
  EXPECT_EQ(option.Backend, TBackend::X11);
  EXPECT_EQ(option.ArgsLeft, (std::vector<std::string>{"glidra", "-style", "x"}));
  EXPECT_EQ(Request({"glidra"}, "wayland").Backend, TBackend::Wayland);
  // "auto" given as an option requests no backend even when the environment names one.
  EXPECT_EQ(Request({"glidra", "--backend=auto"}, "x11").Backend, std::nullopt);
  EXPECT_EQ(Request({"glidra", "--backend=input-method"}, nullptr).Backend, TBackend::InputMethod);
  EXPECT_EQ(Request({"glidra"}, "portal").Backend, TBackend::Portal);
  // An empty environment value counts the same as an unset one.
  EXPECT_EQ(Request({"glidra"}, "").Backend, std::nullopt);
  EXPECT_EQ(Request({"glidra"}, nullptr).Backend, std::nullopt);
}

TEST(BackendTest, UnknownValuesAreErrors) {
  // An unknown option value throws just as an unknown environment value does.
  EXPECT_THROW(Request({"glidra", "--backend=xcb"}, nullptr), std::runtime_error);
  try {
    // Values are matched case-sensitively, so "Wayland" is rejected and quoted back in the
    // message.
    Request({"glidra"}, "Wayland");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "GLIDRA_BACKEND must be x11, wayland, input-method, portal or auto, "
                           "not \"Wayland\"");
  }
}

} // namespace
