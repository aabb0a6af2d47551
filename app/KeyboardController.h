// Everything of the keyboard window that is not the window system, as a small coordinator of
// its parts: the engine, the stroke capture, the picture, whole-stroke matching
// (TWholeStrokeMatcher) with its candidate strip, the settings, the compile command with its
// panel, the context menu's model, and error handling. A window (Qt, GDI, Wayland) forwards its
// events here and offers the few services of TKeyboardWindow; it draws nothing itself.
//
// The controller owns the window's whole client area: the keyboard's paint box fills it but for
// a strip of the window's face colour along the bottom (4 of 373 pixels) and, while whole
// strokes are matched, the candidate strip along the top (40 more pixels); while compiling a
// panel covers all of it. Mouse coordinates are client pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KeyOutput.h"
#include "app/KeyboardRendering.h"
#include "app/KeyboardSettings.h"
#include "app/Painter.h"
#include "app/StrokeCapture.h"
#include "app/WholeStrokeMatcher.h"
#include "engine/Glidra.h"

namespace glidra {

// The services a window offers its controller. None of them may throw.
class TKeyboardWindow {
public:
  virtual ~TKeyboardWindow() = default;
  // Paints the client area now, by calling the controller's Paint, and returns once the
  // picture is on its way to the screen.
  virtual void RepaintNow() = 0;
  // Lets the window system handle what is pending once, so that what was just painted reaches
  // the screen before a long task blocks the thread.
  virtual void ProcessPendingPaints() = 0;
  // An error has just been put on the keyboard's error line (message: UTF-8); the window may
  // report it further, say to a log. Must not take the keyboard focus from the program being
  // typed into.
  virtual void ShowError(const std::string& message) = 0;
  // Opens the context menu at client pixel (x, y): the controller's ContextMenu() as it is now.
  virtual void OpenContextMenu(int32_t x, int32_t y) = 0;
  // The client area must take this size (pixels at 96 dpi, scaled as the window is): the window
  // resizes itself and its next paint has the new size. Called when the candidate strip comes
  // or goes.
  virtual void ResizeClient(TSize size) = 0;
  // A new off-screen picture of this window system.
  virtual std::unique_ptr<TPicture> CreatePicture() = 0;
};

// The window's system colours (GDI: COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,
// COLOR_BTNTEXT).
struct TWindowColors {
  TColor Face{240, 240, 240};
  TColor Light{255, 255, 255};
  TColor Shadow{160, 160, 160};
  TColor Text{0, 0, 0};
};

// One item of the keyboard's context menu, as every window shows it.
struct TMenuItem {
  std::string Label;           // UTF-8, with '&' before the access key
  std::optional<bool> Checked; // an item that is switched on and off: whether it is on
  std::function<void()> Action;
};

// The files the keyboard works with; names without a folder lie in the working folder.
struct TKeyboardFiles {
  std::string WordList = "words.txt";
  std::string Dictionary = "worddict.dat";
  std::string WordFrequencies = "wordfreq.txt";
  std::string Settings = SettingsName;
};

inline constexpr const char16_t* CompilingText = u"Compiling... Please wait!";

// The message for an error raised while looking a stroke up in the dictionary (lookup) or while
// compiling it (else): what happened, which file in which folder, and what to do, with the
// error's own text (cause) in brackets at the end:
//   worddict.dat not found in /home/u/.local/share/glidra: right-click the keyboard and choose
//   Compile (No such file or directory)
std::string DictionaryErrorMessage(const TGlidraDictionary& dictionary, bool lookup,
                                   const std::string& cause);

// The message for an error raised while building the lexicon of whole-stroke matching from
// the word list and the word frequency file: what to do, with the cause in brackets.
std::string LexiconErrorMessage(const std::string& wordListFile, const std::string& frequencyFile,
                                const std::string& cause);

// The panel shown while compiling: a raised panel of the window's face colour over the whole
// area, with "Compiling... Please wait!" centred in a bold 32-pixel font, and below it, when
// percent is not negative, how far the compile has come ("37%") in the same font.
void DrawCompilingPanel(TPainter& painter, TSize size, const TWindowColors& colors,
                        int32_t percent = -1);

class TKeyboardController {
public:
  // The client area at 96 dpi, and the paint box's part of it.
  static constexpr TSize ClientSize{905, 373};
  static constexpr TSize PaintBoxSize96{905, 369};
  // The candidate strip over the paint box at 96 dpi, there while whole strokes are matched.
  static constexpr int32_t CandidateStripHeight96 = 40;

  // None of the references is owned; all must outlive the controller. Creates the engine with
  // the built-in layout (FormCreate) and the default TKeyboardFiles. The first Paint draws the
  // whole keyboard.
  TKeyboardController(TKeyboardWindow& window, TKeyOutput& output, TMillisecondClock& clock);
  ~TKeyboardController();
  TKeyboardController(const TKeyboardController&) = delete;
  TKeyboardController& operator=(const TKeyboardController&) = delete;

  // The client area's size in pixels and the device pixels per pixel (1 where the window system
  // does not scale). Takes effect at the next Paint.
  void Resize(TSize clientSize, double scale);
  // The paint box within the client area of the last Resize, and its top edge (below the
  // candidate strip).
  TSize PaintBoxSize() const;
  int32_t PaintBoxTop() const;
  // The client area at 96 dpi the window should have: ClientSize, taller by the candidate strip
  // while whole strokes are matched.
  TSize WantedClientSize() const;

  // The files to work with, from now on (a lexicon already built stays as it is).
  void SetFiles(const TKeyboardFiles& files);
  const TKeyboardFiles& Files() const { return FileNames; }
  // The window's system colours, for the panel and the strip below the keys.
  void SetColors(const TWindowColors& colors) { WindowColors = colors; }
  const TWindowColors& Colors() const { return WindowColors; }

  // Reads the settings file and applies it as SetMatchWholeStroke does, but without writing it.
  // For the window's start, once the file names are final; a missing or damaged file means the
  // defaults.
  void LoadSettings();
  // "&Match whole stroke": whether strokes over letters go to the whole-stroke decoder. On, the
  // lexicon is built from the word list and the word frequencies (a uniform prior without them)
  // and the candidate strip is shown; off, both go. A change asks the window for its new size
  // and is stored in the settings file.
  void SetMatchWholeStroke(bool on);
  bool MatchWholeStroke() const { return Settings.MatchWholeStroke; }

  // The context menu, as it is now: "&Compile" (Compile1Click), and "&Match whole stroke",
  // checked while MatchWholeStroke() holds, which calls SetMatchWholeStroke with the opposite.
  // A window shows the items in this order and runs the chosen one's Action after the event
  // that chose it.
  std::vector<TMenuItem> ContextMenu();

  // The window's events. None throws: an error ends the handling of its event, and its message
  // (ErrorMessage) goes on the error line over the keys, which the next left press or compile
  // clears, and to the window's ShowError; the controller keeps its state as the error left
  // it. Errors never open a window or take the focus.
  //
  // Paints the whole client area with painter: the panel while compiling, otherwise the
  // keyboard frame (its cache redrawn as needed, laying the keys out), the error line if any,
  // and the strip below.
  void Paint(TPainter& painter);
  // Mouse events carry the window system's time stamp of the event in milliseconds (0 when it
  // gives none; see TEventTimeline): strokes are timed by when their events happened.
  //
  // A press in the paint box; a right press also opens the context menu. A left press on a word
  // of the candidate strip types that word in place of the word the last stroke typed; other
  // presses outside the paint box, and all while the panel shows, are ignored.
  void PaintBoxKeyboardMouseDown(TMouseButton button, int32_t x, int32_t y, uint64_t time);
  // Moves while a button is held after a press in the paint box, wherever the pointer is.
  void PaintBoxKeyboardMouseMove(int32_t x, int32_t y, uint64_t time);
  // The release of any button.
  void PaintBoxKeyboardMouseUp(uint64_t time);
  // "&Compile": shows the panel, lets it reach the screen, compiles "words.txt" into
  // "worddict.dat" (and, while whole strokes are matched, builds the lexicon again), and hides
  // the panel again, also when the compile fails. The panel shows the compile's progress,
  // repainted from the compile as the figure changes.
  void Compile1Click();
  // Drops the stroke and repaints at once. Part of the window's contract from its original
  // design, though no control or menu item invokes it.
  void Button1Click();

  // A read-only view of the state, for the windows and tests.
  const TGlidra& Engine() const { return *Glidra; }
  // Path, LastX, LastY, Capturing, CapsLock, ShiftOnce, StrokeStartTick, LastTypedChar.
  const TStrokeCapture& Capture() const { return *StrokeCapture; }
  // FrameBitmap, KeyboardBitmap, DrawnCapsLock, DrawnShiftOnce.
  const TKeyboardPicture& Picture() const { return KeyboardPicture; }
  // Whole-stroke matching: its lexicon is built only while whole strokes are matched and could
  // be (strokes are looked up otherwise); its words are the candidates of the last stroke.
  const TWholeStrokeMatcher& Matcher() const { return WholeStroke; }
  // The words the candidate strip shows, in order.
  std::vector<std::string> StripWords() const { return WholeStroke.StripWords(); }
  bool Compiling() const { return PanelCompiling; }  // the compile's panel is showing
  int32_t CompilePercent() const { return Percent; } // the compile's progress on the panel
  // The error line's message (UTF-8); empty: no error line.
  const std::string& Error() const { return ErrorLine; }

private:
  void FormCreate();
  void FormDestroy();
  void PaintBoxKeyboardPaint(TPainter& painter);
  // The word for a stroke from whole-stroke matching (empty without a lexicon).
  std::string MatchStroke(const TGlidraPath& path);
  // Builds the lexicon from the word list and the word frequencies.
  void BuildLexicon();
  void ApplySettings(const TKeyboardSettings& settings);
  void CandidateClick(int32_t x);
  int32_t StripHeight() const;

  enum class TTask { Other, Lookup, Compile, Lexicon, Settings };
  // Runs one event's handling; an exception ends it and is reported as an error of task.
  template <typename F> void Handle(TTask task, F&& handler) noexcept;
  // Puts message on the error line and tells the window; repaints unless painting.
  void Report(const std::string& message, bool repaint) noexcept;

  TKeyboardWindow& Window;
  TKeyOutput& Output;
  TMillisecondClock& Clock;
  TEventTimeline Timeline;
  TSize Client;
  double Scale = 1;
  TKeyboardFiles FileNames;
  TKeyboardSettings Settings;
  TWindowColors WindowColors;
  std::unique_ptr<TGlidra> Glidra;
  TKeyboardPicture KeyboardPicture;
  std::unique_ptr<TStrokeCapture> StrokeCapture;
  TWholeStrokeMatcher WholeStroke{PaintBoxSize96};
  bool PanelCompiling = false;
  std::string ErrorLine;
  int32_t Percent = 0;
};

} // namespace glidra
