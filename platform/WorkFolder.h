// The keyboard's working folder, which holds "words.txt" and "worddict.dat" (both opened
// relative to the current directory). On Windows it is a per-user folder, %LOCALAPPDATA%\Glidra,
// made and filled from the program's own folder on first start.
#pragma once

#include <string>

namespace glidra {

// Makes Folder (with its parents) if it is missing, copies into it each of Files that it lacks
// from SeedFolder (a file missing there too is left out), and makes it the current directory.
// All names are UTF-8. Raises an error with the system's message when a step fails.
void EnterWorkFolder(const std::string& Folder, const std::string& SeedFolder,
                     const std::initializer_list<const char*>& Files);

// The per-user working folder, and the folder of the running program (UTF-8).
std::string DefaultWorkFolder();
std::string ProgramFolder();

} // namespace glidra
