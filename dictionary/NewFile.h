// The platform part of ReplaceFileContents (NewFile_posix.cpp, NewFile_win32.cpp): a file
// created under a name that was free, written front to back, flushed, and then either put in
// place of another file or removed. Each operation returns 0 or the system's error code
// (errno, GetLastError()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glidra {

class TNewFile {
public:
  // Returned by Write when the system takes no byte of a write.
  static constexpr int NothingWritten = -1;

  TNewFile() = default;
  // Closes the file if it is open, and removes it unless it has been put in place.
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // Creates name for writing; fails with a code for which NameTaken is true when name exists.
  int Create(const std::string& name);
  static bool NameTaken(int code);
  // Appends all of data.
  int Write(std::string_view data);
  // Flushes the contents to disk and closes the file.
  int Close();
  // Renames the closed file to target, replacing a file of that name. Refused while a stream
  // holds target open.
  int PutInPlaceOf(const std::string& target);

private:
  std::string Name;
  intptr_t Handle = -1; // a file descriptor, or a HANDLE on Windows; -1 while closed
  bool Placed = false;
};

// This process's number, for names that no other process picks.
uint32_t CurrentProcessNumber();

// Whether the process with that number may still be running: false only when the system says
// there is no such process.
bool ProcessRunning(uint32_t processNumber);

// From now on, a signal that ends the process (SIGINT, SIGTERM, SIGHUP; Ctrl-C or a closed
// console on Windows) first removes the new file that is being written, if any, and then ends
// the process as the signal would have. For command-line tools: a window quits in order
// instead, after its compile.
void RemoveNewFileOnSignals();

} // namespace glidra
