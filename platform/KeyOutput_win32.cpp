#include "platform/SystemKeyOutput.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

namespace glidra {

namespace {

// Every event is one keyboard INPUT record sent on its own; time stamp and extra information
// are 0 and the result of SendInput is not examined: refused events are lost.
void SendKey(WORD virtualKey, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  input.ki.time = 0;
  input.ki.dwExtraInfo = 0;
  SendInput(1, &input, sizeof(INPUT));
}

WORD ShiftScanCode() {
  return static_cast<WORD>(MapVirtualKeyA(VK_SHIFT, MAPVK_VK_TO_VSC));
}

// The Shift key goes by its scan code without KEYEVENTF_SCANCODE, and characters as Unicode
// events, so the receiver's own Shift state never chooses the character.
class TWin32KeyOutput final : public TKeyOutput {
public:
  void ShiftPress() override { SendKey(0, ShiftScanCode(), 0); }
  void ShiftRelease() override { SendKey(0, ShiftScanCode(), KEYEVENTF_KEYUP); }
  void CharPress(char16_t unit) override { SendKey(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE); }
  void CharRelease(char16_t unit) override {
    SendKey(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
  }
  void BackspacePress() override { SendKey(VK_BACK, 0, 0); }
  void BackspaceRelease() override { SendKey(VK_BACK, 0, KEYEVENTF_KEYUP); }
  void EnterPress() override { SendKey(VK_RETURN, 0, 0); }
  void EnterRelease() override { SendKey(VK_RETURN, 0, KEYEVENTF_KEYUP); }
};

} // namespace

std::unique_ptr<TKeyOutput> CreateSystemKeyOutput() {
  return std::make_unique<TWin32KeyOutput>();
}

} // namespace glidra
