/*
 * Connects the keyboard window's events to the engine, the stroke capture and the key output, and
 * paints the keyboard, a compiling panel or an error line. The constructor calls FormCreate, which
 * builds the engine, the pictures and the capture; the destructor calls FormDestroy, which
 * releases them, the capture first because it holds the engine. Every event handler runs through
 * Handle, which catches any exception and passes a message to Report, worded for the dictionary
 * after lookups and compiles. While Compiling is set, mouse input is ignored and Paint draws the
 * compiling panel instead of the keyboard.
 */
#include "ui/KeyboardController.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "dictionary/Dictionary.h"
#include "text/UTF8.h"

namespace glidra {

namespace {

// The message of the exception being handled.
std::string CurrentErrorMessage() {
  try {
    // Rethrows the exception being handled, so this may only be called from inside a catch block;
    // with none active, the language calls std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The folder of a file name, absolute, and the name without its folder.
std::pair<std::string, std::string> FolderAndName(const std::string& file) {
  const std::filesystem::path path(file);
  std::error_code error;
  // When absolute fails, the given path's parent is used; a bare name such as "worddict.dat" has
  // an empty parent, which becomes ".".
  std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
  if (error) folder = path.parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  return {folder.string(), path.filename().string()};
}

bool Exists(const std::string& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

} // namespace

std::string DictionaryErrorMessage(const TGlidraDictionary& dictionary, bool lookup,
                                   const std::string& cause) {
  const auto [folder, dictionaryName] = FolderAndName(dictionary.DictionaryFileName);
  const std::string wordListName = FolderAndName(dictionary.WordListFileName).second;
  const std::string because = " (" + cause + ")";
  if (lookup) {
    // A missing dictionary gets its own message, whatever the cause says.
    if (!Exists(dictionary.DictionaryFileName))
      return dictionaryName + " not found in " + folder +
             ": right-click the keyboard and choose Compile" + because;
    // These three causes are reported as a damaged file; any other cause is reported as a file
    // that cannot be read.
    const bool damaged =
        cause == "Read error" || cause == "Seek error" || cause == "Damaged dictionary";
    return (damaged ? "The dictionary " + dictionaryName + " in " + folder + " is damaged"
                    : "Cannot read the dictionary " + dictionaryName + " in " + folder) +
           ": right-click the keyboard and choose Compile to rebuild it from " + wordListName +
           because;
  }
  const auto [listFolder, listName] = FolderAndName(dictionary.WordListFileName);
  // A compile failure: a missing word list gets its own message, anything else the general one.
  if (!Exists(dictionary.WordListFileName))
    return listName + " not found in " + listFolder +
           ": put the word list there (UTF-8, one word per line), then right-click the keyboard "
           "and choose Compile again" +
           because;
  return "Compiling " + listName + " in " + listFolder + " into " + dictionaryName +
         " failed: check the word list and that the folder can be written, then choose Compile "
         "again" +
         because;
}

void DrawCompilingPanel(TPainter& painter, TSize size, const TWindowColors& colors,
                        int32_t percent) {
  const int32_t w = size.Width, h = size.Height;
  painter.FillRect(0, 0, w, h, colors.Face);
  // A raised one-pixel bevel: light along the top and left, shadow along the bottom and right.
  painter.FillRect(0, 0, w, 1, colors.Light);
  painter.FillRect(0, 0, 1, h, colors.Light);
  // FillRect takes two corners, so this fills the last row; the next line fills the last column.
  painter.FillRect(0, h - 1, w, h, colors.Shadow);
  painter.FillRect(w - 1, 0, w, h, colors.Shadow);
  painter.SetFont(32, true, colors.Text);
  const TSize extent = painter.TextExtent(CompilingText);
  // The text is centred; for example w 300 and a text 120 wide gives x 90, and the percentage goes
  // on the line below it.
  const int32_t top = RoundHalfEven((h - extent.Height) * 0.5);
  painter.TextOut(RoundHalfEven((w - extent.Width) * 0.5), top, CompilingText);
  // A negative percent draws the panel without a figure.
  if (percent < 0) return;
  const std::u16string figure = UTF8ToUTF16(std::to_string(percent) + "%");
  const TSize figureExtent = painter.TextExtent(figure);
  painter.TextOut(RoundHalfEven((w - figureExtent.Width) * 0.5), top + extent.Height, figure);
}

TKeyboardController::TKeyboardController(TKeyboardWindow& window, TKeyOutput& output,
                                         TMillisecondClock& clock)
    : Window(window), Output(output), Clock(clock), Timeline(clock) {
  FormCreate();
}

TKeyboardController::~TKeyboardController() {
  FormDestroy();
}

void TKeyboardController::FormCreate() {
  Engine = std::make_unique<TGlidra>();
  Engine->SetLayout(DefaultLayout);
  // A 1 x 1 frame never matches the paint box, so the first paint draws the whole keyboard.
  Picture.FrameBitmap = Window.CreatePicture();
  Picture.FrameBitmap->SetSize({1, 1}, 1);
  Picture.KeyboardBitmap = Window.CreatePicture();
  Picture.DrawnCapsLock = true;
  Picture.DrawnShiftOnce = true;
  Capture =
      std::make_unique<TStrokeCapture>(*Engine, Output, Clock, [this] { Window.RepaintNow(); });
}

void TKeyboardController::FormDestroy() {
  // The capture goes first because it refers to the engine.
  Capture.reset();
  Picture = TKeyboardPicture();
  Engine.reset();
}

void TKeyboardController::Resize(TSize clientSize, double scale) {
  Client = clientSize;
  Scale = scale;
}

TSize TKeyboardController::PaintBoxSize() const {
  // The strip below the keyboard scales with the client height: with a design height of 400 and a
  // design keyboard height of 370, the strip is 30/400 of Client.Height, so 60 at 800.
  const int32_t strip = RoundHalfEven(
      Client.Height * double(ClientSize.Height - PaintBoxSize96.Height) / ClientSize.Height);
  return {Client.Width, Client.Height - strip};
}

void TKeyboardController::Paint(TPainter& painter) {
  try {
    if (Compiling) {
      DrawCompilingPanel(painter, Client, Colors, CompilePercent);
      return;
    }
    PaintBoxKeyboardPaint(painter);
    const TSize box = PaintBoxSize();
    if (!Error.empty()) DrawErrorLine(painter, box, UTF8ToUTF16(Error));
    // The strip below the keyboard is filled with the face colour.
    painter.FillRect(0, box.Height, Client.Width, Client.Height, Colors.Face);
  } catch (...) {
    // No repaint from here: the next paint would fail the same way.
    painter.FillRect(0, 0, Client.Width, Client.Height, KeyboardBackgroundColor);
    Report(CurrentErrorMessage(), false);
  }
}

void TKeyboardController::PaintBoxKeyboardPaint(TPainter& painter) {
  const TKeyboardView view{Capture->Path, Capture->Capturing, Capture->CapsLock,
                           Capture->ShiftOnce};
  ComposeKeyboardFrame(Picture, *Engine, view, PaintBoxSize(), Scale);
  painter.Draw(0, 0, *Picture.FrameBitmap);
}

void TKeyboardController::PaintBoxKeyboardMouseDown(TMouseButton button, int32_t x, int32_t y,
                                                    uint64_t time) {
  const TSize box = PaintBoxSize();
  // Presses outside the keyboard are ignored, while moves and releases are not bounds-checked, so
  // a started stroke can leave the area.
  if (Compiling || x < 0 || y < 0 || x >= box.Width || y >= box.Height) return;
  Handle(TTask::Other, [&] {
    // The error line goes with the next tap or stroke.
    if (button == TMouseButton::Left) Error.clear();
    Capture->MouseDown(button, x, y, Timeline.Time(time));
    if (button == TMouseButton::Right) Window.OpenContextMenu(x, y);
  });
}

void TKeyboardController::PaintBoxKeyboardMouseMove(int32_t x, int32_t y, uint64_t time) {
  if (Compiling) return;
  Handle(TTask::Other, [&] { Capture->MouseMove(x, y, Timeline.Time(time)); });
}

void TKeyboardController::PaintBoxKeyboardMouseUp(uint64_t time) {
  if (Compiling) return;
  Handle(TTask::Lookup, [&] {
    // The release time goes through the timeline like the times of presses and moves, though
    // MouseUp takes no time.
    Timeline.Time(time);
    Capture->MouseUp();
  });
}

void TKeyboardController::Compile1Click() {
  if (Compiling) return;
  Handle(TTask::Compile, [&] {
    Error.clear();
    Compiling = true;
    CompilePercent = 0;
    Window.RepaintNow();
    // The panel is shown before the compile blocks this thread.
    Window.ProcessPendingPaints();
    std::exception_ptr failure;
    try {
      // Repainted here, on this thread, while the compile waits: no events are handled.
      Engine->Dictionary->Compile([this](int32_t percent) {
        CompilePercent = percent;
        Window.RepaintNow();
      });
    } catch (...) {
      // The failure is held so that Compiling is reset first; left set, it would refuse all mouse
      // input and every later compile.
      failure = std::current_exception();
    }
    // Hidden also when the compile fails: the error then shows over the keyboard.
    Compiling = false;
    // Handle turns the rethrown failure into a compile message.
    if (failure) std::rethrow_exception(failure);
    Window.RepaintNow();
    Window.ProcessPendingPaints();
  });
}

void TKeyboardController::Button1Click() {
  Handle(TTask::Other, [&] { Capture->ClearPath(); });
}

template <typename F> void TKeyboardController::Handle(TTask task, F&& handler) noexcept {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    // Out of memory is reported without building a dictionary message.
    Report("Out of memory", true);
  } catch (...) {
    std::string message = CurrentErrorMessage();
    // Other tasks keep the raw message; if the dictionary message itself fails, the raw message is
    // used.
    if (task != TTask::Other) {
      try {
        message = DictionaryErrorMessage(*Engine->Dictionary, task == TTask::Lookup, message);
      } catch (...) {
      }
    }
    Report(message, true);
  }
}

void TKeyboardController::Report(const std::string& message, bool repaint) noexcept {
  try {
    // An empty message shows as "Error"; any exception from the window is swallowed to keep this
    // noexcept.
    Error = message.empty() ? "Error" : message;
    Window.ShowError(Error);
    if (repaint) Window.RepaintNow();
  } catch (...) {
  }
}

} // namespace glidra
