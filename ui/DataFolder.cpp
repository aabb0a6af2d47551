/*
 * Picks the folder the keyboard works in, puts a word list there and compiles its dictionary.
 * ChooseWorkingFolder takes the current folder only when it is not the data folder and already
 * holds a word list or a dictionary; otherwise it takes the data folder and flags that choice as
 * true. ProvideWordList creates the folder and copies in the first source that is a regular file.
 * NeedsDictionary and CompileDictionary let a caller then build the dictionary from that word list
 * with the built-in layout.
 */
#include "ui/DataFolder.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "dictionary/Dictionary.h"
#include "keyboard/Glidra.h"

namespace glidra {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& p) {
  std::error_code ignored;
  return fs::exists(p, ignored);
}

std::string Quoted(const fs::path& p) {
  return "\"" + p.string() + "\"";
}

} // namespace

TWorkingFolder ChooseWorkingFolder(const fs::path& current, const fs::path& dataFolder) {
  std::error_code ignored; // false also when either folder does not exist
  // An error, as when a folder is missing, leaves isDataFolder false.
  const bool isDataFolder = fs::equivalent(current, dataFolder, ignored);
  if (!isDataFolder && (Exists(current / WordListName) || Exists(current / DictionaryName)))
    return {current, false};
  return {dataFolder, true};
}

fs::path ProvideWordList(const fs::path& folder, const std::vector<fs::path>& sources) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("Cannot create the folder " + Quoted(folder) + ". " + error.message());
  const fs::path target = folder / WordListName;
  // An existing word list is kept: the empty path tells the caller that nothing was copied.
  if (Exists(target)) return {};

  std::string tried;
  for (const fs::path& source : sources) {
    tried += (tried.empty() ? "" : ", ") + Quoted(source);
    // Sources that are missing or not regular files are skipped but still named in the final
    // message; a later copy_file resets error.
    if (!fs::is_regular_file(source, error)) continue;
    // Copied under a temporary name and renamed when complete, so that an interrupted copy
    // never passes for a word list.
    const fs::path part = folder / (std::string(WordListName) + ".part");
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(part, target, error);
    if (error) {
      std::error_code ignored;
      // The partial copy is removed before throwing, so no stray .part file is left.
      fs::remove(part, ignored);
      throw std::runtime_error("Cannot copy the word list " + Quoted(source) + " into " +
                               Quoted(folder) + ". " + error.message());
    }
    // The source that was copied is returned.
    return source;
  }
  throw std::runtime_error("No word list found (tried " + (tried.empty() ? "none" : tried) +
                           "). Put a word list, one word per line, into " + Quoted(folder) +
                           " as \"words.txt\" and choose Compile from the keyboard's menu.");
}

bool NeedsDictionary(const fs::path& folder) {
  return !Exists(folder / DictionaryName);
}

void CompileDictionary(const fs::path& folder) {
  TGlidra engine;
  engine.SetLayout(DefaultLayout);
  engine.Dictionary->WordListFileName = (folder / WordListName).string();
  engine.Dictionary->DictionaryFileName = (folder / DictionaryName).string();
  engine.Dictionary->Compile();
}

} // namespace glidra
