#include "platform/InputMethod_wayland.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <wayland-client.h>

#include "input-method-unstable-v1-client-protocol.h"
#include "platform/InputMethodOutput.h"

namespace glidra {

namespace {

class TWaylandInputMethod final : public TKeyOutput, private TInputMethodRequests {
public:
  TWaylandInputMethod(wl_display* display, std::function<void(int, std::function<void()>)> later)
      : Display(display), Output(*this, std::move(later)) {
    Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(Registry, &RegistryListener, this);
    if (wl_display_roundtrip(Display) < 0 || InputMethod == nullptr) {
      if (InputMethod) zwp_input_method_v1_destroy(InputMethod);
      wl_registry_destroy(Registry);
      throw std::runtime_error("The Wayland compositor offers no input method (it offers one "
                               "only to the program it starts as its input method)");
    }
  }

  ~TWaylandInputMethod() override {
    if (Context) zwp_input_method_context_v1_destroy(Context);
    zwp_input_method_v1_destroy(InputMethod);
    wl_registry_destroy(Registry);
    wl_display_flush(Display);
  }

  void ShiftPress() override { Output.ShiftPress(); }
  void ShiftRelease() override { Output.ShiftRelease(); }
  void CharPress(char16_t unit) override { Output.CharPress(unit); }
  void CharRelease(char16_t unit) override { Output.CharRelease(unit); }
  void BackspacePress() override { Output.BackspacePress(); }
  void BackspaceRelease() override { Output.BackspaceRelease(); }
  void EnterPress() override { Output.EnterPress(); }
  void EnterRelease() override { Output.EnterRelease(); }

private:
  // ---- requests to the focused field -------------------------------------------------------
  void CommitString(const std::string& text) override {
    if (!Context) return;
    zwp_input_method_context_v1_commit_string(Context, Serial, text.c_str());
    wl_display_flush(Display);
  }
  void DeleteSurroundingText(int32_t index, uint32_t length) override {
    if (Context) zwp_input_method_context_v1_delete_surrounding_text(Context, index, length);
  }
  void Keysym(uint32_t keysym, bool pressed) override {
    if (!Context) return;
    using namespace std::chrono;
    const auto time = static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    zwp_input_method_context_v1_keysym(
        Context, Serial, time, keysym,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED, 0);
    wl_display_flush(Display);
  }

  // ---- events ------------------------------------------------------------------------------
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
    auto* self = static_cast<TWaylandInputMethod*>(data);
    if (std::strcmp(interface, zwp_input_method_v1_interface.name) == 0 &&
        self->InputMethod == nullptr) {
      self->InputMethod = static_cast<zwp_input_method_v1*>(
          wl_registry_bind(registry, name, &zwp_input_method_v1_interface, 1));
      zwp_input_method_v1_add_listener(self->InputMethod, &InputMethodListener, self);
    }
  }
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

  static void OnActivate(void* data, zwp_input_method_v1*, zwp_input_method_context_v1* context) {
    auto* self = static_cast<TWaylandInputMethod*>(data);
    // One field at a time: a new one replaces the old.
    if (self->Context) zwp_input_method_context_v1_destroy(self->Context);
    self->Context = context;
    self->Serial = 0;
    zwp_input_method_context_v1_add_listener(context, &ContextListener, self);
    self->Output.Activate();
  }
  static void OnDeactivate(void* data, zwp_input_method_v1*, zwp_input_method_context_v1* context) {
    auto* self = static_cast<TWaylandInputMethod*>(data);
    if (context == self->Context) {
      self->Context = nullptr;
      self->Output.Deactivate();
    }
    zwp_input_method_context_v1_destroy(context);
  }

  static void OnSurroundingText(void* data, zwp_input_method_context_v1*, const char* text,
                                uint32_t cursor, uint32_t anchor) {
    static_cast<TWaylandInputMethod*>(data)->Output.SurroundingText(text ? text : "", cursor,
                                                                    anchor);
  }
  static void OnReset(void*, zwp_input_method_context_v1*) {}
  static void OnContentType(void*, zwp_input_method_context_v1*, uint32_t, uint32_t) {}
  static void OnInvokeAction(void*, zwp_input_method_context_v1*, uint32_t, uint32_t) {}
  static void OnCommitState(void* data, zwp_input_method_context_v1*, uint32_t serial) {
    auto* self = static_cast<TWaylandInputMethod*>(data);
    self->Serial = serial;
    self->Output.StateCommitted();
  }
  static void OnPreferredLanguage(void*, zwp_input_method_context_v1*, const char*) {}

  static constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};
  static constexpr zwp_input_method_v1_listener InputMethodListener = {OnActivate, OnDeactivate};
  static constexpr zwp_input_method_context_v1_listener ContextListener = {
      OnSurroundingText, OnReset,       OnContentType,
      OnInvokeAction,    OnCommitState, OnPreferredLanguage};

  wl_display* Display;
  wl_registry* Registry = nullptr;
  zwp_input_method_v1* InputMethod = nullptr;
  zwp_input_method_context_v1* Context = nullptr;
  uint32_t Serial = 0;
  TInputMethodOutput Output;
};

} // namespace

std::unique_ptr<TKeyOutput>
CreateInputMethodKeyOutput(wl_display* display,
                           std::function<void(int, std::function<void()>)> later) {
  return std::make_unique<TWaylandInputMethod>(display, std::move(later));
}

} // namespace glidra
