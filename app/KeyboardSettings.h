// The keyboard's settings, kept across starts in a small text file in the working folder: one
// "name=value" line per setting. A missing, unreadable or damaged file means the defaults; the
// file is always replaced whole, so that a failed write leaves the old settings.
#pragma once

#include <string>
#include <string_view>

namespace glidra {

inline constexpr const char* SettingsName = "settings.txt";

struct TKeyboardSettings {
  // Strokes go to the whole-stroke decoder (with its candidate strip) instead of the key-string
  // lookup.
  bool MatchWholeStroke = false;
  bool operator==(const TKeyboardSettings&) const = default;
};

// The file's text: "decoder=shape" or "decoder=corner", after a comment line.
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
