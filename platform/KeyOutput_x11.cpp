#include "platform/SystemKeyOutput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace glidra {

namespace {

// Xlib's default handler ends the process on any protocol error; a refused key event or
// binding must only lose that event.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

struct TDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

struct TSpareKey {
  KeyCode Code = 0;
  uint64_t LastUse = 0; // 0: never bound by us
};

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

KeySym KeysymFor(uint32_t cp) {
  switch (cp) {
  case 0x08:
    return XK_BackSpace;
  case 0x09:
    return XK_Tab;
  case 0x0D:
    return XK_Return;
  case 0x1B:
    return XK_Escape;
  case 0x7F:
    return XK_Delete;
  default:
    break;
  }
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  return 0x01000000 + cp;
}

// Types through XTest. Receivers look a keycode's symbol up when they process the event, long
// after it was sent, so a character gets a keycode of its own that keeps its binding: an
// existing key that already carries it, or one of the unused keycodes, bound on first use and
// reused least recently used first. Every binding made is undone by the destructor.
class TX11KeyOutput final : public TKeyOutput {
public:
  TX11KeyOutput() {
    Dpy.reset(XOpenDisplay(nullptr));
    if (!Dpy) throw std::runtime_error("Cannot open the X display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(Dpy.get(), &event, &error, &major, &minor))
      throw std::runtime_error("The X server lacks the XTEST extension");
    XDisplayKeycodes(Dpy.get(), &MinKeycode, &MaxKeycode);
    ReadKeymap();
    FindSpareKeys();
    ShiftCode = XKeysymToKeycode(Dpy.get(), XK_Shift_L);
    PreviousErrorHandler = XSetErrorHandler(IgnoreXError);
  }

  ~TX11KeyOutput() override {
    if (PressedChar != 0) XTestFakeKeyEvent(Dpy.get(), PressedChar, False, CurrentTime);
    if (PressedOther != 0) XTestFakeKeyEvent(Dpy.get(), PressedOther, False, CurrentTime);
    if (ShiftHeld) XTestFakeKeyEvent(Dpy.get(), ShiftCode, False, CurrentTime);
    if (RelockCaps) XkbLockModifiers(Dpy.get(), XkbUseCoreKbd, LockMask, LockMask);
    const std::vector<KeySym> empty(static_cast<size_t>(PerKeycode), NoSymbol);
    for (const TSpareKey& spare : Spares)
      if (spare.LastUse != 0)
        XChangeKeyboardMapping(Dpy.get(), spare.Code, PerKeycode, const_cast<KeySym*>(empty.data()),
                               1);
    Sync();
    XSetErrorHandler(PreviousErrorHandler);
  }

  void ShiftPress() override {
    if (ShiftCode == 0 || ShiftHeld) return;
    XTestFakeKeyEvent(Dpy.get(), ShiftCode, True, CurrentTime);
    ShiftHeld = true;
    Sync();
  }

  void ShiftRelease() override {
    if (!ShiftHeld) return;
    XTestFakeKeyEvent(Dpy.get(), ShiftCode, False, CurrentTime);
    ShiftHeld = false;
    Sync();
  }

  void CharPress(char16_t unit) override {
    uint32_t cp = unit;
    if (IsHighSurrogate(unit)) {
      // Sent alone, each half of a pair reaches the receiver as a broken character; the pair
      // goes out as one character with its low half.
      PendingHigh = unit;
      return;
    }
    if (IsLowSurrogate(unit)) {
      if (PendingHigh == 0) return;
      cp = 0x10000 + ((static_cast<uint32_t>(PendingHigh) - 0xD800) << 10) + (unit - 0xDC00u);
    }
    PendingHigh = 0;
    ReleaseChar();
    const TModifiers mods = QueryModifiers();
    const KeyCode code = KeycodeFor(KeysymFor(cp), mods.Shift ? 1 : 0);
    if (code == 0) return;
    if (mods.CapsLocked) {
      // A locked Caps Lock would upper-case the receiver's lookup of every letter.
      XkbLockModifiers(Dpy.get(), XkbUseCoreKbd, LockMask, 0);
      RelockCaps = true;
    }
    XTestFakeKeyEvent(Dpy.get(), code, True, CurrentTime);
    PressedChar = code;
    Sync();
  }

  // A press and its release may name different units (the press the case-mapped one); X11 has
  // no way to release a key under another symbol without rebinding it before the receiver has
  // read the press, so the key pressed is the key released.
  void CharRelease(char16_t unit) override {
    if (IsHighSurrogate(unit)) return;
    ReleaseChar();
  }

  void BackspacePress() override { PressOther(XK_BackSpace); }
  void BackspaceRelease() override { ReleaseOther(); }
  void EnterPress() override { PressOther(XK_Return); }
  void EnterRelease() override { ReleaseOther(); }

private:
  struct TModifiers {
    bool Shift = false;
    bool CapsLocked = false;
  };

  TModifiers QueryModifiers() {
    XkbStateRec state{};
    if (XkbGetState(Dpy.get(), XkbUseCoreKbd, &state) != Success) return {ShiftHeld, false};
    return {(state.mods & ShiftMask) != 0, (state.locked_mods & LockMask) != 0};
  }

  void ReleaseChar() {
    if (PressedChar == 0) return;
    XTestFakeKeyEvent(Dpy.get(), PressedChar, False, CurrentTime);
    PressedChar = 0;
    if (RelockCaps) {
      // The press already carries the unlocked state, so relocking now changes nothing for it.
      XkbLockModifiers(Dpy.get(), XkbUseCoreKbd, LockMask, LockMask);
      RelockCaps = false;
    }
    Sync();
  }

  void PressOther(KeySym keysym) {
    ReleaseOther();
    KeyCode code = XKeysymToKeycode(Dpy.get(), keysym);
    if (code == 0) code = KeycodeFor(keysym, QueryModifiers().Shift ? 1 : 0);
    if (code == 0) return;
    XTestFakeKeyEvent(Dpy.get(), code, True, CurrentTime);
    PressedOther = code;
    Sync();
  }

  void ReleaseOther() {
    if (PressedOther == 0) return;
    XTestFakeKeyEvent(Dpy.get(), PressedOther, False, CurrentTime);
    PressedOther = 0;
    Sync();
  }

  void ReadKeymap() {
    const int count = MaxKeycode - MinKeycode + 1;
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(Dpy.get(), static_cast<KeyCode>(MinKeycode), count, &per);
    if (syms == nullptr || per <= 0) {
      if (syms != nullptr) XFree(syms);
      throw std::runtime_error("Cannot read the keyboard mapping of the X display");
    }
    PerKeycode = per;
    Keymap.assign(syms, syms + static_cast<size_t>(count) * static_cast<size_t>(per));
    XFree(syms);
    KeymapStale = false;
  }

  KeySym KeymapAt(int code, int column) const {
    return Keymap[static_cast<size_t>(code - MinKeycode) * static_cast<size_t>(PerKeycode) +
                  static_cast<size_t>(column)];
  }

  // The symbol a key gives in a Shift column as a core-protocol client reads it: an empty
  // second column repeats the first, upper-cased.
  KeySym EffectiveKeysym(int code, int column) const {
    const KeySym first = KeymapAt(code, 0);
    if (column == 0 || PerKeycode < 2) return first;
    const KeySym second = KeymapAt(code, 1);
    if (second != NoSymbol) return second;
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(first, &lower, &upper);
    return upper;
  }

  void FindSpareKeys() {
    std::vector<bool> isModifier(256, false);
    if (XModifierKeymap* mods = XGetModifierMapping(Dpy.get())) {
      for (int i = 0; i < 8 * mods->max_keypermod; ++i) isModifier[mods->modifiermap[i]] = true;
      XFreeModifiermap(mods);
    }
    for (int code = MinKeycode; code <= MaxKeycode; ++code) {
      if (isModifier[static_cast<size_t>(code)]) continue;
      bool empty = true;
      for (int column = 0; column < PerKeycode && empty; ++column)
        empty = KeymapAt(code, column) == NoSymbol;
      if (empty) Spares.push_back({static_cast<KeyCode>(code), 0});
    }
  }

  // A keycode that gives keysym in the given Shift column, binding a spare keycode if need be;
  // 0 when there is none to bind.
  KeyCode KeycodeFor(KeySym keysym, int column) {
    if (KeymapStale) ReadKeymap();
    ++UseCounter;
    for (int code = MinKeycode; code <= MaxKeycode; ++code) {
      if (EffectiveKeysym(code, column) != keysym) continue;
      for (TSpareKey& spare : Spares)
        if (spare.Code == code) spare.LastUse = UseCounter;
      return static_cast<KeyCode>(code);
    }
    if (Spares.empty()) return 0;
    TSpareKey* chosen = &Spares.front();
    for (TSpareKey& spare : Spares)
      if (spare.LastUse < chosen->LastUse) chosen = &spare;
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(Dpy.get(), chosen->Code, 2, syms, 1);
    chosen->LastUse = UseCounter;
    const size_t row =
        static_cast<size_t>(chosen->Code - MinKeycode) * static_cast<size_t>(PerKeycode);
    for (int column = 0; column < PerKeycode; ++column)
      Keymap[row + static_cast<size_t>(column)] = column < 2 ? keysym : NoSymbol;
    Sync();
    return chosen->Code;
  }

  // Waits until the server has handled everything sent, and keeps Xlib's keyboard mapping (and
  // ours) current after every change of the mapping.
  void Sync() {
    XSync(Dpy.get(), False);
    while (XPending(Dpy.get()) > 0) {
      XEvent event;
      XNextEvent(Dpy.get(), &event);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard) KeymapStale = true;
      }
    }
  }

  std::unique_ptr<Display, TDisplayCloser> Dpy;
  XErrorHandler PreviousErrorHandler = nullptr;
  int MinKeycode = 0;
  int MaxKeycode = 0;
  int PerKeycode = 0;
  std::vector<KeySym> Keymap;
  bool KeymapStale = false;
  std::vector<TSpareKey> Spares;
  uint64_t UseCounter = 0;
  KeyCode ShiftCode = 0;
  bool ShiftHeld = false;
  KeyCode PressedChar = 0;
  KeyCode PressedOther = 0;
  char16_t PendingHigh = 0;
  bool RelockCaps = false;
};

} // namespace

std::unique_ptr<TKeyOutput> CreateSystemKeyOutput() {
  return std::make_unique<TX11KeyOutput>();
}

} // namespace glidra
