// Read-only file views that survive their file being cut short under them (another program
// overwriting it in place, `cp other.dat worddict.dat`). Touching a page of a file mapping that
// lies past the file's new end raises SIGBUS, which would end the process. In a guarded view
// that page and the rest of the view are replaced by zeros instead, and the view is marked as
// cut short: its reader goes on over zeros and checks the mark when it is done.
#pragma once

#include <cstddef>

namespace glidra {

// Guards the view of length bytes at start (page-aligned, from mmap); the first call installs
// the process's SIGBUS handler, which passes every other SIGBUS on to the handler it replaced
// (or to the default action). Returns the guard's number, or -1 when all guards are taken: the
// view must then not be a file mapping.
int GuardView(const void* start, size_t length);

// Whether a page of the guarded view has come up past the end of its file.
bool ViewCutShort(int guard);

// Ends the guard; call it before the view is unmapped. Safe with -1.
void EndGuard(int guard);

} // namespace glidra
