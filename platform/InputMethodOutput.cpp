#include "platform/InputMethodOutput.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "text/UTF8.h"

namespace glidra {

namespace {

constexpr uint32_t KeysymBackSpace = 0xff08;
constexpr uint32_t KeysymReturn = 0xff0d;

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The offset moved back to the start of the character it falls in.
uint32_t CharacterStart(const std::string& text, uint32_t at) {
  at = std::min<uint32_t>(at, static_cast<uint32_t>(text.size()));
  for (int i = 0; i < 3 && at > 0 && at < text.size() && IsContinuation(text[at]); ++i) --at;
  return at;
}

} // namespace

TInputMethodOutput::TInputMethodOutput(TInputMethodRequests& requests,
                                       std::function<void(int, std::function<void()>)> later)
    : Requests(requests), Later(std::move(later)) {}

void TInputMethodOutput::Activate() {
  IsActive = true;
  Known = false;
  Surrounding.clear();
  CursorAt = AnchorAt = 0;
  Held.clear();
  Holding = false;
}

void TInputMethodOutput::Deactivate() {
  IsActive = false;
  Known = false;
  Held.clear();
  Holding = false;
  PendingHigh = 0;
}

void TInputMethodOutput::SurroundingText(const std::string& text, uint32_t cursor,
                                         uint32_t anchor) {
  Known = true;
  Surrounding = text;
  CursorAt = CharacterStart(Surrounding, cursor);
  AnchorAt = CharacterStart(Surrounding, anchor);
  Release();
}

void TInputMethodOutput::StateCommitted() {
  Release();
}

void TInputMethodOutput::CharPress(char16_t unit) {
  uint32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    PendingHigh = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (PendingHigh == 0) return;
    cp = 0x10000 + ((static_cast<uint32_t>(PendingHigh) - 0xD800) << 10) + (unit - 0xDC00u);
  }
  PendingHigh = 0;
  Queue({TOp::Commit, CodePointToUTF8(cp), 0});
}

void TInputMethodOutput::BackspacePress() {
  Queue({TOp::Backspace, {}});
}

void TInputMethodOutput::EnterPress() {
  Queue({TOp::Key, {}, KeysymReturn});
}

void TInputMethodOutput::Queue(TRequest request) {
  if (!IsActive) return;
  if (Holding) {
    Held.push_back(std::move(request));
    return;
  }
  Send(request);
}

void TInputMethodOutput::Send(const TRequest& request) {
  switch (request.Op) {
  case TOp::Commit: {
    // Kept in step with what the field will hold, so that a Backspace right after still knows
    // the character before the cursor.
    const uint32_t from = std::min(CursorAt, AnchorAt), to = std::max(CursorAt, AnchorAt);
    Surrounding.replace(from, to - from, request.Text);
    CursorAt = AnchorAt = from + static_cast<uint32_t>(request.Text.size());
    Requests.CommitString(request.Text);
    return;
  }
  case TOp::Backspace:
    if (Known && (CursorAt > 0 || AnchorAt != CursorAt)) {
      uint32_t from = std::min(CursorAt, AnchorAt), to = std::max(CursorAt, AnchorAt);
      if (from == to) {
        from = to - 1;
        while (from > 0 && IsContinuation(Surrounding[from])) --from;
      }
      Requests.DeleteSurroundingText(static_cast<int32_t>(from) - static_cast<int32_t>(CursorAt),
                                     to - from);
      Requests.CommitString({});
      Surrounding.erase(from, to - from);
      CursorAt = AnchorAt = from;
      return;
    }
    // Nothing known before the cursor (the field's start, or a field that tells nothing): the
    // field decides, joining lines for instance.
    Send({TOp::Key, {}, KeysymBackSpace});
    return;
  case TOp::Key:
    Requests.Keysym(request.Keysym, true);
    Requests.Keysym(request.Keysym, false);
    // The field's text after the key is unknown until it tells.
    Known = false;
    if (!Later) return;
    Holding = true;
    Later(KeyHoldMilliseconds, [this, alive = std::weak_ptr<int>(Alive), number = ++HoldNumber] {
      if (alive.expired()) return;
      if (Holding && number == HoldNumber) Release();
    });
    return;
  }
}

void TInputMethodOutput::Release() {
  if (!Holding) return;
  Holding = false;
  while (!Held.empty() && !Holding) {
    const TRequest request = std::move(Held.front());
    Held.pop_front();
    Send(request);
  }
}

} // namespace glidra
