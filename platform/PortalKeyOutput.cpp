/*
 * Sends keys through a remote desktop portal session and routes them to a fallback output until
 * that session runs. Begin chains CreateSession, SelectDevices and Start, and each reply starts
 * the next request. A failed step moves the state to Refused or Failed and reports it through Say.
 * Running sends only keysyms, each pressed and released at once. Characters are looked up in the
 * compositor's layout when SetLayout has given one, and otherwise get their Unicode keysym. The
 * FallbackHas flags send a release to the fallback only when its press went there.
 */
#include "platform/PortalKeyOutput.h"

#include <stdexcept>
#include <utility>

#include "text/UTF8.h"

namespace glidra {

namespace {

// Appended to every message about the fallback, so each message tells the user what still works.
constexpr const char* FallbackNote = "only X programs receive text";

} // namespace

TPortalKeyOutput::TPortalKeyOutput(std::unique_ptr<TRemoteDesktopPortal> portal,
                                   std::unique_ptr<TKeyOutput> fallback,
                                   std::function<void(const std::string&, bool)> say)
    : Portal(std::move(portal)), Fallback(std::move(fallback)), Say(std::move(say)) {
  if (!Portal) throw std::invalid_argument("The portal key output needs a portal");
  // An empty Say is replaced by a no-op, so later code calls it without checking.
  if (!Say) Say = [](const std::string&, bool) {};
}

TPortalKeyOutput::~TPortalKeyOutput() {
  // The session is closed only if CreateSession gave one.
  if (!Session.empty()) Portal->Close(Session);
}

void TPortalKeyOutput::Begin(const std::string& restoreToken) {
  Say(std::string("Asking for permission to type into every program: answer the Remote desktop "
                  "dialog (until then ") +
          FallbackNote + ")",
      false);
  // Each callback holds a weak copy of Alive. Once this object is destroyed the copy expires, so
  // the callback returns before touching this.
  std::weak_ptr<int> alive = Alive;
  auto failed = [this](const TPortalReply& reply, const char* step) {
    // Code 1 is the user cancelling the dialog. Any other code, or a call error, counts as a
    // failure.
    if (reply.Code == 1) {
      Enter(TState::Refused);
      Say(std::string("Permission to type was refused in the Remote desktop dialog, so ") +
              FallbackNote + "; start Glidra again to be asked again",
          true);
      return;
    }
    Enter(TState::Failed);
    Say(std::string("Cannot type through the remote desktop portal (") + step + ": " +
            (reply.Error.empty() ? "the portal ended the request" : reply.Error) + "), so " +
            FallbackNote +
            "; xdg-desktop-portal and its GNOME backend (xdg-desktop-portal-gnome) are needed",
        true);
  };
  Portal->CreateSession([this, alive, failed, restoreToken](const TPortalReply& created) {
    if (alive.expired()) return;
    // A success without a session path is treated as a failure.
    if (created.Code != 0 || created.Session.empty()) return failed(created, "CreateSession");
    Session = created.Session;
    Portal->SelectDevices(
        Session, restoreToken, [this, alive, failed](const TPortalReply& selected) {
          if (alive.expired()) return;
          if (selected.Code != 0) return failed(selected, "SelectDevices");
          Portal->Start(Session, [this, alive, failed](const TPortalReply& started) {
            if (alive.expired()) return;
            if (started.Code != 0) return failed(started, "Start");
            // Bit 1 of Devices is the keyboard. A grant without it is rewritten as code 2, so
            // failed takes the Failed branch rather than Refused.
            if ((started.Devices & 1) == 0) {
              TPortalReply none = started;
              none.Code = 2;
              none.Error = "no keyboard was granted";
              return failed(none, "Start");
            }
            // The seat has no keyboard until the first key, which it swallows: a modifier that
            // types nothing goes first.
            Enter(TState::Running);
            // The state becomes Running before the Shift tap, so that from then on keys go to the
            // portal and not the fallback.
            Tap(KeysymShift);
            if (!started.RestoreToken.empty() && OnRestoreToken)
              OnRestoreToken(started.RestoreToken);
            Say("Permission given: typing into every program", false);
          });
        });
  });
}

void TPortalKeyOutput::Enter(TState state) {
  // Records the state first, so OnState sees the new value through State().
  Current = state;
  if (OnState) OnState(state);
}

void TPortalKeyOutput::SetLayout(const std::string& keymapText, uint32_t group) {
  try {
    Layout.emplace(keymapText, group);
  } catch (const std::runtime_error&) {
  }
}

void TPortalKeyOutput::Key(uint32_t keysym, bool pressed) {
  Portal->NotifyKeyboardKeysym(Session, keysym, pressed);
}

// The case of a character is in its keysym (the compositor adds Shift where its layout needs
// it), so Shift itself is sent only to the fallback.
void TPortalKeyOutput::ShiftPress() {
  // Only the fallback gets Shift, and only while not Running. FallbackHasShift lets the release
  // follow the press even if the state changes between them.
  if (Current == TState::Running || !Fallback) return;
  Fallback->ShiftPress();
  FallbackHasShift = true;
}
void TPortalKeyOutput::ShiftRelease() {
  if (!FallbackHasShift) return;
  FallbackHasShift = false;
  Fallback->ShiftRelease();
}

void TPortalKeyOutput::CharPress(char16_t unit) {
  // FallbackHasChar is set only when a fallback exists, so CharRelease forwards only a release
  // whose press the fallback got.
  if (Current != TState::Running) {
    if (Fallback) Fallback->CharPress(unit);
    FallbackHasChar = Fallback != nullptr;
    return;
  }
  char32_t cp = unit;
  // A high surrogate is held until its low unit arrives, and nothing is typed yet.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    PendingHigh = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // A low surrogate with no pending high one is dropped.
    if (PendingHigh == 0) return;
    // For example, D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((static_cast<char32_t>(PendingHigh) - 0xD800) << 10) + (unit - 0xDC00u);
  }
  // Any non-low unit clears a pending high surrogate, so a high surrogate followed by a BMP
  // character loses the high one.
  PendingHigh = 0;
  const uint32_t keysym = Layout ? Layout->KeysymFor(cp) : UnicodeKeysym(cp);
  if (keysym == 0) {
    // The compositor would drop it without a word.
    if (Reported.insert(cp).second)
      Say("The keyboard layout has no key for \"" + CodePointToUTF8(static_cast<uint32_t>(cp)) +
              "\", so it was not typed",
          true);
    return;
  }
  Tap(keysym);
}

void TPortalKeyOutput::CharRelease(char16_t unit) {
  // While Running, the press was a complete tap, so the flag is false and the release does
  // nothing.
  if (std::exchange(FallbackHasChar, false) && Fallback) Fallback->CharRelease(unit);
}

// Press and release go together: every request passes through the portal's process, and a
// release held up there long enough would make the receivers repeat the key.
void TPortalKeyOutput::Tap(uint32_t keysym) {
  Key(keysym, true);
  Key(keysym, false);
}

void TPortalKeyOutput::BackspacePress() {
  // Tap sends press and release together, so the later release has nothing left to do in Running.
  if (Current == TState::Running) return Tap(KeysymBackSpace);
  if (Fallback) Fallback->BackspacePress();
  FallbackHasOther = true;
}
void TPortalKeyOutput::BackspaceRelease() {
  if (std::exchange(FallbackHasOther, false)) Fallback->BackspaceRelease();
}
void TPortalKeyOutput::EnterPress() {
  if (Current == TState::Running) return Tap(KeysymReturn);
  if (Fallback) Fallback->EnterPress();
  FallbackHasOther = true;
}
void TPortalKeyOutput::EnterRelease() {
  if (std::exchange(FallbackHasOther, false)) Fallback->EnterRelease();
}

} // namespace glidra
