// Replacing a file whole, so that its name never holds a partial file: the new contents go into
// a new file in the same folder, are flushed to disk, and only then is that file renamed over
// the old one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace glidra {

constexpr int ReplaceWaitMilliseconds = 2000;

// Takes a file's bytes in order, piece by piece, as they are produced.
using TByteSink = std::function<void(std::string_view)>;

// Makes the bytes that produce hands to its sink the contents of fileName, written as they
// come. While it replaces an existing fileName it holds that file's exclusive lock, so a file
// held open by a TFileStreamEx (in this or another process) is not replaced: the replacement
// waits up to ReplaceWaitMilliseconds for the file to be free, then throws TBusyError "Cannot
// create file \"<fileName>\". <system text>", its Holder naming the program that holds the file
// where the system tells (FileHolder).
// On any failure the new file is removed, fileName is left as it was, and it throws "Cannot
// create file \"<fileName>\". <system text>", or "Write error" when the system takes no byte of
// a write; a failure of produce passes through.
void ReplaceFileContents(const std::string& fileName,
                         const std::function<void(const TByteSink&)>& produce);
// The same with the whole of data.
void ReplaceFileContents(const std::string& fileName, std::string_view data);

} // namespace glidra
