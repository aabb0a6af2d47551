// The kinds of file failure that callers tell apart: each is a type of its own, so that a caller
// chooses its advice by the type and never by the message. what() is the message the thrower
// promises; the types add nothing to it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace glidra {

// The file's contents are not laid out as they must be ("Read error", "Seek error", "Damaged
// dictionary", the check's "Dictionary offset N: ..."). Rebuilding the file is the remedy.
class TDamagedError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The file cannot be opened or read: missing, a folder, no permission, a failing disk.
class TUnreadableError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Another open of the file holds it, so this one is refused; waiting for it is the remedy.
// Holder names that program, "glidra-dict (process 4242)", or is empty when it is not known.
class TBusyError : public std::runtime_error {
public:
  TBusyError(const std::string& message, std::string fileName, std::string holder)
      : std::runtime_error(message), FileName(std::move(fileName)), Holder(std::move(holder)) {}

  const std::string FileName;
  const std::string Holder;
};

// The file, or what it would become, is larger than the program takes.
class TTooLargeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace glidra
