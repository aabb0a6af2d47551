/*
 * Picks the keyboard's working folder and sets up a per-user data folder. ChooseWorkingFolder
 * decides between the current folder and the data folder. ProvideWordList and ProvideFiles copy
 * missing files in, and NeedsDictionary with CompileDictionary builds the dictionary when it is
 * absent. Every copy goes through CopyComplete, which writes a ".part" file and renames it, so a
 * target appears only once it is whole. Targets that exist are skipped, and failures surface as
 * std::runtime_error with the paths quoted in UTF-8.
 */
#include "app/DataFolder.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "dictionary/Dictionary.h"
#include "dictionary/WordShaper.h"
#include "keyboard/Keyboard.h"

namespace glidra {

namespace fs = std::filesystem;

namespace {

// The corner-key strings of a keyboard model's layout, for the dictionary's compiler.
class TKeyboardShaper : public TWordShaper {
public:
  // Holds only a reference: the keyboard must outlive the shaper, as in CompileDictionary, where
  // the shaper is destroyed before the keyboard it points to.
  explicit TKeyboardShaper(const TGlidraKeyboard& keyboard) : Keyboard(keyboard) {}
  std::string WordToShape(std::string_view word) const override {
    return Keyboard.WordToShape(word);
  }

private:
  const TGlidraKeyboard& Keyboard;
};

bool Exists(const fs::path& p) {
  // Errors such as a denied permission count as absence rather than throwing.
  std::error_code ignored;
  return fs::exists(p, ignored);
}

// UTF-8 on every platform (Windows keeps names in UTF-16).
std::string Quoted(const fs::path& p) {
  const std::u8string name = p.u8string();
  std::string quoted(1, '"');
  // char8_t and char are distinct types, so the UTF-8 bytes are appended one by one rather than
  // assigned.
  quoted.append(name.begin(), name.end());
  return quoted += '"';
}

// Copies source to target through a temporary name, renamed when complete, so that an
// interrupted copy never passes for the file.
void CopyComplete(const fs::path& source, const fs::path& target) {
  fs::path part = target;
  part += ".part";
  std::error_code error;
  // overwrite_existing lets a ".part" file left by an interrupted earlier run be replaced.
  fs::copy_file(source, part, fs::copy_options::overwrite_existing, error);
  // The rename runs only after a successful copy; an error from either step reaches the cleanup
  // below.
  if (!error) fs::rename(part, target, error);
  if (error) {
    std::error_code ignored;
    // The ".part" file may not exist when the copy itself failed, so this error is ignored.
    fs::remove(part, ignored);
    throw std::runtime_error("Cannot copy " + Quoted(source) + " into " +
                             Quoted(target.parent_path()) + ". " + error.message());
  }
}

} // namespace

TWorkingFolder ChooseWorkingFolder(const fs::path& current, const fs::path& dataFolder,
                                   const fs::path& programData) {
  std::error_code ignored; // false also when either folder does not exist
  const bool reserved =
      fs::equivalent(current, dataFolder, ignored) || fs::equivalent(current, programData, ignored);
  // A reserved folder never counts, even with both files in it, so a start from the program's
  // folder falls through to the data folder.
  if (!reserved && (Exists(current / WordListName) || Exists(current / DictionaryName)))
    return {current, false};
  return {dataFolder, true};
}

fs::path ProvideWordList(const fs::path& folder, const std::vector<fs::path>& sources) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("Cannot create the folder " + Quoted(folder) + ". " + error.message());
  const fs::path target = folder / WordListName;
  // An empty path tells the caller that nothing was copied; the list already there is left as it
  // is.
  if (Exists(target)) return {};

  std::string tried;
  for (const fs::path& source : sources) {
    // Each source is named before it is checked, so the message lists missing sources too.
    tried += (tried.empty() ? "" : ", ") + Quoted(source);
    // Missing sources and ones that are not regular files are skipped.
    if (!fs::is_regular_file(source, error)) continue;
    // A failed copy throws here instead of trying the next source.
    CopyComplete(source, target);
    return source;
  }
  throw std::runtime_error("No word list found (tried " + (tried.empty() ? "none" : tried) +
                           "). Put a word list, one word per line, into " + Quoted(folder) +
                           " as \"words.txt\" and choose Compile from the keyboard's menu.");
}

std::vector<std::string> ProvideFiles(const fs::path& folder, const fs::path& source,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> copied;
  std::error_code error;
  for (const std::string& name : names) {
    // Names already present are kept untouched, and names the source lacks are skipped silently.
    if (Exists(folder / name) || !fs::is_regular_file(source / name, error)) continue;
    CopyComplete(source / name, folder / name);
    copied.push_back(name);
  }
  return copied;
}

bool NeedsDictionary(const fs::path& folder) {
  return !Exists(folder / DictionaryName);
}

void CompileDictionary(const fs::path& folder) {
  // The keyboard model alone gives the corner-key strings; on the heap, as its key tables are
  // large.
  const auto keyboard = std::make_unique<TGlidraKeyboard>();
  keyboard->SetLayout(DefaultLayout);
  const TKeyboardShaper shaper(*keyboard);
  // The dictionary gets the shaper's address; shaper and keyboard both stay alive until Compile
  // returns.
  TGlidraDictionary dictionary(&shaper);
  dictionary.WordListFileName = (folder / WordListName).string();
  dictionary.DictionaryFileName = (folder / DictionaryName).string();
  dictionary.Compile();
}

} // namespace glidra
