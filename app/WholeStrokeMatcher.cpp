#include "app/WholeStrokeMatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/KeyboardRendering.h"
#include "keyboard/Keyboard.h"

namespace glidra {

namespace {

// Word lists and frequency files larger than this are refused, so that memory stays bounded.
constexpr std::streamoff MaxLexiconFileBytes = std::streamoff{256} << 20;

std::string ReadLexiconFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\". " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("Cannot read file \"" + name + "\".");
  if (size > MaxLexiconFileBytes) throw std::runtime_error("File too large: \"" + name + "\"");
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  if (in.gcount() != size) throw std::runtime_error("Cannot read file \"" + name + "\".");
  return text;
}

bool Exists(const std::string& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

} // namespace

TWholeStrokeMatcher::TWholeStrokeMatcher(TSize area) : Area(area) {}

TWholeStrokeMatcher::~TWholeStrokeMatcher() = default;

void TWholeStrokeMatcher::Build(const std::string& wordListFile, const std::string& frequencyFile) {
  // The old lexicon goes first: two at a time would double the memory.
  Lexicon.reset();
  Candidates.clear();
  const std::string words = ReadLexiconFile(wordListFile);
  const std::string frequencies =
      Exists(frequencyFile) ? ReadLexiconFile(frequencyFile) : std::string();
  // The keyboard model alone gives the key geometry; on the heap, as its key tables are large.
  const auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout(DefaultLayout);
  keyboard->LayOutKeys(Area.Width, Area.Height);
  try {
    Lexicon = std::make_unique<TShapeDecoder>(keyboard->LayoutData.Keys, keyboard->KeyWidth, words,
                                              frequencies);
  } catch (const std::runtime_error& e) { // a damaged line of the frequency file
    throw std::runtime_error(frequencyFile + ", " + e.what());
  }
}

void TWholeStrokeMatcher::Clear() {
  Lexicon.reset();
  Candidates.clear();
}

std::string TWholeStrokeMatcher::Match(const TGlidraPath& path, TSize box) {
  Candidates.clear();
  Typed = 0;
  if (!Lexicon || box.Width < 1 || box.Height < 1) return {};
  // The lexicon's keyboard area has the 96-dpi size of the paint box.
  const double sx = double(Area.Width) / box.Width;
  const double sy = double(Area.Height) / box.Height;
  TGlidraPath stroke;
  stroke.Count = std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Points.size()));
  stroke.Points.assign(path.Points.begin(), path.Points.begin() + stroke.Count);
  for (TPathPoint& p : stroke.Points) {
    p.X *= sx;
    p.Y *= sy;
  }
  for (TShapeCandidate& c : Lexicon->Decode(stroke, 1 + CandidateCells))
    Candidates.push_back(std::move(c.Word));
  return Candidates.empty() ? std::string() : Candidates.front();
}

std::vector<std::string> TWholeStrokeMatcher::StripWords() const {
  std::vector<std::string> words;
  for (size_t i = 0; i < Candidates.size() && words.size() < CandidateCells; ++i)
    if (i != Typed) words.push_back(Candidates[i]);
  return words;
}

bool TWholeStrokeMatcher::ReplaceFromStrip(int32_t cell,
                                           const std::function<bool(const std::string&)>& replace) {
  if (cell < 0 || static_cast<size_t>(cell) >= StripWords().size()) return false;
  // The strip leaves out the typed word.
  const size_t chosen = static_cast<size_t>(cell) + (static_cast<size_t>(cell) >= Typed);
  if (!replace(Candidates[chosen])) return false;
  Typed = chosen;
  return true;
}

} // namespace glidra
