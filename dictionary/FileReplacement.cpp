#include "dictionary/FileReplacement.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "dictionary/Errors.h"
#include "dictionary/FileHolder.h"
#include "dictionary/NewFile.h"
#include "dictionary/SystemError.h"

namespace glidra {

namespace {

// The temporary names of fileName are <base>.tmp-<process>-<attempt> in its folder, base being
// its name cut to leave room for the longest suffix, so that they fit wherever fileName fits
// (names of up to 255 bytes).
constexpr size_t MaxNameLength = 255;
constexpr size_t MaxSuffixLength = 19; // ".tmp-", 10 digits, "-", 3 digits

std::string TemporaryPrefix(const std::string& fileName) {
  const size_t nameLength = std::filesystem::path(fileName).filename().string().size();
  const size_t nameStart = fileName.size() - std::min(nameLength, fileName.size());
  size_t length = fileName.size() - nameStart;
  if (length > MaxNameLength - MaxSuffixLength) {
    length = MaxNameLength - MaxSuffixLength;
    // Not inside a UTF-8 character.
    while (length > 0 && (static_cast<unsigned char>(fileName[nameStart + length]) & 0xC0) == 0x80)
      --length;
  }
  return fileName.substr(0, nameStart + length) + ".tmp-";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.size() <= 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporary files of fileName whose process is gone: a compile ended by SIGKILL or
// a power loss leaves its file behind. Best effort: what cannot be listed or removed stays.
void RemoveLeftovers(const std::string& fileName) {
  namespace fs = std::filesystem;
  const std::string prefix = TemporaryPrefix(fileName);
  const fs::path prefixPath(prefix);
  const std::string namePrefix = prefixPath.filename().string();
  fs::path folder = prefixPath.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= namePrefix.size() || name.compare(0, namePrefix.size(), namePrefix) != 0)
      continue;
    const std::string_view rest = std::string_view(name).substr(namePrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
        !AllDigits(rest.substr(dash + 1)))
      continue;
    const uint64_t process = std::stoull(std::string(rest.substr(0, dash)));
    if (process > UINT32_MAX || process == CurrentProcessNumber() ||
        ProcessRunning(static_cast<uint32_t>(process)))
      continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

} // namespace

void ReplaceFileContents(const std::string& fileName,
                         const std::function<void(const TByteSink&)>& produce) {
  const auto check = [&](int code) {
    if (code == 0) return;
    if (code == TNewFile::NothingWritten) throw std::runtime_error("Write error");
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + SystemErrorText(code));
  };
  RemoveLeftovers(fileName);
  // In the same folder, so that the rename stays within one file system.
  TNewFile file;
  const std::string prefix =
      TemporaryPrefix(fileName) + std::to_string(CurrentProcessNumber()) + "-";
  for (int attempt = 0;; ++attempt) {
    const int code = file.Create(prefix + std::to_string(attempt));
    if (code == 0) break;
    if (!TNewFile::NameTaken(code) || attempt >= 100) check(code);
  }
  produce([&](std::string_view data) { check(file.Write(data)); });
  check(file.Close());
  // Readers hold the old file only for a moment at a time: the replacement waits for one.
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplaceWaitMilliseconds);
  for (;;) {
    const int code = file.PutInPlaceOf(fileName);
    if (!IsFileInUse(code)) {
      check(code);
      return;
    }
    if (std::chrono::steady_clock::now() >= giveUp)
      throw TBusyError("Cannot create file \"" + fileName + "\". " + SystemErrorText(code),
                       fileName, FileHolder(fileName));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ReplaceFileContents(const std::string& fileName, std::string_view data) {
  ReplaceFileContents(fileName, [data](const TByteSink& sink) { sink(data); });
}

} // namespace glidra
