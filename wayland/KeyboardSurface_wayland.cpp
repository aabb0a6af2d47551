/*
 * Shows a keyboard panel as a layer-shell overlay surface on its own Wayland connection, paints it
 * with Qt into shared-memory buffers, and passes pointer and touch input to a TSurfaceInput that
 * reports presses, moves and releases through the owner's handlers. TState holds every protocol
 * object and all the static listener callbacks; its Owner pointer links it back to the
 * TKeyboardSurface whose handlers it calls. The constructor connects, runs two roundtrips to learn
 * globals, output scales and seat capabilities, creates the bottom-anchored surface and hooks the
 * connection's socket into Qt's event loop. Painting is paced by frame callbacks: Update marks the
 * state dirty and draws at once only when no frame is pending, and OnFrameDone draws again if
 * needed. A right-click menu is an xdg popup parented to the layer surface and closed on a choice
 * or on dismissal.
 */
#include "wayland/KeyboardSurface_wayland.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <wayland-client.h>

#include "app/SurfaceInput.h"
#include "xdg-shell-client-protocol.h"
// The generated header names a parameter "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace glidra {

namespace {

// Menu geometry in logical pixels: each item is one row MenuItemHeight tall, and its text starts
// after a tick column MenuTickWidth wide; with three items the menu is 260 by 90.
constexpr int MenuWidth = 260;
constexpr int MenuItemHeight = 30;
constexpr int MenuTickWidth = 24;

// Maps the evdev button codes carried by wl_pointer.button; any other code, such as a side button,
// becomes Other.
TMouseButton ButtonOf(uint32_t button) {
  switch (button) {
  case BTN_LEFT:
    return TMouseButton::Left;
  case BTN_RIGHT:
    return TMouseButton::Right;
  case BTN_MIDDLE:
    return TMouseButton::Middle;
  default:
    return TMouseButton::Other;
  }
}

// One wl_buffer over shared memory, with a QImage on the same bytes (XRGB8888 is Qt's RGB32
// on little-endian machines).
struct TBuffer {
  // Destroyed with the TBuffer; the buffer listener's data is this TBuffer, so it must not move,
  // which is why buffers are held by unique_ptr.
  wl_buffer* Buffer = nullptr;
  // MAP_FAILED marks an unmapped buffer, so the destructor only unmaps a real mapping, also when
  // NewBuffer throws halfway.
  void* Data = MAP_FAILED;
  size_t Size = 0;
  QSize Pixels;
  // True from the commit that shows this buffer until the compositor's release event; a busy
  // buffer is never painted over or freed by FreeBuffer.
  bool Busy = false;
  TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;
  ~TBuffer() {
    if (Buffer) wl_buffer_destroy(Buffer);
    if (Data != MAP_FAILED) munmap(Data, Size);
  }
};

// One bound output: its registry name identifies it when the global is removed, and ScaleChanged
// with State lets OnOutputScale tell TState about a new scale through a plain function pointer and
// context.
struct TOutput {
  wl_output* Output = nullptr;
  uint32_t Name = 0;
  int Scale = 1;
  void (*ScaleChanged)(void* state) = nullptr;
  void* State = nullptr;
};

} // namespace

// All connection and surface state, kept apart so the listener callbacks can reach it through
// their data pointer.
struct TKeyboardSurface::TState {
  TKeyboardSurface* Owner = nullptr;
  QSize LogicalSize;
  // The size last asked of the compositor; used where a configure leaves a dimension at 0, while
  // LogicalSize is the size actually drawn.
  QSize RequestedSize;
  QStringList MenuItems;
  // May be shorter than MenuItems; an item with no entry is drawn without a tick.
  std::vector<bool> MenuChecked;

  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  wl_seat* Seat = nullptr;
  xdg_wm_base* WmBase = nullptr;
  zwlr_layer_shell_v1* LayerShell = nullptr;
  // Owned by unique_ptr because each TOutput's address is its listener data and must survive the
  // vector growing.
  std::vector<std::unique_ptr<TOutput>> Outputs;

  wl_surface* Surface = nullptr;
  zwlr_layer_surface_v1* LayerSurface = nullptr;
  // Outputs the compositor says the main surface is on; read by WantedScale.
  std::vector<wl_output*> EnteredOutputs;
  bool Configured = false;
  // The scale of the last drawn frame; Scale() reports it and DrawMenu draws at it.
  int CurrentScale = 1;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
  // Not null while a frame is in flight; Update then only sets Dirty and OnFrameDone draws later.
  wl_callback* FrameCallback = nullptr;
  bool Dirty = false;

  wl_pointer* Pointer = nullptr;
  wl_touch* Touch = nullptr;
  // Which of this program's surfaces (main or menu) the pointer is over, or null; routes motion
  // and buttons.
  wl_surface* PointerSurface = nullptr;
  // The serial of the last press on the main surface, which the menu's popup grab is given.
  uint32_t PressSerial = 0;
  TSurfaceInput Input;

  // The popup menu, while open.
  wl_surface* MenuSurface = nullptr;
  xdg_surface* MenuXdgSurface = nullptr;
  xdg_popup* MenuPopup = nullptr;
  std::unique_ptr<TBuffer> MenuBuffer;
  bool MenuPressed = false;
  double MenuPointerY = 0;

  // Tears down children before parents: the popup before the layer surface, buffers and input
  // devices before the globals, and the registry last before a final flush and disconnect.
  ~TState() {
    CloseMenu();
    if (FrameCallback) wl_callback_destroy(FrameCallback);
    Buffers.clear();
    if (Pointer) wl_pointer_destroy(Pointer);
    if (Touch) wl_touch_destroy(Touch);
    if (LayerSurface) zwlr_layer_surface_v1_destroy(LayerSurface);
    if (Surface) wl_surface_destroy(Surface);
    for (auto& output : Outputs) wl_output_destroy(output->Output);
    if (LayerShell) zwlr_layer_shell_v1_destroy(LayerShell);
    if (WmBase) xdg_wm_base_destroy(WmBase);
    if (Seat) wl_seat_destroy(Seat);
    if (Shm) wl_shm_destroy(Shm);
    if (Compositor) wl_compositor_destroy(Compositor);
    if (Registry) wl_registry_destroy(Registry);
    if (Display) {
      wl_display_flush(Display);
      wl_display_disconnect(Display);
    }
  }

  // ---- buffers and drawing -------------------------------------------------------------------

  std::unique_ptr<TBuffer> NewBuffer(QSize pixels) {
    auto buffer = std::make_unique<TBuffer>();
    // Four bytes per XRGB8888 pixel: an 800 by 200 surface at scale 2 is 1600 by 400 pixels, a
    // stride of 6400 and 2,560,000 bytes.
    const int stride = pixels.width() * 4;
    buffer->Size = static_cast<size_t>(stride) * static_cast<size_t>(pixels.height());
    buffer->Pixels = pixels;
    // An anonymous memory file to share with the compositor; MFD_CLOEXEC keeps it out of child
    // processes.
    const int fd = memfd_create("glidra-buffer", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("Cannot create a buffer: ") + strerror(errno));
    // On failure only the descriptor needs closing: Data is still MAP_FAILED, so the TBuffer
    // destructor frees nothing else.
    if (ftruncate(fd, static_cast<off_t>(buffer->Size)) != 0) {
      close(fd);
      throw std::runtime_error(std::string("Cannot create a buffer: ") + strerror(errno));
    }
    buffer->Data = mmap(nullptr, buffer->Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (buffer->Data == MAP_FAILED) {
      close(fd);
      throw std::runtime_error(std::string("Cannot map a buffer: ") + strerror(errno));
    }
    // A pool of exactly one buffer; destroying the pool and closing the descriptor right after is
    // allowed, since the wl_buffer and the local mapping both keep the memory alive.
    wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, static_cast<int32_t>(buffer->Size));
    buffer->Buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(), stride,
                                               WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    // Listens for release so Busy is cleared when the compositor is done reading.
    wl_buffer_add_listener(buffer->Buffer, &BufferListener, buffer.get());
    return buffer;
  }

  // Drops idle buffers of another size, returns the first idle one, and allocates only when all
  // are busy; after a change from scale 1 to 2 a busy old buffer survives until its release, then
  // goes on a later call.
  TBuffer& FreeBuffer(QSize pixels) {
    // Buffers of an old scale go once the compositor has let go of them.
    std::erase_if(Buffers, [&](const std::unique_ptr<TBuffer>& b) {
      return !b->Busy && b->Pixels != pixels;
    });
    for (auto& b : Buffers)
      if (!b->Busy) return *b;
    // Usually two suffice: one on screen, one being drawn.
    Buffers.push_back(NewBuffer(pixels));
    return *Buffers.back();
  }

  // The largest scale among outputs the surface has entered; with outputs of scale 1 and 2 and the
  // surface only on the first, the result is 1. Never below 1.
  int WantedScale() const {
    int scale = 0;
    for (const auto& output : Outputs)
      if (std::find(EnteredOutputs.begin(), EnteredOutputs.end(), output->Output) !=
          EnteredOutputs.end())
        scale = std::max(scale, output->Scale);
    if (scale > 0) return scale;
    // Before the compositor says where the surface is, guess from the outputs known.
    for (const auto& output : Outputs) scale = std::max(scale, output->Scale);
    return std::max(scale, 1);
  }

  void Draw() {
    // The layer shell allows no buffer before the first configure is acknowledged, and LogicalSize
    // is not settled before it.
    if (!Configured) return;
    const int scale = WantedScale();
    // Buffer pixels are logical size times scale, e.g. 800 by 200 at scale 2 gives 1600 by 400.
    const QSize pixels = LogicalSize * scale;
    TBuffer* free = nullptr;
    try {
      free = &FreeBuffer(pixels);
    } catch (const std::exception&) {
      // No memory for a buffer now (this runs inside the connection's callbacks, where nothing
      // may throw): the frame stays due and is tried again with the next repaint.
      return;
    }
    TBuffer& buffer = *free;
    // Cleared before painting, so OnFrameDone draws again only if a repaint was asked for after
    // this point.
    Dirty = false;
    CurrentScale = scale;
    {
      // Wraps the mapped bytes without copying; the inner scope ends the painter before the buffer
      // is attached.
      QImage image(static_cast<uchar*>(buffer.Data), pixels.width(), pixels.height(),
                   pixels.width() * 4, QImage::Format_RGB32);
      // With this ratio OnPaint works in logical coordinates: at scale 2 a 10-unit line covers 20
      // pixels.
      image.setDevicePixelRatio(CurrentScale);
      QPainter painter(&image);
      if (Owner->OnPaint) Owner->OnPaint(painter, LogicalSize);
    }
    wl_surface_set_buffer_scale(Surface, CurrentScale);
    wl_surface_attach(Surface, buffer.Buffer, 0, 0);
    // Damage is given in buffer pixels and covers the whole buffer, since every frame is painted
    // in full.
    wl_surface_damage_buffer(Surface, 0, 0, pixels.width(), pixels.height());
    // FlushRepaint and configures can draw while a frame is pending; the old callback is dropped
    // so only one is ever live.
    if (FrameCallback) wl_callback_destroy(FrameCallback);
    FrameCallback = wl_surface_frame(Surface);
    wl_callback_add_listener(FrameCallback, &FrameListener, this);
    wl_surface_commit(Surface);
    // Marked only after the commit; OnBufferRelease clears it.
    buffer.Busy = true;
    wl_display_flush(Display);
  }

  // Frame-paced repaint: the draw waits for the pending frame callback unless none is in flight.
  void Update() {
    Dirty = true;
    if (Configured && FrameCallback == nullptr) Draw();
  }

  // LogicalSize is not changed here; it follows the compositor's next configure. The exclusive
  // zone keeps the panel's height reserved at the bottom edge.
  void Resize(QSize size) {
    RequestedSize = size;
    zwlr_layer_surface_v1_set_size(LayerSurface, static_cast<uint32_t>(size.width()),
                                   static_cast<uint32_t>(size.height()));
    zwlr_layer_surface_v1_set_exclusive_zone(LayerSurface, size.height());
    wl_surface_commit(Surface);
    wl_display_flush(Display);
  }

  // ---- the menu ------------------------------------------------------------------------------

  int MenuHeight() const { return MenuItemHeight * std::max<int>(1, MenuItems.size()); }

  // Does nothing while a menu is open, or without xdg_wm_base or a seat; serial must come from a
  // recent press for the grab.
  void OpenMenu(uint32_t serial, int32_t x, int32_t y) {
    if (WmBase == nullptr || MenuPopup != nullptr || Seat == nullptr) return;
    xdg_positioner* positioner = xdg_wm_base_create_positioner(WmBase);
    xdg_positioner_set_size(positioner, MenuWidth, MenuHeight());
    // A 1 by 1 anchor clamped inside the surface: a point at x -5 anchors at 0, one past the width
    // at width - 1.
    xdg_positioner_set_anchor_rect(positioner, std::clamp(x, 0, LogicalSize.width() - 1),
                                   std::clamp(y, 0, LogicalSize.height() - 1), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    // Opens down and right of the point, and flips or slides when that would leave the output.
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    MenuSurface = wl_compositor_create_surface(Compositor);
    MenuXdgSurface = xdg_wm_base_get_xdg_surface(WmBase, MenuSurface);
    xdg_surface_add_listener(MenuXdgSurface, &MenuXdgSurfaceListener, this);
    // Created without an xdg parent; the layer-shell get_popup below makes the layer surface its
    // parent, before the popup's first commit.
    MenuPopup = xdg_surface_get_popup(MenuXdgSurface, nullptr, positioner);
    xdg_popup_add_listener(MenuPopup, &MenuPopupListener, this);
    zwlr_layer_surface_v1_get_popup(LayerSurface, MenuPopup);
    xdg_positioner_destroy(positioner);
    // The grab, asked before the first commit, gives the popup the pointer and lets the compositor
    // dismiss it on clicks elsewhere.
    xdg_popup_grab(MenuPopup, Seat, serial);
    // A commit with no buffer asks for the first configure; OnMenuConfigure draws the menu then.
    wl_surface_commit(MenuSurface);
    // Only a release that follows a press inside the menu chooses an item, so the release of the
    // click that opened it does not.
    MenuPressed = false;
    wl_display_flush(Display);
  }

  // Drawn at the main surface's current scale, into a buffer replaced only when the item count or
  // scale changes its pixel size.
  void DrawMenu() {
    const int scale = CurrentScale;
    const int height = MenuHeight();
    const QSize pixels(MenuWidth * scale, height * scale);
    if (!MenuBuffer || MenuBuffer->Pixels != pixels) MenuBuffer = NewBuffer(pixels);
    {
      QImage image(static_cast<uchar*>(MenuBuffer->Data), pixels.width(), pixels.height(),
                   pixels.width() * 4, QImage::Format_RGB32);
      image.setDevicePixelRatio(scale);
      QPainter painter(&image);
      // Coordinates are logical because of the device pixel ratio set above.
      painter.fillRect(0, 0, MenuWidth, height, QColor(240, 240, 240));
      painter.setPen(QColor(120, 120, 120));
      painter.drawRect(0, 0, MenuWidth - 1, height - 1);
      QFont font(QStringLiteral("MS Sans Serif"));
      font.setStyleHint(QFont::SansSerif);
      font.setPixelSize(14);
      painter.setFont(font);
      // With no items the menu keeps one empty row's height, as MenuHeight never counts fewer than
      // one.
      for (int i = 0; i < MenuItems.size(); ++i) {
        const int top = i * MenuItemHeight;
        painter.setPen(QPen(Qt::black, 2));
        if (static_cast<size_t>(i) < MenuChecked.size() && MenuChecked[static_cast<size_t>(i)]) {
          // The tick's points are in logical units relative to the row's top.
          const QPoint tick[] = {{8, top + 15}, {11, top + 19}, {17, top + 10}};
          painter.drawPolyline(tick, 3);
        }
        // TextShowMnemonic draws an item such as "&Compile" with the ampersand hidden and the next
        // letter underlined.
        painter.drawText(QRect(MenuTickWidth, top, MenuWidth - MenuTickWidth - 12, MenuItemHeight),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, MenuItems[i]);
      }
    }
    wl_surface_set_buffer_scale(MenuSurface, scale);
    wl_surface_attach(MenuSurface, MenuBuffer->Buffer, 0, 0);
    wl_surface_damage_buffer(MenuSurface, 0, 0, pixels.width(), pixels.height());
    wl_surface_commit(MenuSurface);
    wl_display_flush(Display);
  }

  // Destroys the popup, then its xdg_surface, then the wl_surface, and leaves every handle null,
  // so it serves both dismissal and teardown, also when no menu is open.
  void CloseMenu() {
    if (MenuPopup) xdg_popup_destroy(MenuPopup);
    if (MenuXdgSurface) xdg_surface_destroy(MenuXdgSurface);
    if (MenuSurface) wl_surface_destroy(MenuSurface);
    MenuPopup = nullptr;
    MenuXdgSurface = nullptr;
    MenuSurface = nullptr;
    MenuBuffer.reset();
    // A pointer that was over the menu is forgotten; one over the main surface stays routed there.
    if (PointerSurface != nullptr && PointerSurface != Surface) PointerSurface = nullptr;
  }

  // The item is the row under the last pointer y: y 45 gives 45 / 30 = 1, the second item; values
  // past the end land on the last item.
  void ChooseMenuItem() {
    const int index = std::clamp(static_cast<int>(MenuPointerY) / MenuItemHeight, 0,
                                 std::max<int>(0, static_cast<int>(MenuItems.size()) - 1));
    CloseMenu();
    if (Display) wl_display_flush(Display);
    // Run after this event's dispatch has returned: the item may block (a compile) or fail.
    QTimer::singleShot(0, Owner, [owner = Owner, index] {
      if (owner->OnMenuItem) owner->OnMenuItem(index);
    });
  }

  // ---- listeners -----------------------------------------------------------------------------

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* s = static_cast<TState*>(data);
    // Binds at the lower of the offered version and the version this code handles.
    auto bind = [&](const wl_interface* i, uint32_t max) {
      return wl_registry_bind(registry, name, i, std::min(version, max));
    };
    // Version 4 is needed for wl_surface_damage_buffer, used in Draw.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
      s->Compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      s->Shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && s->Seat == nullptr) {
      // Up to version 5, whose pointer events the pointer listener table covers;
      // wl_pointer_release needs version 3.
      s->Seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
      wl_seat_add_listener(s->Seat, &SeatListener, s);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
      auto output = std::make_unique<TOutput>();
      output->Name = name;
      output->Output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
      wl_output_add_listener(output->Output, &OutputListener, output.get());
      output->State = s;
      // A captureless lambda, so it converts to the plain function pointer TOutput stores.
      output->ScaleChanged = [](void* state) {
        auto* self = static_cast<TState*>(state);
        if (self->WantedScale() != self->CurrentScale) self->Update();
      };
      s->Outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
      s->WmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(s->WmBase, &WmBaseListener, s);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
      s->LayerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    }
  }

  // Only outputs are tracked for removal; the removed output leaves the entered list and the
  // surface is repainted at what may be a new scale.
  static void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* s = static_cast<TState*>(data);
    for (auto it = s->Outputs.begin(); it != s->Outputs.end(); ++it) {
      if ((*it)->Name != name) continue;
      std::erase(s->EnteredOutputs, (*it)->Output);
      wl_output_destroy((*it)->Output);
      s->Outputs.erase(it);
      s->Update();
      return;
    }
  }

  static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                               const char*, const char*, int32_t) {}
  static void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
  static void OnOutputDone(void*, wl_output*) {}
  // Scales below 1 are treated as 1.
  static void OnOutputScale(void* data, wl_output*, int32_t factor) {
    auto* output = static_cast<TOutput*>(data);
    output->Scale = std::max(factor, 1);
    // A new scale of the output the surface is on: drawn again, sharp at the new scale.
    if (output->ScaleChanged) output->ScaleChanged(output->State);
  }

  // Entering or leaving an output repaints only when the wanted scale differs from the one last
  // drawn.
  static void OnSurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* s = static_cast<TState*>(data);
    s->EnteredOutputs.push_back(output);
    if (s->WantedScale() != s->CurrentScale) s->Update();
  }
  static void OnSurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* s = static_cast<TState*>(data);
    std::erase(s->EnteredOutputs, output);
    if (s->WantedScale() != s->CurrentScale) s->Update();
  }

  static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                               uint32_t width, uint32_t height) {
    auto* s = static_cast<TState*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    // The size asked for, unless the compositor decides (0: the client's choice).
    s->LogicalSize = QSize(width > 0 ? static_cast<int>(width) : s->RequestedSize.width(),
                           height > 0 ? static_cast<int>(height) : s->RequestedSize.height());
    // The first configure draws at once, without waiting for a frame callback.
    if (!s->Configured) {
      s->Configured = true;
      s->Draw();
    } else {
      // A configure wants a commit to acknowledge it, also when the size stays.
      s->Update();
    }
  }
  // The compositor has closed the layer surface; the owner decides what follows.
  static void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<TState*>(data);
    if (s->Owner->OnClosed) s->Owner->OnClosed();
  }

  // The compositor is ready for a new frame: the spent callback is freed and a pending repaint is
  // drawn.
  static void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* s = static_cast<TState*>(data);
    wl_callback_destroy(callback);
    s->FrameCallback = nullptr;
    if (s->Dirty) s->Draw();
  }

  static void OnBufferRelease(void* data, wl_buffer*) { static_cast<TBuffer*>(data)->Busy = false; }

  // The compositor pings to check the client responds; the pong must echo the serial.
  static void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

  // Each configure is acknowledged before the menu buffer is attached and committed.
  static void OnMenuConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* s = static_cast<TState*>(data);
    xdg_surface_ack_configure(surface, serial);
    s->DrawMenu();
  }
  static void OnPopupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}
  // The compositor dismissed the popup, e.g. on a click outside it.
  static void OnPopupDone(void* data, xdg_popup*) { static_cast<TState*>(data)->CloseMenu(); }

  static void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* s = static_cast<TState*>(data);
    // Devices come and go (a virtual pointer adds the capability, its end removes it).
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && s->Pointer == nullptr) {
      s->Pointer = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(s->Pointer, &PointerListener, s);
    } else if (!pointer && s->Pointer != nullptr) {
      // Pending input state is dropped together with the device, so no press stays held.
      wl_pointer_release(s->Pointer);
      s->Pointer = nullptr;
      s->PointerSurface = nullptr;
      s->Input.PointerGone();
    }
    const bool touch = (caps & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (touch && s->Touch == nullptr) {
      s->Touch = wl_seat_get_touch(seat);
      wl_touch_add_listener(s->Touch, &TouchListener, s);
    } else if (!touch && s->Touch != nullptr) {
      wl_touch_release(s->Touch);
      s->Touch = nullptr;
      s->Input.TouchCancel();
    }
  }
  static void OnSeatName(void*, wl_seat*, const char*) {}

  // Enter carries no time, so the first motion is reported with time 0.
  static void OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
    auto* s = static_cast<TState*>(data);
    s->PointerSurface = surface;
    if (surface == s->Surface)
      s->Input.PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y), 0);
    // Only the y position matters in the menu, as items are stacked rows.
    if (surface != nullptr && surface == s->MenuSurface) s->MenuPointerY = wl_fixed_to_double(y);
  }
  static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    auto* s = static_cast<TState*>(data);
    if (surface == s->Surface) s->Input.PointerLeave();
    if (s->PointerSurface == surface) s->PointerSurface = nullptr;
  }
  static void OnPointerMotion(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
    auto* s = static_cast<TState*>(data);
    if (s->PointerSurface == s->Surface)
      s->Input.PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y), time);
    else if (s->PointerSurface != nullptr && s->PointerSurface == s->MenuSurface)
      s->MenuPointerY = wl_fixed_to_double(y);
  }
  static void OnPointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t time,
                              uint32_t button, uint32_t state) {
    auto* s = static_cast<TState*>(data);
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Clicks on the menu never reach the keyboard input.
    if (s->MenuSurface != nullptr && s->PointerSurface == s->MenuSurface) {
      if (pressed)
        s->MenuPressed = true;
      else if (s->MenuPressed)
        s->ChooseMenuItem();
      return;
    }
    // Buttons with the pointer on no surface of this program are ignored.
    if (s->PointerSurface != s->Surface) return;
    // Kept for OpenMenu's popup grab.
    if (pressed) s->PressSerial = serial;
    s->Input.PointerButton(ButtonOf(button), pressed, time);
  }
  static void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void OnPointerFrame(void*, wl_pointer*) {}
  static void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
  static void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

  // Only touches that begin on the main surface are passed on; touch never drives the menu.
  static void OnTouchDown(void* data, wl_touch*, uint32_t, uint32_t time, wl_surface* surface,
                          int32_t id, wl_fixed_t x, wl_fixed_t y) {
    auto* s = static_cast<TState*>(data);
    if (surface == s->Surface)
      s->Input.TouchDown(id, wl_fixed_to_double(x), wl_fixed_to_double(y), time);
  }
  // Up and motion carry no surface; TSurfaceInput gets the touch id and decides by it.
  static void OnTouchUp(void* data, wl_touch*, uint32_t, uint32_t time, int32_t id) {
    static_cast<TState*>(data)->Input.TouchUp(id, time);
  }
  static void OnTouchMotion(void* data, wl_touch*, uint32_t time, int32_t id, wl_fixed_t x,
                            wl_fixed_t y) {
    static_cast<TState*>(data)->Input.TouchMotion(id, wl_fixed_to_double(x), wl_fixed_to_double(y),
                                                  time);
  }
  static void OnTouchFrame(void*, wl_touch*) {}
  static void OnTouchCancel(void* data, wl_touch*) {
    static_cast<TState*>(data)->Input.TouchCancel();
  }
  static void OnTouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
  static void OnTouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

  // Static so their addresses outlive every object they listen to; null entries stand for events
  // of versions higher than those bound, which the compositor does not send.
  static constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};
  static constexpr wl_output_listener OutputListener = {
      OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, nullptr, nullptr};
  static constexpr wl_surface_listener SurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};
  static constexpr zwlr_layer_surface_v1_listener LayerListener = {OnLayerConfigure, OnLayerClosed};
  static constexpr wl_callback_listener FrameListener = {OnFrameDone};
  static constexpr wl_buffer_listener BufferListener = {OnBufferRelease};
  static constexpr xdg_wm_base_listener WmBaseListener = {OnPing};
  static constexpr xdg_surface_listener MenuXdgSurfaceListener = {OnMenuConfigure};
  static constexpr xdg_popup_listener MenuPopupListener = {OnPopupConfigure, OnPopupDone, nullptr};
  static constexpr wl_seat_listener SeatListener = {OnSeatCapabilities, OnSeatName};
  static constexpr wl_pointer_listener PointerListener = {
      OnPointerEnter, OnPointerLeave,      OnPointerMotion,   OnPointerButton,       OnPointerAxis,
      OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete, nullptr};
  static constexpr wl_touch_listener TouchListener = {
      OnTouchDown,   OnTouchUp,    OnTouchMotion,     OnTouchFrame,
      OnTouchCancel, OnTouchShape, OnTouchOrientation};
};

// Throws on a failed connection, a closed connection during setup, or missing compositor, shm or
// layer shell globals.
TKeyboardSurface::TKeyboardSurface(QSize logicalSize, QStringList menuItems)
    : State(std::make_unique<TState>()) {
  TState& s = *State;
  s.Owner = this;
  // The public handlers are checked at each call, so handlers set after construction are used.
  s.Input.OnPress = [this](TMouseButton button, int32_t x, int32_t y, uint32_t time) {
    if (OnPress) OnPress(button, x, y, time);
  };
  s.Input.OnMove = [this](int32_t x, int32_t y, uint32_t time) {
    if (OnMove) OnMove(x, y, time);
  };
  s.Input.OnRelease = [this](uint32_t time) {
    if (OnRelease) OnRelease(time);
  };
  s.LogicalSize = logicalSize;
  s.RequestedSize = logicalSize;
  s.MenuItems = std::move(menuItems);
  // A null name connects to the display named by the environment.
  s.Display = wl_display_connect(nullptr);
  if (s.Display == nullptr) throw std::runtime_error("Cannot connect to the Wayland display");
  s.Registry = wl_display_get_registry(s.Display);
  wl_registry_add_listener(s.Registry, &TState::RegistryListener, &s);
  // Globals, then the outputs' scales and the seat's capabilities.
  if (wl_display_roundtrip(s.Display) < 0 || wl_display_roundtrip(s.Display) < 0)
    throw std::runtime_error("The Wayland compositor closed the connection");
  if (s.LayerShell == nullptr || s.Compositor == nullptr || s.Shm == nullptr)
    throw std::runtime_error("The Wayland compositor offers no layer shell");

  s.Surface = wl_compositor_create_surface(s.Compositor);
  wl_surface_add_listener(s.Surface, &TState::SurfaceListener, &s);
  // No output given, so the compositor chooses one; the overlay layer sits above ordinary windows.
  s.LayerSurface = zwlr_layer_shell_v1_get_layer_surface(
      s.LayerShell, s.Surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "glidra");
  zwlr_layer_surface_v1_add_listener(s.LayerSurface, &TState::LayerListener, &s);
  zwlr_layer_surface_v1_set_size(s.LayerSurface, static_cast<uint32_t>(logicalSize.width()),
                                 static_cast<uint32_t>(logicalSize.height()));
  // Anchored to the bottom edge only, so the panel is centered horizontally there.
  zwlr_layer_surface_v1_set_anchor(s.LayerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
  zwlr_layer_surface_v1_set_exclusive_zone(s.LayerSurface, logicalSize.height());
  // No keyboard focus ever: the program being typed into keeps it.
  zwlr_layer_surface_v1_set_keyboard_interactivity(s.LayerSurface, 0);
  // The first commit carries no buffer; it asks for the first configure, which starts drawing.
  wl_surface_commit(s.Surface);
  wl_display_flush(s.Display);

  // Served from Qt's loop: read when the socket has data, and dispatch what was read (also by
  // other readers of the queue) and flush before the loop sleeps.
  const int fd = wl_display_get_fd(s.Display);
  Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(Notifier.get(), &QSocketNotifier::activated, this, [this] {
    wl_display* d = State->Display;
    while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    // A zero timeout keeps Qt's loop from blocking when another reader has already taken the data;
    // the read is then cancelled.
    if (poll(&p, 1, 0) > 0)
      wl_display_read_events(d);
    else
      wl_display_cancel_read(d);
    // On a dispatch error or a broken connection the notifier is disabled so the dead socket does
    // not fire again, and the owner is told.
    if (wl_display_dispatch_pending(d) < 0 || wl_display_get_error(d) != 0) {
      Notifier->setEnabled(false);
      if (OnClosed) OnClosed();
    }
  });
  // Before Qt's loop sleeps, requests made during its other work are sent and events read by
  // others are dispatched.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (!State->Display) return;
      wl_display_dispatch_pending(State->Display);
      wl_display_flush(State->Display);
    });
}

// The notifier goes first, so no socket callback can run on a destroyed state.
TKeyboardSurface::~TKeyboardSurface() {
  Notifier.reset();
  State.reset();
}

void TKeyboardSurface::Update() {
  State->Update();
}

// Draws a pending repaint even while a frame callback is pending, then sends everything queued.
void TKeyboardSurface::FlushRepaint() {
  if (State->Dirty) State->Draw();
  wl_display_flush(State->Display);
}

void TKeyboardSurface::OpenMenu(int32_t x, int32_t y) {
  State->OpenMenu(State->PressSerial, x, y);
}

// Used the next time the menu is drawn; a menu already shown is not redrawn.
void TKeyboardSurface::SetMenu(QStringList items, std::vector<bool> checked) {
  State->MenuItems = std::move(items);
  State->MenuChecked = std::move(checked);
}

// Grows the tick list with false entries as needed: checking item 4 of a list of two adds three
// entries.
void TKeyboardSurface::SetMenuItemChecked(int index, bool checked) {
  if (index < 0) return;
  std::vector<bool>& ticks = State->MenuChecked;
  if (ticks.size() <= static_cast<size_t>(index)) ticks.resize(static_cast<size_t>(index) + 1);
  ticks[static_cast<size_t>(index)] = checked;
}

void TKeyboardSurface::Resize(QSize logicalSize) {
  State->Resize(logicalSize);
}

// The scale of the last drawn frame, 1 before any.
int TKeyboardSurface::Scale() const {
  return State->CurrentScale;
}

} // namespace glidra
