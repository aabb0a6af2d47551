/*
 * Implements the controller between a window and the typing engine. Each window event runs inside
 * Handle, which catches every exception, turns it into a task-specific message and puts it on the
 * error line through Report. Settings changes go through ApplySettings, which sets the typing
 * rules, drops or builds the whole-stroke lexicon and asks the window to resize; StoreSettings
 * then writes the file. Mouse positions are converted to 100 % pixels by FromWindow and passed to
 * the stroke capture, after which AfterCapture trims candidates and schedules the Backspace-repeat
 * timer.
 */
#include "app/KeyboardController.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "dictionary/Dictionary.h"
#include "text/UTF8.h"

namespace glidra {

namespace {

// The message of the exception being handled.
std::string CurrentErrorMessage() {
  // Rethrows the exception being handled, to classify it; called outside a catch block, the bare
  // throw would call std::terminate.
  try {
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
  std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
  // When absolute fails, the relative parent is used instead.
  if (error) folder = path.parent_path();
  // A bare name such as "words.txt" has an empty parent, shown as ".".
  if (folder.empty()) folder = std::filesystem::path(".");
  return {folder.string(), path.filename().string()};
}

bool Exists(const std::string& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

// Word lists and frequency files larger than this are refused, so that memory stays bounded.
constexpr std::streamoff MaxLexiconFileBytes = std::streamoff{256} << 20;

std::string ReadLexiconFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\". " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  // The size comes from seeking to the end; tellg gives -1 on failure, caught just below.
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("Cannot read file \"" + name + "\".");
  if (size > MaxLexiconFileBytes) throw std::runtime_error("File too large: \"" + name + "\"");
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  // A short read, such as from a file that shrank after it was measured, is an error rather than a
  // truncated text.
  if (in.gcount() != size) throw std::runtime_error("Cannot read file \"" + name + "\".");
  return text;
}

} // namespace

std::string DictionaryErrorMessage(const TGlidraDictionary& dictionary, bool lookup,
                                   const std::string& cause) {
  // The folder shown is the dictionary's; only the name is taken from the word list.
  const auto [folder, dictionaryName] = FolderAndName(dictionary.DictionaryFileName);
  const std::string wordListName = FolderAndName(dictionary.WordListFileName).second;
  const std::string because = " (" + cause + ")";
  if (lookup) {
    // A missing dictionary outranks whatever the cause says.
    if (!Exists(dictionary.DictionaryFileName))
      return dictionaryName + " not found in " + folder +
             ": right-click the keyboard and choose Compile" + because;
    // Chosen by exact match of the cause text: "Seek error" gives "The dictionary worddict.dat in
    // … is damaged", any other cause "Cannot read the dictionary …".
    const bool damaged =
        cause == "Read error" || cause == "Seek error" || cause == "Damaged dictionary";
    return (damaged ? "The dictionary " + dictionaryName + " in " + folder + " is damaged"
                    : "Cannot read the dictionary " + dictionaryName + " in " + folder) +
           ": right-click the keyboard and choose Compile to rebuild it from " + wordListName +
           because;
  }
  const auto [listFolder, listName] = FolderAndName(dictionary.WordListFileName);
  // For a compile error, a missing word list is the first thing named.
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

std::string LexiconErrorMessage(const std::string& wordListFile, const std::string& frequencyFile,
                                const std::string& cause) {
  const auto [folder, listName] = FolderAndName(wordListFile);
  const std::string because = " (" + cause + ")";
  if (!Exists(wordListFile))
    return listName + " not found in " + folder +
           ": put the word list there (UTF-8, one word per line), then right-click the keyboard "
           "and choose Compile" +
           because;
  // The word list exists, so the failure is blamed on the contents of both files.
  return "Cannot match whole strokes with " + listName + " and " +
         FolderAndName(frequencyFile).second + " in " + folder +
         ": check both files, then right-click the keyboard and choose Compile" + because;
}

void DrawCompilingPanel(TPainter& painter, TSize size, const TWindowColors& colors,
                        int32_t percent) {
  const int32_t w = size.Width, h = size.Height;
  painter.FillRect(0, 0, w, h, colors.Face);
  // A raised one-pixel bevel: light along the top and left, shadow along the bottom and right.
  painter.FillRect(0, 0, w, 1, colors.Light);
  painter.FillRect(0, 0, 1, h, colors.Light);
  painter.FillRect(0, h - 1, w, h, colors.Shadow);
  painter.FillRect(w - 1, 0, w, h, colors.Shadow);
  painter.SetFont(32, true, colors.Text);
  const TSize extent = painter.TextExtent(CompilingText);
  // For h = 373 and a text 40 high, (373 - 40) * 0.5 = 166.5 rounds half-even to 166; the
  // percentage goes directly below, at top + 40.
  const int32_t top = RoundHalfEven((h - extent.Height) * 0.5);
  painter.TextOut(RoundHalfEven((w - extent.Width) * 0.5), top, CompilingText);
  // The default of -1 shows the title alone.
  if (percent < 0) return;
  const std::u16string figure = UTF8ToUTF16(std::to_string(percent) + "%");
  const TSize figureExtent = painter.TextExtent(figure);
  painter.TextOut(RoundHalfEven((w - figureExtent.Width) * 0.5), top + extent.Height, figure);
}

TKeyboardController::TKeyboardController(TKeyboardWindow& window, TKeyOutput& output,
                                         TMillisecondClock& clock)
    : Window(window), Output(output), Clock(clock), Timeline(clock) {
  // FormCreate runs here and FormDestroy in the destructor, so Engine, Picture and Capture exist
  // for the controller's whole life.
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
  Capture->MatchStroke = [this](const TGlidraPath& path) { return MatchStroke(path); };
}

void TKeyboardController::FormDestroy() {
  // Capture holds references to Engine, so it is destroyed before Engine.
  Capture.reset();
  Picture = TKeyboardPicture();
  Engine.reset();
}

void TKeyboardController::Resize(TSize clientSize, double scale) {
  // Client is in 100 % pixels: a window 1358 wide at 150 % gives 1358 / 1.5 = 905.33, which rounds
  // to 905.
  Client = {FromWindow(clientSize.Width), FromWindow(clientSize.Height)};
  // Scale folds the zoom in: device pixels per controller pixel.
  Scale = scale * Zoom();
}

int32_t TKeyboardController::FromWindow(int32_t v) const {
  // Rounded: a point of the keyboard at 100 % comes back to itself from every larger size.
  return static_cast<int32_t>(std::lround(v / Zoom()));
}

TSize TKeyboardController::WantedClientSize() const {
  const int32_t height =
      ClientSize.Height + (Settings.MatchWholeStroke ? CandidateStripHeight96 : 0);
  // At 150 % with the strip: 905 * 1.5 = 1357.5 rounds to 1358, and 413 * 1.5 = 619.5 rounds to
  // 620.
  return {static_cast<int32_t>(std::lround(ClientSize.Width * Zoom())),
          static_cast<int32_t>(std::lround(height * Zoom()))};
}

int32_t TKeyboardController::StripHeight() const {
  if (!Settings.MatchWholeStroke) return 0;
  // The strip takes its 96-dpi share of the client height: a client of 400 gives 400 * 40 / 413 =
  // 38.7, which rounds to 39.
  return RoundHalfEven(Client.Height * double(CandidateStripHeight96) /
                       (ClientSize.Height + CandidateStripHeight96));
}

int32_t TKeyboardController::PaintBoxTop() const {
  return StripHeight();
}

TSize TKeyboardController::PaintBoxSize() const {
  // The bottom face strip, 373 - 369 = 4 at 96 dpi, is scaled the same way; with 413 of client
  // height it stays 4, leaving 413 - 40 - 4 = 369 for the box.
  const int32_t bottom =
      RoundHalfEven(Client.Height * double(ClientSize.Height - PaintBoxSize96.Height) /
                    (ClientSize.Height + (Settings.MatchWholeStroke ? CandidateStripHeight96 : 0)));
  return {Client.Width, Client.Height - StripHeight() - bottom};
}

std::vector<std::string> TKeyboardController::StripWords() const {
  std::vector<std::string> words;
  // The typed word is skipped, and at most CandidateCells words are kept.
  for (size_t i = 0; i < Candidates.size() && words.size() < CandidateCells; ++i)
    if (i != TypedCandidate) words.push_back(Candidates[i]);
  return words;
}

void TKeyboardController::LoadSettings() {
  // A read or apply failure is reported on the error line; the hint logic below runs either way.
  Handle(TTask::Other, [&] { ApplySettings(ReadKeyboardSettings(SettingsFileName)); });
  if (Settings.HintShown) return;
  // HintShown is set even when whole strokes are already matched, so the hint is never offered
  // later.
  if (!Settings.MatchWholeStroke) Hint = FirstStartHint;
  Settings.HintShown = true;
  // Without a folder that can be written the hint comes again: better than an error at start.
  try {
    WriteKeyboardSettings(SettingsFileName, Settings);
  } catch (...) {
  }
  Window.RepaintNow();
}

void TKeyboardController::SetMatchWholeStroke(bool on) {
  if (Compiling || on == Settings.MatchWholeStroke) return;
  // The change is made on a copy so that ApplySettings can compare the new settings with the old.
  TKeyboardSettings settings = Settings;
  settings.MatchWholeStroke = on;
  Handle(TTask::Other, [&] { ApplySettings(settings); });
  StoreSettings();
}

void TKeyboardController::SetTypingRules(bool backspaceDeletesWord, bool sentenceCapitals,
                                         bool spaceAfterPunctuation) {
  TKeyboardSettings settings = Settings;
  settings.BackspaceDeletesWord = backspaceDeletesWord;
  settings.SentenceCapitals = sentenceCapitals;
  settings.SpaceAfterPunctuation = spaceAfterPunctuation;
  // All three rules are compared together; nothing is written when none changed.
  if (Compiling || settings == Settings) return;
  Handle(TTask::Other, [&] { ApplySettings(settings); });
  StoreSettings();
}

void TKeyboardController::SetSizePercent(int32_t percent) {
  // Sizes outside KeyboardSizes, unchanged sizes and changes during a compile are ignored, so no
  // file is written.
  if (Compiling || percent == Settings.SizePercent ||
      std::ranges::find(KeyboardSizes, percent) == std::end(KeyboardSizes))
    return;
  TKeyboardSettings settings = Settings;
  settings.SizePercent = percent;
  Handle(TTask::Other, [&] { ApplySettings(settings); });
  StoreSettings();
}

void TKeyboardController::KeepWindowPosition(TWindowPosition position) {
  // An unmoved window causes no write.
  if (Settings.Position == position) return;
  Settings.Position = position;
  try {
    WriteKeyboardSettings(SettingsFileName, Settings);
  } catch (...) {
  }
}

void TKeyboardController::StoreSettings() {
  // A failed write is reported as a Settings task, whose message names the file.
  Handle(TTask::Settings, [&] { WriteKeyboardSettings(SettingsFileName, Settings); });
}

std::vector<TMenuItem> TKeyboardController::ContextMenu() {
  // The actions read the state when chosen: a window may keep its items.
  const TKeyboardSettings& now = Settings;
  std::vector<TMenuItem> menu;
  menu.push_back({"&Compile", false, false, [this] { Compile1Click(); }, {}});
  menu.push_back({"&Match whole stroke",
                  true,
                  now.MatchWholeStroke,
                  [this] { SetMatchWholeStroke(!Settings.MatchWholeStroke); },
                  {}});
  if (now.MatchWholeStroke) {
    menu.push_back({"&Backspace deletes a stroked word",
                    true,
                    now.BackspaceDeletesWord,
                    [this] {
                      SetTypingRules(!Settings.BackspaceDeletesWord, Settings.SentenceCapitals,
                                     Settings.SpaceAfterPunctuation);
                    },
                    {}});
    menu.push_back({"Sentence &capitals",
                    true,
                    now.SentenceCapitals,
                    [this] {
                      SetTypingRules(Settings.BackspaceDeletesWord, !Settings.SentenceCapitals,
                                     Settings.SpaceAfterPunctuation);
                    },
                    {}});
    menu.push_back({"S&pace after punctuation",
                    true,
                    now.SpaceAfterPunctuation,
                    [this] {
                      SetTypingRules(Settings.BackspaceDeletesWord, Settings.SentenceCapitals,
                                     !Settings.SpaceAfterPunctuation);
                    },
                    {}});
  }
  // The parent has no action; its submenu checks the current size.
  TMenuItem size{"&Size", false, false, nullptr, {}};
  for (const int32_t percent : KeyboardSizes)
    size.Submenu.push_back({std::to_string(percent) + "%",
                            true,
                            percent == now.SizePercent,
                            [this, percent] { SetSizePercent(percent); },
                            {}});
  menu.push_back(std::move(size));
  return menu;
}

void TKeyboardController::ApplySettings(const TKeyboardSettings& settings) {
  // Taken before Settings changes, so that a strip coming or going, or a new zoom, leads to one
  // ResizeClient.
  const TSize before = WantedClientSize();
  const bool decoderChanged = settings.MatchWholeStroke != Settings.MatchWholeStroke;
  Settings = settings;
  // Candidates of the other decoder would not belong to the new mode.
  if (decoderChanged) Candidates.clear();
  // Left default while whole strokes are off: the rules apply only while matching.
  TTypingRules rules;
  if (Settings.MatchWholeStroke)
    rules = {Settings.BackspaceDeletesWord, Settings.SentenceCapitals,
             Settings.SpaceAfterPunctuation};
  Capture->Rules = rules;
  if (!Settings.MatchWholeStroke) Lexicon.reset();
  if (WantedClientSize() != before) Window.ResizeClient(WantedClientSize());
  // Built only when missing, and after the resize; a failure is reported as a Lexicon task and
  // leaves Lexicon null.
  if (Settings.MatchWholeStroke && !Lexicon) Handle(TTask::Lexicon, [&] { BuildLexicon(); });
  Window.RepaintNow();
}

void TKeyboardController::BuildLexicon() {
  // The old lexicon goes first: two at a time would double the memory.
  Lexicon.reset();
  Candidates.clear();
  const std::string words = ReadLexiconFile(Engine->Dictionary->WordListFileName);
  // A missing frequency file gives empty frequencies.
  const std::string frequencies =
      Exists(WordFrequencyFileName) ? ReadLexiconFile(WordFrequencyFileName) : std::string();
  TGlidra area;
  area.SetLayout(DefaultLayout);
  // A separate engine laid out at the 96-dpi paint box gives key positions that do not depend on
  // the window's size; MatchStroke scales strokes into that area.
  area.LayOutKeys(PaintBoxSize96.Width, PaintBoxSize96.Height);
  try {
    Lexicon =
        std::make_unique<TShapeDecoder>(area.LayoutData.Keys, area.KeyWidth, words, frequencies);
  } catch (const std::runtime_error& e) { // a damaged line of the frequency file
    // The decoder's runtime errors are prefixed with the frequency file's name.
    throw std::runtime_error(WordFrequencyFileName + ", " + e.what());
  }
}

std::string TKeyboardController::MatchStroke(const TGlidraPath& path) {
  Candidates.clear();
  // Reset on every stroke, so no candidates outlive a stroke that has no lexicon.
  TypedCandidate = 0;
  const TSize box = PaintBoxSize();
  // A box of zero width or height returns early, before the division below.
  if (!Lexicon || box.Width < 1 || box.Height < 1) return {};
  // The lexicon's keyboard area has the 96-dpi size of the paint box.
  const double sx = double(PaintBoxSize96.Width) / box.Width;
  const double sy = double(PaintBoxSize96.Height) / box.Height;
  TGlidraPath stroke;
  // Count is clamped to the points held, so the copy never reads past Points.
  stroke.Count = std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Points.size()));
  stroke.Points.assign(path.Points.begin(), path.Points.begin() + stroke.Count);
  for (TPathPoint& p : stroke.Points) {
    p.X *= sx;
    p.Y *= sy;
  }
  // One more than the cells is asked for, as the typed word is left out of the strip.
  for (TShapeCandidate& c : Lexicon->Decode(stroke, 1 + CandidateCells))
    Candidates.push_back(std::move(c.Word));
  // The best word is the one typed; TypedCandidate stays 0.
  return Candidates.empty() ? std::string() : Candidates.front();
}

void TKeyboardController::CandidateClick(int32_t x) {
  const int32_t cell = CandidateCellAt(Client.Width, x);
  // Clicks past the last shown word are ignored.
  if (cell < 0 || static_cast<size_t>(cell) >= StripWords().size()) return;
  // The strip leaves out the typed word.
  const size_t chosen = static_cast<size_t>(cell) + (static_cast<size_t>(cell) >= TypedCandidate);
  // When the capture declines, neither the typed word nor the strip changes.
  if (!Capture->ReplaceWord(Candidates[chosen])) return;
  TypedCandidate = chosen;
  Window.RepaintNow();
}

void TKeyboardController::Paint(TPainter& painter) {
  try {
    if (Compiling) {
      DrawCompilingPanel(painter, Client, Colors, CompilePercent);
      return;
    }
    const int32_t top = PaintBoxTop();
    if (top > 0) {
      std::vector<std::u16string> words;
      for (const std::string& word : StripWords()) words.push_back(UTF8ToUTF16(word));
      DrawCandidateStrip(painter, {Client.Width, top}, words);
    }
    PaintBoxKeyboardPaint(painter);
    const TSize box = PaintBoxSize();
    // An error outranks the hint.
    const std::string& message = Error.empty() ? Hint : Error;
    if (!message.empty())
      DrawErrorLine(painter, {box.Width, top + box.Height}, UTF8ToUTF16(message));
    // The face-coloured strip below the paint box.
    painter.FillRect(0, top + box.Height, Client.Width, Client.Height, Colors.Face);
  } catch (...) {
    // No repaint from here: the next paint would fail the same way.
    painter.FillRect(0, 0, Client.Width, Client.Height, KeyboardBackgroundColor);
    // No repaint, as a repaint would call Paint again from inside Paint.
    Report(CurrentErrorMessage(), false);
  }
}

void TKeyboardController::PaintBoxKeyboardPaint(TPainter& painter) {
  const TKeyboardView view{Capture->Path, Capture->Capturing, Capture->CapsLock,
                           Capture->ShiftOnce};
  // The frame is composed for the current box size and scale, then drawn below the candidate
  // strip.
  ComposeKeyboardFrame(Picture, *Engine, view, PaintBoxSize(), Scale);
  painter.Draw(0, PaintBoxTop(), *Picture.FrameBitmap);
}

void TKeyboardController::PaintBoxKeyboardMouseDown(TMouseButton button, int32_t windowX,
                                                    int32_t windowY, uint64_t time) {
  if (Compiling) return;
  const int32_t x = FromWindow(windowX), y = FromWindow(windowY);
  const int32_t top = PaintBoxTop();
  // Only a left press uses the strip; a right press there falls through to the box test below and
  // is ignored.
  if (button == TMouseButton::Left && y >= 0 && y < top) {
    Handle(TTask::Other, [&] { CandidateClick(x); });
    return;
  }
  const TSize box = PaintBoxSize();
  // Presses outside the paint box do nothing.
  if (x < 0 || y < top || x >= box.Width || y - top >= box.Height) return;
  Handle(TTask::Other, [&] {
    // The hint goes with the next press, the error line with the next tap or stroke.
    Hint.clear();
    // Only a left press clears the error line.
    if (button == TMouseButton::Left) Error.clear();
    Capture->MouseDown(button, x, y - top, Timeline.Time(time));
    AfterCapture();
    // The menu opens only after the capture has handled the press.
    if (button == TMouseButton::Right) Window.OpenContextMenu(windowX, windowY);
  });
}

void TKeyboardController::PaintBoxKeyboardMouseMove(int32_t x, int32_t y, uint64_t time) {
  if (Compiling) return;
  Handle(TTask::Other, [&] {
    Capture->MouseMove(FromWindow(x), FromWindow(y) - PaintBoxTop(), Timeline.Time(time));
    AfterCapture();
  });
}

void TKeyboardController::PaintBoxKeyboardMouseUp(uint64_t time) {
  if (Compiling) return;
  // Errors here are dictionary lookups and get the lookup message.
  Handle(TTask::Lookup, [&] { Capture->MouseUp(Timeline.Time(time)); });
  // After a failed lookup too: the held Backspace has ended.
  AfterCapture();
}

void TKeyboardController::TimerTick() {
  // The timer fires once; clearing TimerDue lets AfterCapture start it again when another repeat
  // is due.
  TimerDue = -1;
  if (Compiling) return;
  Handle(TTask::Other, [&] { Capture->RepeatBackspace(); });
  AfterCapture();
}

void TKeyboardController::AfterCapture() {
  if (!Capture->HasReplaceableWord() && !Candidates.empty()) {
    Candidates.clear();
    Window.RepaintNow();
  }
  const int64_t due = Capture->NextRepeatDue();
  // An unchanged due time leaves the running timer alone.
  if (due == TimerDue) return;
  TimerDue = due;
  if (due < 0) {
    Window.StartTimer(-1);
    return;
  }
  // An overdue repeat fires at once; one further off than a second waits 1000 ms, and TimerTick
  // then schedules again. A repeat due in 250 ms waits 250.
  Window.StartTimer(
      static_cast<int32_t>(std::clamp<int64_t>(due - Clock.NowMilliseconds(), 0, 1000)));
}

void TKeyboardController::Compile1Click() {
  if (Compiling) return;
  Handle(TTask::Compile, [&] {
    Error.clear();
    Compiling = true;
    CompilePercent = 0;
    Window.RepaintNow();
    // The panel is flushed to the screen before the compile blocks the thread.
    Window.ProcessPendingPaints();
    std::exception_ptr failure;
    try {
      // Repainted here, on this thread, while the compile waits: no events are handled.
      Engine->Dictionary->Compile([this](int32_t percent) {
        CompilePercent = percent;
        Window.RepaintNow();
      });
    } catch (...) {
      // The exception is held so that Compiling can be reset before Handle reports it with the
      // compile message.
      failure = std::current_exception();
    }
    // The lexicon follows the word list just compiled.
    if (!failure && Settings.MatchWholeStroke) Handle(TTask::Lexicon, [&] { BuildLexicon(); });
    // Hidden also when the compile fails: the error then shows over the keyboard.
    Compiling = false;
    // Rethrown only after Compiling is false, so the report's repaint shows the keyboard with the
    // error.
    if (failure) std::rethrow_exception(failure);
    Window.RepaintNow();
    Window.ProcessPendingPaints();
  });
}

void TKeyboardController::Button1Click() {
  // Errors from dropping the stroke are reported like any other event's.
  Handle(TTask::Other, [&] { Capture->ClearPath(); });
}

template <typename F> void TKeyboardController::Handle(TTask task, F&& handler) noexcept {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    // Out of memory is reported plainly, without building a longer message.
    Report("Out of memory", true);
  } catch (...) {
    std::string message = CurrentErrorMessage();
    // Building the message may itself throw; the plain cause is then kept.
    try {
      if (task == TTask::Lookup || task == TTask::Compile)
        message = DictionaryErrorMessage(*Engine->Dictionary, task == TTask::Lookup, message);
      else if (task == TTask::Lexicon)
        message = LexiconErrorMessage(Engine->Dictionary->WordListFileName, WordFrequencyFileName,
                                      message);
      else if (task == TTask::Settings)
        message = "Cannot keep the choice in " + SettingsFileName + ": check that the folder " +
                  "can be written (" + message + ")";
    } catch (...) {
    }
    Report(message, true);
  }
}

void TKeyboardController::Report(const std::string& message, bool repaint) noexcept {
  try {
    // An empty message becomes "Error" so that the error line still shows.
    Error = message.empty() ? "Error" : message;
    Window.ShowError(Error);
    if (repaint) Window.RepaintNow();
  } catch (...) {
  }
}

} // namespace glidra
