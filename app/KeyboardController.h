// Everything of the keyboard window that is not the window system: the engine, the stroke
// capture, the picture, the compile command with its panel, and error handling. A window
// (Qt, GDI, Wayland) forwards its events here and offers the few services of TKeyboardWindow;
// it draws nothing itself.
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
#include "decoder/ShapeDecoder.h"
#include "engine/Glidra.h"

namespace glidra {

// One command of the context menu. A window shows the items in order, with a tick before a
// checked one, and runs Action when one is chosen, after the menu has closed; an item with a
// Submenu opens that instead.
struct TMenuItem {
  std::string Label; // UTF-8, '&' before the accelerator
  bool Checkable = false;
  bool Checked = false;
  std::function<void()> Action;
  std::vector<TMenuItem> Submenu;
};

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
  // Opens the context menu of the controller's ContextMenu() at client pixel (x, y) (the
  // window's own units, as its mouse events).
  virtual void OpenContextMenu(int32_t x, int32_t y) = 0;
  // The client area must take this size (pixels at 96 dpi, scaled as the window is): the window
  // resizes itself and its next paint has the new size. Called when the candidate strip comes
  // or goes and when the keyboard's size changes.
  virtual void ResizeClient(TSize size) = 0;
  // Calls the controller's TimerTick once, milliseconds from now; a negative value cancels.
  // A new call replaces the one before.
  virtual void StartTimer(int32_t milliseconds) = 0;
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
  // the built-in layout (FormCreate). The first Paint draws the whole keyboard.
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

  // Reads the settings file and applies it as SetMatchWholeStroke does, but without writing it.
  // For the window's start, once the file names are final; a missing or damaged file means the
  // defaults. On the first start in a folder (no hint shown there yet, whole strokes not
  // matched), the message line shows Hint, and the file keeps that it was shown.
  void LoadSettings();
  const TKeyboardSettings& CurrentSettings() const { return Settings; }
  // The context menu: "&Compile", "&Match whole stroke" (checked while matched), while matched
  // also the typing rules ("&Backspace deletes a stroked word", "Sentence &capitals", "S&pace
  // after punctuation", each checked while on), and "&Size" with one item per KeyboardSizes.
  std::vector<TMenuItem> ContextMenu();
  // The typing rules of whole-stroke matching (settings file); they apply while it is on.
  void SetTypingRules(bool backspaceDeletesWord, bool sentenceCapitals, bool spaceAfterPunctuation);
  // The keyboard's size in percent (one of KeyboardSizes, others are ignored): asks the window
  // for its new size and keeps it in the settings file.
  void SetSizePercent(int32_t percent);
  // Window units per controller pixel: SizePercent / 100. The controller works in pixels of the
  // keyboard at 100 %; mouse positions and sizes it is given are the window's, and a window
  // scales the painter it hands to Paint by Zoom().
  double Zoom() const { return Settings.SizePercent / 100.0; }
  // Keeps where the window is (its top-left corner) in the settings file, when it moved; for
  // the window's end. A failed write is ignored.
  void KeepWindowPosition(TWindowPosition position);
  // "&Match whole stroke": whether strokes over letters go to the whole-stroke decoder. On, the
  // lexicon is built from the word list and the word frequencies (a uniform prior without them)
  // and the candidate strip is shown; off, both go. A change asks the window for its new size
  // and is stored in the settings file.
  void SetMatchWholeStroke(bool on);
  bool MatchWholeStroke() const { return Settings.MatchWholeStroke; }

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
  // The window's timer (StartTimer): sends the Backspaces of a held Backspace that are due.
  void TimerTick();
  // "&Compile": shows the panel, lets it reach the screen, compiles "words.txt" into
  // "worddict.dat" (and, while whole strokes are matched, builds the lexicon again), and hides
  // the panel again, also when the compile fails. The panel shows the compile's progress,
  // repainted from the compile as the figure changes.
  void Compile1Click();
  // Drops the stroke and repaints at once.
  void Button1Click();

  TWindowColors Colors;
  std::unique_ptr<TGlidra> Engine;
  TKeyboardPicture Picture; // FrameBitmap, KeyboardBitmap, DrawnCapsLock, DrawnShiftOnce
  // Path, LastX, LastY, Capturing, CapsLock, ShiftOnce, StrokeStartTick, LastTypedChar.
  std::unique_ptr<TStrokeCapture> Capture;
  bool Compiling = false; // PanelCompiling is showing
  std::string Error;      // the error line's message (UTF-8); empty: no error line
  // The first start's hint on the message line, until the next press; empty: none.
  std::string Hint;
  // The compile's progress on the panel, in percent.
  int32_t CompilePercent = 0;

  // The settings file and the word frequencies, in the working folder.
  std::string SettingsFileName = SettingsName;
  std::string WordFrequencyFileName = "wordfreq.txt";
  // The whole-stroke decoder over a keyboard area of PaintBoxSize96; null while whole strokes
  // are not matched or its lexicon could not be built (strokes are then looked up).
  std::unique_ptr<TShapeDecoder> Lexicon;
  // The words of the last stroke the decoder typed, best first, and the one now typed; the
  // strip shows the others. Empty after anything else.
  std::vector<std::string> Candidates;
  size_t TypedCandidate = 0;

  // The words the candidate strip shows, in order.
  std::vector<std::string> StripWords() const;

private:
  void FormCreate();
  void FormDestroy();
  void PaintBoxKeyboardPaint(TPainter& painter);
  // The word for a stroke from the lexicon (empty without one), keeping its candidates.
  std::string MatchStroke(const TGlidraPath& path);
  // Builds the lexicon from the word list and the word frequencies.
  void BuildLexicon();
  void ApplySettings(const TKeyboardSettings& settings);
  // Writes the settings file; a failure is reported.
  void StoreSettings();
  // After an event: the strip keeps the candidates only while the capture can replace the word
  // they belong to, and the timer follows a held Backspace.
  void AfterCapture();
  // A window length or position in controller pixels.
  int32_t FromWindow(int32_t v) const;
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
  TKeyboardSettings Settings;
  int64_t TimerDue = -1;
};

// The first start's hint.
inline constexpr const char* FirstStartHint =
    "Tip: right-click the keyboard and choose \"Match whole stroke\": it matches the whole "
    "stroke with every word, spells words as the word list does, and offers the next best words "
    "over the keys.";

} // namespace glidra
