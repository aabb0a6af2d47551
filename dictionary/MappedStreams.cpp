/*
 * Implements reading, writing and seeking over 64-bit positions that may lie anywhere, before 0 or
 * past the end, each Read and Write deciding what such a position yields. Mapped streams copy from
 * Memory of Size bytes, the file stream writes into it after growing it through SetSize, and the
 * memory stream keeps its bytes in Data.
 */
#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "dictionary/SystemError.h"

namespace glidra {

// The message is the system text for code alone; the name and code stay in fields.
TFileOpenError::TFileOpenError(std::string fileName, int code)
    : TUnreadableError(SystemErrorText(code)), FileName(std::move(fileName)), Code(code) {}

namespace {

// Positions may be anything a caller seeks to; wrapping keeps the arithmetic defined.
int64_t WrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// The position after a seek from position in a stream of size bytes. There is no clamping: a
// position before 0 or past the end is kept, and an unknown origin leaves the position.
int64_t SeekTo(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::soBeginning:
    return offset;
  case TSeekOrigin::soCurrent:
    return WrappingAdd(position, offset);
  case TSeekOrigin::soEnd:
    return WrappingAdd(size, offset);
  }
  return position;
}

} // namespace

int64_t TStream::GetSize() {
  // Seeks to the end and back, leaving the position where it was.
  const int64_t pos = Seek(int64_t{0}, TSeekOrigin::soCurrent);
  const int64_t size = Seek(int64_t{0}, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int32_t) {}
void TStream::SetSize(int64_t) {}

// The 32-bit form widens the offset, takes origin as the TSeekOrigin of the same value and keeps
// the low 32 bits of the resulting position.
int32_t TStream::Seek(int32_t offset, uint16_t origin) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(Seek(int64_t{offset}, static_cast<TSeekOrigin>(origin))));
}

int32_t TCustomMappedStream::Read(void* buffer, int32_t count) {
  if (!Memory) throw std::runtime_error("No data available.");
  if (Position < 0) return 0;
  // Past the end the count turns zero or negative, and the position is pulled back to Size.
  const int64_t left = Size - Position;
  // Size 10 and Position 14 give left -4: count becomes -4, nothing is copied, Position returns to
  // 10 and -4 is returned.
  if (count > left)
    count = static_cast<int32_t>(std::max<int64_t>(left, std::numeric_limits<int32_t>::min()));
  if (count > 0) std::memcpy(buffer, static_cast<const char*>(Memory) + Position, count);
  // Checked after the copy and before the position moves, so a read that ViewIntact rejects throws
  // TDamagedError and counts no byte.
  if (!ViewIntact()) throw TDamagedError("Read error");
  Position = WrappingAdd(Position, count);
  return count;
}

int64_t TCustomMappedStream::Seek(int64_t offset, TSeekOrigin origin) {
  Position = SeekTo(Position, Size, offset, origin);
  return Position;
}

int32_t TFileStreamEx::Write(const void* buffer, int32_t count) {
  if (!Memory || ReadOnly) throw std::runtime_error("Cannot access memory data.");
  if (Position < 0 || count <= 0) return 0;
  if (Position > std::numeric_limits<int64_t>::max() - count)
    throw std::runtime_error("File too large");
  if (Position + count > Size) SetSize(Position + count);
  std::memcpy(static_cast<char*>(Memory) + Position, buffer, count);
  Position += count;
  return count;
}

void TFileStreamEx::SetSize(int32_t newSize) {
  SetSize(int64_t{newSize});
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  const int64_t size = GetSize();
  if (Position < 0 || Position >= size || count <= 0) return 0;
  if (count > size - Position) count = static_cast<int32_t>(size - Position);
  std::memcpy(buffer, Data.data() + Position, count);
  Position += count;
  return count;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (Position < 0 || count <= 0) return 0;
  const int64_t end = Position + count;
  // SetSize fills any gap with zero bytes: size 4, Position 10 and count 2 leave bytes 4 to 9 zero
  // and size 12.
  if (end > GetSize()) SetSize(end);
  std::memcpy(Data.data() + Position, buffer, count);
  Position = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  Position = SeekTo(Position, GetSize(), offset, origin);
  return Position;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  try {
    if (static_cast<uint64_t>(newSize) > Data.max_size()) throw std::bad_alloc();
    if (static_cast<size_t>(newSize) > Data.capacity())
      Data.reserve(std::max(static_cast<size_t>(newSize), Data.capacity() * 2));
    Data.resize(static_cast<size_t>(newSize), '\0');
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw std::runtime_error("Out of memory while expanding memory stream");
  }
}

} // namespace glidra
