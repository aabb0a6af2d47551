/*
 * Stores keyboard settings as a text file of name=value lines with # comments, and checks a saved
 * window position against the screens. ParseKeyboardSettings is the inverse of
 * FormatKeyboardSettings. Unknown names are ignored, but any malformed line or bad value makes the
 * whole parse return default settings. ReadKeyboardSettings loads at most MaxSettingsBytes and
 * parses it. WriteKeyboardSettings formats the settings and hands the text to ReplaceFileContents.
 */
#include "app/KeyboardSettings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "dictionary/FileReplacement.h"

namespace glidra {

namespace {

constexpr std::streamsize MaxSettingsBytes = 64 * 1024;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

// A decimal number of at most 9 digits with an optional minus sign.
std::optional<int32_t> ParseInteger(std::string_view s) {
  const bool negative = s.starts_with('-');
  if (negative) s.remove_prefix(1);
  // At most 9 digits keeps value * 10 + digit within int32, since the largest is 999999999; a lone
  // minus sign is empty here and rejected.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

} // namespace

bool PositionOnScreen(TWindowPosition position, int32_t width,
                      const std::vector<TScreenArea>& screens) {
  const int64_t left = position.X, top = position.Y;
  // Checks only a 30-pixel-high strip at the top of the window. 64-bit arithmetic keeps the edge
  // sums from overflowing.
  const int64_t right = left + std::max(width, 0), bottom = top + 30;
  for (const TScreenArea& s : screens) {
    const int64_t overlapX =
        std::min<int64_t>(right, int64_t{s.X} + s.Width) - std::max<int64_t>(left, s.X);
    const int64_t overlapY =
        std::min<int64_t>(bottom, int64_t{s.Y} + s.Height) - std::max<int64_t>(top, s.Y);
    // At least 100 by 10 pixels of that strip must lie on one screen. At -50, 0 with width 200 on
    // a 1920 by 1080 screen at the origin, the overlap is 150 by 30, so this is true.
    if (overlapX >= 100 && overlapY >= 10) return true;
  }
  return false;
}

std::string FormatKeyboardSettings(const TKeyboardSettings& settings) {
  std::string text = std::string("# Glidra keyboard settings\n") +
                     "decoder=" + (settings.MatchWholeStroke ? "shape" : "corner") + "\n" +
                     "backspace-word=" + OnOff(settings.BackspaceDeletesWord) + "\n" +
                     "sentence-capitals=" + OnOff(settings.SentenceCapitals) + "\n" +
                     "punctuation-space=" + OnOff(settings.SpaceAfterPunctuation) + "\n" +
                     "size=" + std::to_string(settings.SizePercent) + "\n";
  // Position and hint are written only when set, so a parse leaves them at their defaults.
  if (settings.Position)
    text += "position=" + std::to_string(settings.Position->X) + "," +
            std::to_string(settings.Position->Y) + "\n";
  if (settings.HintShown) text += "hint=shown\n";
  return text;
}

TKeyboardSettings ParseKeyboardSettings(std::string_view text) {
  // Skips a UTF-8 byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TKeyboardSettings settings;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // A last line without a newline is taken whole and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    // Any non-comment line without '=' discards everything parsed so far.
    if (equals == std::string_view::npos) return {};
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // The three on/off settings share one validation path through this pointer.
    bool* flag = name == "backspace-word"      ? &settings.BackspaceDeletesWord
                 : name == "sentence-capitals" ? &settings.SentenceCapitals
                 : name == "punctuation-space" ? &settings.SpaceAfterPunctuation
                                               : nullptr;
    if (name == "decoder") {
      if (value != "shape" && value != "corner") return {};
      settings.MatchWholeStroke = value == "shape";
    } else if (flag) {
      if (value != "on" && value != "off") return {};
      *flag = value == "on";
    } else if (name == "size") {
      const std::optional<int32_t> percent = ParseInteger(value);
      // Only the sizes listed in KeyboardSizes are accepted.
      if (!percent || std::ranges::find(KeyboardSizes, *percent) == std::end(KeyboardSizes))
        return {};
      settings.SizePercent = *percent;
    } else if (name == "position") {
      const size_t comma = value.find(',');
      if (comma == std::string_view::npos) return {};
      const std::optional<int32_t> x = ParseInteger(Trimmed(value.substr(0, comma)));
      const std::optional<int32_t> y = ParseInteger(Trimmed(value.substr(comma + 1)));
      if (!x || !y) return {};
      settings.Position = TWindowPosition{*x, *y};
    } else if (name == "hint") {
      if (value != "shown") return {};
      settings.HintShown = true;
    }
  }
  return settings;
}

TKeyboardSettings ReadKeyboardSettings(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  std::string text(static_cast<size_t>(MaxSettingsBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // One byte more than the limit is requested, so a count above the limit means the file is too
  // large. Only bad() is checked, because a short file sets eof and fail as a normal outcome.
  if (in.bad() || in.gcount() > MaxSettingsBytes) return {};
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseKeyboardSettings(text);
}

void WriteKeyboardSettings(const std::string& fileName, const TKeyboardSettings& settings) {
  ReplaceFileContents(fileName, FormatKeyboardSettings(settings));
}

} // namespace glidra
