// What the tests need from the operating system, in testplatform_posix.cpp and
// testplatform_win32.cpp: the system's texts for the file errors the tests provoke, running a
// program, and a forked child process where there is fork.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glidra::testing {

// The file errors the tests provoke, by the situation that causes them.
enum class TFileError {
  Missing,           // opening a file that does not exist
  WriteOnlyMapped,   // a read-write mapping of a file opened for writing only
  Folder,            // opening a folder as a file
  OpenElsewhere,     // opening a file that another stream holds
  ReplacedWhileOpen, // replacing a file that another stream holds
};

// The system's message for that error, as the file streams report it.
std::string SystemErrorText(TFileError error);

struct TRun {
  int Status;         // the exit status, -1 when the program did not end normally
  std::string Output; // standard output, then standard error, with "\n" line ends
};

// Runs program with the arguments (UTF-8, passed unchanged) and collects its output; its
// standard input is inputFile when one is named.
TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& inputFile = {});

// Whether ForkHoldingFiles works here; the reason when not.
bool CanFork(std::string* whyNot = nullptr);

// Forks a child that keeps every inherited file open until the returned function is called,
// which lets the child end and waits for it.
std::function<void()> ForkHoldingFiles();

} // namespace glidra::testing
