// Streams of the dictionary: a small abstract stream, a stream over a memory-mapped file, a
// growable memory stream, and the reading of a whole file.
//
// Every error is a std::runtime_error carrying its message, of a type from Errors.h where callers
// tell it apart. Failures of operating-system calls carry the system's text for the error code.
// Files larger than 2 GiB - 1 bytes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "dictionary/Errors.h"
#include "dictionary/LargeMemory.h"

namespace glidra {

enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// The abstract stream: reading, writing and positioning, with a 32-bit and a 64-bit form of
// SetSize and Seek. The 32-bit Seek takes the origins 0, 1 and 2 and returns the low 32 bits.
class TStream {
public:
  virtual ~TStream() = default;

  // The stream's size, found by seeking to the end and back.
  virtual int64_t GetSize();
  // No effect unless a descendant gives them one.
  virtual void SetSize(int32_t newSize);
  virtual void SetSize(int64_t newSize);
  // Copies up to count bytes from the position into buffer; returns the count copied.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Copies count bytes from buffer to the position; returns the count stored.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int32_t Seek(int32_t offset, uint16_t origin);
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t GetPosition() { return Seek(int64_t{0}, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
};

// A stream whose bytes are a mapped view of a file. Reading and positioning live here; opening,
// writing and resizing belong to TFileStreamEx. Never instantiated by itself (Write is
// abstract).
class TCustomMappedStream : public TStream {
public:
  TCustomMappedStream(const TCustomMappedStream&) = delete;
  TCustomMappedStream& operator=(const TCustomMappedStream&) = delete;

  // Throws "No data available." when there is no view, and TDamagedError "Read error" when the
  // file has been cut short under the view (see ViewIntact). A position below 0 copies nothing
  // and returns 0; a position beyond Size copies nothing, returns Size - Position (negative) and
  // moves the position back to Size.
  int32_t Read(void* buffer, int32_t count) override;
  // Origins 0, 1, 2: from the start, the position, Size. No clamping; other origins leave the
  // position.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Seek;

  // The view's bytes, Size of them; empty while there is no view. Valid until the stream is
  // resized or destroyed. Another program may change the file under a read-only view: the
  // bytes may then change while they are read (a reader checks every offset it reads), and
  // where the file has been cut short they read as zeros and ViewIntact turns false.
  std::string_view View() const {
    return Memory ? std::string_view(static_cast<const char*>(Memory), static_cast<size_t>(Size))
                  : std::string_view();
  }

  // False once a byte of the view has been read past the end that its file has been cut to
  // since it was mapped; a reader of View() checks it when it is done and reports a read error.
  bool ViewIntact() const;

protected:
  TCustomMappedStream() = default;

  // Maps the whole file at requestedSize bytes (1 when 0 is asked for) and returns that size.
  // A writable mapping larger than the file makes the file that large. Throws the system's
  // message on failure, leaving no view.
  int64_t MapView(int64_t requestedSize);
  // Releases the view; Memory becomes null. Safe without a view.
  void UnmapView();

  intptr_t FileHandle = -1; // owned: a file descriptor, or a HANDLE on Windows; -1 when closed
  intptr_t MapHandle = 0;   // owned: the mapping object on Windows; unused on POSIX
  void* Memory = nullptr;   // the view, MapLength bytes; null while there is none
  int64_t MapLength = 0;
  bool ReadOnly = true;
  int Guard = -1; // POSIX: the guard of a read-only file view (ViewGuard_posix.h), or -1
  int64_t Position = 0;
  int64_t Size = 0;
};

// What TFileStreamEx throws when it cannot open or map its file: the system's message alone,
// with the file's name and the system's error code beside it.
class TFileOpenError : public TUnreadableError {
public:
  TFileOpenError(std::string fileName, int code);

  const std::string FileName;
  const int Code;
};

// A named file, opened and mapped whole.
//
// Modes: 0 read-only; 1 write-only access (the read-write mapping that follows is refused by
// POSIX, so Create fails); 2 read and write; 3 and 0xFFFF create or empty the file, read and
// write; 4 as 3, and the name is removed at once (the file lives while the stream does). Other
// modes throw "Invalid stream mode". The keyboard and glidra-dict open mode 0 only; the
// writable modes are part of the stream's contract from its original design, and tested.
//
// A read-only open (mode 0) shares the file with other read-only opens; any other mode holds
// it alone (on POSIX a flock, shared or exclusive; on Windows the share mode). An open that
// finds the file held against it (another stream, a compile putting a new file in place, in
// this or another process) tries again for up to OpenWaitMilliseconds, then fails with
// TBusyError: the system's message, and Holder naming the program that holds the file where
// the system tells. An empty file is mapped with Size 1; for a writable mode the file then
// becomes one byte long, read-only it reads as one zero byte.
class TFileStreamEx final : public TCustomMappedStream {
public:
  static constexpr int OpenWaitMilliseconds = 500;

  // Throws TBusyError as above, and TFileOpenError (the system's message) when the file cannot
  // be opened or mapped; nothing is left open then.
  TFileStreamEx(const std::string& fileName, uint16_t mode);
  ~TFileStreamEx() override;

  // Throws "Cannot access memory data." without a view or on a read-only stream. Grows the
  // file through SetSize when the write passes the end. A position below 0 or a count of 0 or
  // less writes nothing and returns 0.
  int32_t Write(const void* buffer, int32_t count) override;
  // Cuts or extends the file to newSize and maps it again; the position stays. A failed
  // re-map leaves the stream without a view (Read and Write then throw) and throws.
  void SetSize(int32_t newSize) override;
  void SetSize(int64_t newSize) override;

  const std::string FileName;
};

// A growable stream in memory, for assembling a file before it is written in one piece.
// Throws "Out of memory while expanding memory stream" when it cannot grow. Positions below 0
// read and write nothing.
class TMemoryStream final : public TStream {
public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Seek;
  // Bytes beyond the old end are zero.
  void SetSize(int64_t newSize) override;
  void SetSize(int32_t newSize) override { SetSize(int64_t{newSize}); }
  int64_t GetSize() override { return static_cast<int64_t>(Data.size()); }

  // The contents; valid until the next write or resize.
  std::string_view View() const { return {Data.data(), Data.size()}; }
  // Takes data over as the whole contents, positioned at its end.
  void Assign(TLargeBuffer&& data) {
    Data = std::move(data);
    Position = static_cast<int64_t>(Data.size());
  }

private:
  TLargeBuffer Data;
  int64_t Position = 0;
};

// The whole file. Throws "Cannot open file \"<fileName>\". <system text>" when it cannot be
// opened or is 2 GiB or larger, and "Read error" when fewer bytes than its size come back.
TLargeString ReadFileToString(const std::string& fileName);

} // namespace glidra
