// The keyboard's settings, kept across starts in a small text file in the working folder: one
// "name=value" line per setting. A missing, unreadable or damaged file means the defaults; the
// file is always replaced whole, so that a failed write leaves the old settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glidra {

inline constexpr const char* SettingsName = "settings.txt";

// The sizes the keyboard can be shown at, in percent of its own.
inline constexpr int32_t KeyboardSizes[] = {100, 125, 150, 200};

// Where the top-left corner of the keyboard window was, in the window system's screen units.
struct TWindowPosition {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TWindowPosition&) const = default;
};

// A rectangle of the screen, in the window system's screen units.
struct TScreenArea {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Whether a window of width `width` at position can still be grabbed: the top 30 units of it
// (its title bar) overlap one of the screens by at least 100 x 10 units. A position kept from a
// screen that is gone is then given up for the default place.
bool PositionOnScreen(TWindowPosition position, int32_t width,
                      const std::vector<TScreenArea>& screens);

struct TKeyboardSettings {
  // Strokes go to the whole-stroke decoder (with its candidate strip) instead of the key-string
  // lookup.
  bool MatchWholeStroke = false;
  // While whole strokes are matched: a Backspace right after a stroked word takes it back
  // whole; a stroked word begins with a capital after the end of a sentence; a stroked word
  // after punctuation gets a space in front.
  bool BackspaceDeletesWord = true;
  bool SentenceCapitals = true;
  bool SpaceAfterPunctuation = true;
  // One of KeyboardSizes.
  int32_t SizePercent = 100;
  // Where the window was; none: the window system's default place.
  std::optional<TWindowPosition> Position;
  // The first start's hint has been shown in this folder.
  bool HintShown = false;
  bool operator==(const TKeyboardSettings&) const = default;
};

// The file's text after a comment line: "decoder=shape" or "decoder=corner";
// "backspace-word=", "sentence-capitals=", "punctuation-space=" each "on" or "off"; "size=" one
// of KeyboardSizes; "position=X,Y" when there is one; "hint=shown" once shown.
std::string FormatKeyboardSettings(const TKeyboardSettings& settings);
// The settings of a file's text. Empty lines and lines starting with '#' are skipped, and so are
// unknown names (a later version's settings); any other line that is not "name=value" with a
// known value makes the whole text damaged, which gives the defaults.
TKeyboardSettings ParseKeyboardSettings(std::string_view text);

// The settings in fileName; the defaults when it is missing, unreadable, larger than 64 KiB or
// damaged. Never throws but for want of memory.
TKeyboardSettings ReadKeyboardSettings(const std::string& fileName);
// Replaces fileName with the settings; throws what ReplaceFileContents throws.
void WriteKeyboardSettings(const std::string& fileName, const TKeyboardSettings& settings);

} // namespace glidra
