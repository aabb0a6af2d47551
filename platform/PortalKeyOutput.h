// Key output through the RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop), for GNOME
// on Wayland, where the keyboard's X11 window cannot reach native Wayland programs by XTest. One
// portal session is held for the output's life: asked for at start (the user consents in the
// portal's dialog, on GNOME 43 at every start, since its portal cannot keep a session), then keys
// go as keysyms of the active layout. Until the session runs, and when it is refused or there is
// no portal, keys go to a fallback output (XTest), which reaches X programs only. No D-Bus here:
// the calls go through TRemoteDesktopPortal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/KeyOutput.h"
#include "platform/LayoutKeysyms.h"

namespace glidra {

// The portal's answer to one request: Code 0 success, 1 cancelled by the user, 2 ended otherwise
// (the portal's own codes); Error: a call that failed (no portal, no such interface), with the
// bus's message.
struct TPortalReply {
  uint32_t Code = 2;
  std::string Session;      // CreateSession: the session's object path
  uint32_t Devices = 0;     // Start: the devices granted (1 keyboard)
  std::string RestoreToken; // Start: where the portal can keep the session, its token
  std::string Error;
};

// The RemoteDesktop portal's calls. Each request answers once, later, from the event loop.
class TRemoteDesktopPortal {
public:
  virtual ~TRemoteDesktopPortal() = default;
  virtual void CreateSession(std::function<void(const TPortalReply&)> done) = 0;
  // Asks for the keyboard only, kept until revoked where the portal can keep it (restoreToken:
  // the token of the session kept before, may be empty; portals that cannot keep a session
  // ignore both).
  virtual void SelectDevices(const std::string& session, const std::string& restoreToken,
                             std::function<void(const TPortalReply&)> done) = 0;
  // Shows the consent dialog.
  virtual void Start(const std::string& session, std::function<void(const TPortalReply&)> done) = 0;
  virtual void NotifyKeyboardKeysym(const std::string& session, uint32_t keysym, bool pressed) = 0;
  virtual void Close(const std::string& session) = 0;
};

class TPortalKeyOutput : public TKeyOutput {
public:
  enum class TState { Asking, Running, Refused, Failed };

  // portal and fallback are owned (fallback may be null: keys are then lost until the session
  // runs). say(message, error) puts a message on the keyboard's message line (and, for errors,
  // standard error). Nothing is asked before Begin.
  TPortalKeyOutput(std::unique_ptr<TRemoteDesktopPortal> portal,
                   std::unique_ptr<TKeyOutput> fallback,
                   std::function<void(const std::string&, bool)> say);
  ~TPortalKeyOutput() override;

  // Creates the session and asks for consent, with the token of a session kept before.
  void Begin(const std::string& restoreToken = {});
  // A portal that keeps sessions gave a token for the next start.
  std::function<void(const std::string&)> OnRestoreToken;
  TState State() const { return Current; }
  // Called when the state changes (the window stays off the top while Asking).
  std::function<void(TState)> OnState;

  // The active layout of the compositor's keyboard (its keymap in XKB text form and the group);
  // until one is known, characters go as their Unicode keysyms. A keymap that does not compile
  // leaves the last one in use.
  void SetLayout(const std::string& keymapText, uint32_t group);

  void ShiftPress() override;
  void ShiftRelease() override;
  void CharPress(char16_t unit) override;
  void CharRelease(char16_t unit) override;
  void BackspacePress() override;
  void BackspaceRelease() override;
  void EnterPress() override;
  void EnterRelease() override;

  static constexpr uint32_t KeysymShift = 0xffe1;
  static constexpr uint32_t KeysymBackSpace = 0xff08;
  static constexpr uint32_t KeysymReturn = 0xff0d;

private:
  void Enter(TState state);
  void Key(uint32_t keysym, bool pressed);
  void Tap(uint32_t keysym);

  std::unique_ptr<TRemoteDesktopPortal> Portal;
  std::unique_ptr<TKeyOutput> Fallback;
  std::function<void(const std::string&, bool)> Say;
  TState Current = TState::Asking;
  std::string Session;
  std::optional<TLayoutKeysyms> Layout;
  std::set<char32_t> Reported; // characters said to be missing from the layout
  char16_t PendingHigh = 0;
  // Where a press went to the fallback, its release goes there too.
  bool FallbackHasChar = false;
  bool FallbackHasOther = false;
  bool FallbackHasShift = false;
  // Expires with the output, so that a reply that comes later does nothing.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

} // namespace glidra
