#include "dictionary/FileReplacement.h"

#include <stdexcept>

#include "dictionary/NewFile.h"
#include "dictionary/SystemError.h"

namespace glidra {

void ReplaceFileContents(const std::string& fileName,
                         const std::function<void(const TByteSink&)>& produce) {
  const auto check = [&](int code) {
    if (code == 0) return;
    if (code == TNewFile::NothingWritten) throw std::runtime_error("Write error");
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + SystemErrorText(code));
  };
  // In the same folder, so that the rename stays within one file system.
  TNewFile file;
  const std::string prefix = fileName + ".tmp-" + std::to_string(CurrentProcessNumber()) + "-";
  for (int attempt = 0;; ++attempt) {
    const int code = file.Create(prefix + std::to_string(attempt));
    if (code == 0) break;
    if (!TNewFile::NameTaken(code) || attempt >= 100) check(code);
  }
  produce([&](std::string_view data) { check(file.Write(data)); });
  check(file.Close());
  check(file.PutInPlaceOf(fileName));
}

void ReplaceFileContents(const std::string& fileName, std::string_view data) {
  ReplaceFileContents(fileName, [data](const TByteSink& sink) { sink(data); });
}

} // namespace glidra
