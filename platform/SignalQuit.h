// Turning the termination signals into an orderly quit, so that destructors (the X11 key
// output restores every key binding it made) run before the process ends.
#pragma once

namespace glidra {

// Installs handlers for SIGTERM and SIGINT that write one byte to a non-blocking self-pipe and
// returns the pipe's read end. The caller watches that descriptor in its event loop (with Qt:
// a QSocketNotifier of type Read whose activation calls QCoreApplication::quit()) and leaves
// the loop when it becomes readable; the descriptor stays open for the life of the process.
// A second signal while the first is still pending ends the process at once. Calling again
// returns the same descriptor. Returns -1 on platforms without such signals (Windows), where
// nothing needs restoring. Throws std::runtime_error with the system's text if the pipe or the
// handlers cannot be set up.
int InstallQuitOnSignals();

} // namespace glidra
