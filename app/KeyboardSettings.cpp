#include "app/KeyboardSettings.h"

#include <fstream>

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

} // namespace

std::string FormatKeyboardSettings(const TKeyboardSettings& settings) {
  return std::string("# Glidra keyboard settings\n") +
         "decoder=" + (settings.MatchWholeStroke ? "shape" : "corner") + "\n";
}

TKeyboardSettings ParseKeyboardSettings(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TKeyboardSettings settings;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (name == "decoder") {
      if (value != "shape" && value != "corner") return {};
      settings.MatchWholeStroke = value == "shape";
    }
  }
  return settings;
}

TKeyboardSettings ReadKeyboardSettings(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  std::string text(static_cast<size_t>(MaxSettingsBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || in.gcount() > MaxSettingsBytes) return {};
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseKeyboardSettings(text);
}

void WriteKeyboardSettings(const std::string& fileName, const TKeyboardSettings& settings) {
  ReplaceFileContents(fileName, FormatKeyboardSettings(settings));
}

} // namespace glidra
