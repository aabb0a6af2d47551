// Key output as a compositor's input method: typed characters are committed to the focused text
// field as text, Backspace deletes the character before the cursor through the field's
// surrounding text, and only what text cannot do goes as a key (Return, and Backspace where the
// field has told nothing before the cursor). No window system here: the requests go to a
// TInputMethodRequests, and the field's state comes in through the methods below.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/KeyOutput.h"

namespace glidra {

// What an input method can ask of the focused field (zwp_input_method_context_v1).
class TInputMethodRequests {
public:
  virtual ~TInputMethodRequests() = default;
  // Inserts text (UTF-8) at the cursor, replacing the selection, after applying a deletion asked
  // for before it.
  virtual void CommitString(const std::string& text) = 0;
  // Deletes length bytes starting index bytes from the cursor (negative: before it), applied
  // with the next CommitString.
  virtual void DeleteSurroundingText(int32_t index, uint32_t length) = 0;
  // A key by its keysym, pressed or released.
  virtual void Keysym(uint32_t keysym, bool pressed) = 0;
};

class TInputMethodOutput : public TKeyOutput {
public:
  // A key goes to the field's queue of key events, which toolkits handle after text committed
  // later; what follows a key therefore waits until the field reports its new state, or at most
  // this long.
  static constexpr int KeyHoldMilliseconds = 150;

  // requests: not owned, must outlive the output. later(ms, f) runs f once from the event loop
  // after ms milliseconds; without it nothing waits for a key.
  TInputMethodOutput(TInputMethodRequests& requests,
                     std::function<void(int, std::function<void()>)> later);

  // A field has the focus (Activate) or none has (Deactivate: keys typed meanwhile are lost).
  void Activate();
  void Deactivate();
  bool Active() const { return IsActive; }
  // The field's text around the cursor, with the cursor and the selection's other end as byte
  // offsets into it (clamped, and moved back to the start of a character).
  void SurroundingText(const std::string& text, uint32_t cursor, uint32_t anchor);
  // The field has taken over a new state (it answers every change this way).
  void StateCommitted();

  void ShiftPress() override {}
  void ShiftRelease() override {}
  void CharPress(char16_t unit) override;
  void CharRelease(char16_t) override {}
  void BackspacePress() override;
  void BackspaceRelease() override {}
  void EnterPress() override;
  void EnterRelease() override {}

  // What the output believes the field holds around the cursor (for tests).
  const std::string& Text() const { return Surrounding; }
  uint32_t Cursor() const { return CursorAt; }

private:
  enum class TOp { Commit, Backspace, Key };
  struct TRequest {
    TOp Op;
    std::string Text; // Commit
    uint32_t Keysym = 0;
  };
  void Queue(TRequest request);
  void Send(const TRequest& request);
  void Release();

  TInputMethodRequests& Requests;
  std::function<void(int, std::function<void()>)> Later;
  bool IsActive = false;
  bool Known = false; // the field has told its surrounding text
  std::string Surrounding;
  uint32_t CursorAt = 0;
  uint32_t AnchorAt = 0;
  char16_t PendingHigh = 0;
  // After a key: the requests waiting for the field, and which wait is current.
  bool Holding = false;
  uint64_t HoldNumber = 0;
  std::deque<TRequest> Held;
  // Expires with the output, so that a wait's end that comes later does nothing.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

} // namespace glidra
