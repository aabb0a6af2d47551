/*
 * Gives the tests their POSIX side: strerror texts for the file errors they provoke, programs run
 * through the shell with their output collected, and a forked child that holds the parent's files
 * open until it is released.
 */
#include "tests/testplatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace glidra::testing {

std::string SystemErrorText(TFileError error) {
  switch (error) {
  case TFileError::Missing:
    return std::strerror(ENOENT);
  case TFileError::WriteOnlyMapped:
    return std::strerror(EACCES);
  case TFileError::Folder:
    return std::strerror(EISDIR);
  case TFileError::OpenElsewhere:
  case TFileError::ReplacedWhileOpen:
    return std::strerror(EWOULDBLOCK);
  }
  return {};
}

TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& inputFile) {
  // Every word in single quotes for the shell; a quote inside becomes '\''.
  auto quote = [](const std::string& s) {
    std::string quoted = "'";
    // Example: it's becomes 'it'\''s', which the shell reads back as the single word it's.
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  std::string command = quote(program);
  for (const std::string& a : arguments) command += " " + quote(a);
  if (!inputFile.empty()) command += " <" + quote(inputFile);
  // Standard error goes into the same pipe as standard output, so Output holds both.
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status; a program ended by a signal is not WIFEXITED and reports -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool CanFork(std::string*) {
  return true;
}

std::function<void()> ForkHoldingFiles() {
  int release[2];
  if (::pipe(release) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child also holds the pipe's write end, so closing it in the parent alone brings no end of
  // file; the byte the returned function writes is what wakes the child.
  if (child == 0) {
    char byte;
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  return [=] {
    (void)!::write(release[1], "x", 1);
    ::close(release[0]);
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
  };
}

} // namespace glidra::testing
