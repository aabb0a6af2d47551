#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "dictionary/FileReplacement.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/NewFile.h"
#include "tests/testplatform.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::SystemErrorText;
using glidra::testing::TFileError;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

template <typename TFn> std::string ErrorOf(TFn fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

class MappedStreamTest : public ::testing::Test {
protected:
  TTempFolder Folder;
  const std::string Name = Folder / "data.bin";
};

TEST_F(MappedStreamTest, EmptyFileMapsAsOneByte) {
  WriteFile(Name, "");
  {
    TFileStreamEx stream(Name, 0);
    EXPECT_EQ(stream.GetSize(), 1);
    char c = 'x';
    EXPECT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(c, '\0');
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 0u) << "read-only must not grow the file";
  { TFileStreamEx stream(Name, 2); }
  EXPECT_EQ(std::filesystem::file_size(Name), 1u);
}

TEST_F(MappedStreamTest, CreateModesEmptyTheFileAndModeFourRemovesTheName) {
  for (uint16_t mode : {uint16_t{3}, uint16_t{0xFFFF}}) {
    WriteFile(Name, "old contents");
    {
      TFileStreamEx stream(Name, mode);
      EXPECT_EQ(stream.GetSize(), 1);
    }
    EXPECT_EQ(ReadFile(Name), std::string(1, '\0'));
  }
  {
    // The name goes at the latest when the stream closes (POSIX removes it at once).
    TFileStreamEx stream(Name, 4);
    EXPECT_EQ(stream.Write("abc", 3), 3);
  }
  EXPECT_FALSE(std::filesystem::exists(Name));
}

TEST_F(MappedStreamTest, ReadAndSeekAtTheEdges) {
  WriteFile(Name, "abcd");
  TFileStreamEx stream(Name, 0);
  char buffer[10] = {};
  EXPECT_EQ(stream.Read(buffer, 10), 4) << "short read";
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_EQ(stream.Read(buffer, 1), 0) << "at the end";
  EXPECT_EQ(stream.GetPosition(), 4);

  EXPECT_EQ(stream.Seek(10, 0), 10) << "no clamping";
  EXPECT_EQ(stream.Read(buffer, 2), -6) << "beyond the end the count turns negative";
  EXPECT_EQ(stream.GetPosition(), 4);

  EXPECT_EQ(stream.Seek(-1, 0), -1);
  buffer[0] = 'z';
  EXPECT_EQ(stream.Read(buffer, 2), 0);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(stream.GetPosition(), -1);

  EXPECT_EQ(stream.Seek(-2, 2), 2);
  EXPECT_EQ(stream.Seek(1, 1), 3);
  EXPECT_EQ(stream.Seek((int64_t{1} << 32) + 5, TSeekOrigin::soBeginning), (int64_t{1} << 32) + 5);
  EXPECT_EQ(stream.Seek(0, 1), 5) << "the 32-bit form gives the low 32 bits";
}

TEST_F(MappedStreamTest, WriteGrowsTheFileAndIsRefusedReadOnly) {
  WriteFile(Name, "abcd");
  EXPECT_EQ(ErrorOf([&] {
              TFileStreamEx stream(Name, 0);
              stream.Write("x", 1);
            }),
            "Cannot access memory data.");
  EXPECT_EQ(ReadFile(Name), "abcd");

  {
    TFileStreamEx stream(Name, 2);
    stream.Seek(10, 0);
    EXPECT_EQ(stream.Write("xyz", 3), 3);
    EXPECT_EQ(stream.GetSize(), 13);
    EXPECT_EQ(stream.GetPosition(), 13);
    stream.Seek(-1, 0);
    EXPECT_EQ(stream.Write("q", 1), 0) << "negative position writes nothing";
    stream.Seek(0, 0);
    EXPECT_EQ(stream.Write("AB", 2), 2);
    stream.SetSize(int32_t{3});
    EXPECT_EQ(stream.GetSize(), 3);
  }
  EXPECT_EQ(ReadFile(Name), "ABc");
}

TEST_F(MappedStreamTest, OpenErrorsCarryTheSystemsMessage) {
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Folder / "missing", 0); }),
            SystemErrorText(TFileError::Missing));
  WriteFile(Name, "abcd");
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 1); }), SystemErrorText(TFileError::WriteOnlyMapped))
      << "a read-write mapping of a write-only file is refused";
  EXPECT_EQ(ReadFile(Name), "abcd");
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Folder.Path.string(), 0); }),
            SystemErrorText(TFileError::Folder));
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 5); }), "Invalid stream mode");
}

TEST_F(MappedStreamTest, SecondOpenIsRefusedWhileOneIsOpen) {
  WriteFile(Name, "abcd");
  {
    TFileStreamEx first(Name, 0);
    for (uint16_t mode : {0, 2, 3})
      EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, mode); }),
                SystemErrorText(TFileError::OpenElsewhere));
    EXPECT_EQ(ErrorOf([&] { ReplaceFileContents(Name, "new"); }),
              "Cannot create file \"" + Name + "\". " +
                  SystemErrorText(TFileError::ReplacedWhileOpen));
  }
  EXPECT_EQ(ReadFile(Name), "abcd") << "refused opens change nothing";
  TFileStreamEx again(Name, 0);
  EXPECT_EQ(again.GetSize(), 4);
}

// The lock belongs to the open file, which a forked child process (or a tool looking into
// /proc) can keep alive for a while after the stream has closed it: the next open must not be
// refused on that account.
TEST_F(MappedStreamTest, ClosedStreamLeavesNoLockBehindInAnotherProcess) {
  std::string whyNot;
  if (!glidra::testing::CanFork(&whyNot)) GTEST_SKIP() << whyNot;
  WriteFile(Name, "abcd");
  std::function<void()> releaseChild;
  {
    TFileStreamEx first(Name, 0);
    // The child holds every inherited file until the parent has tried again.
    releaseChild = glidra::testing::ForkHoldingFiles();
  }
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 0); }), "(no error)");
  EXPECT_EQ(ErrorOf([&] { ReplaceFileContents(Name, "new"); }), "(no error)");
  releaseChild();
  EXPECT_EQ(ReadFile(Name), "new");
}

TEST(MemoryStreamTest, WritesSeeksAndReads) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Write("abc", 3), 3);
  EXPECT_EQ(stream.Seek(5, 0), 5);
  EXPECT_EQ(stream.Write("z", 1), 1);
  EXPECT_EQ(stream.View(), std::string("abc\0\0z", 6));
  stream.Seek(-1, 0);
  char c = 'q';
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.Read(&c, 1), 0);
  stream.Seek(1, 0);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 5);
  EXPECT_EQ(stream.GetSize(), 6);
}

TEST(WholeFileTest, ReadAndReplace) {
  TTempFolder folder;
  const std::string name = folder / "f.txt";
  EXPECT_EQ(ErrorOf([&] { ReadFileToString(name); }),
            "Cannot open file \"" + name + "\". " + SystemErrorText(TFileError::Missing));
  ReplaceFileContents(name, "first");
  ReplaceFileContents(name, "second");
  EXPECT_EQ(ReadFileToString(name), "second");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.txt"});

  ReplaceFileContents(name, [](const TByteSink& sink) {
    sink("pie");
    sink("");
    sink("ces");
  });
  EXPECT_EQ(ReadFileToString(name), "pieces");
  // A producer that fails half-way, such as a compile that runs out of memory.
  EXPECT_EQ(ErrorOf([&] {
              ReplaceFileContents(name, [](const TByteSink& sink) {
                sink("half");
                throw std::runtime_error("Out of memory");
              });
            }),
            "Out of memory");
  EXPECT_EQ(ReadFileToString(name), "pieces");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.txt"});

  // A temporary name that is taken (a crashed compile's leftover) is passed over and kept.
  const std::string taken = name + ".tmp-" + std::to_string(CurrentProcessNumber()) + "-0";
  WriteFile(taken, "leftover");
  ReplaceFileContents(name, "third");
  EXPECT_EQ(ReadFileToString(name), "third");
  EXPECT_EQ(ReadFile(taken), "leftover");
}

} // namespace
