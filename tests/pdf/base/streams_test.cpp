/*
 * Exercises two streams. The first is the file-backed TVexloWideFileStream: fmCreate truncating a
 * file, the access and sharing modes of an open, refused opens throwing EVexloFileError with the
 * path, system failures counting zero bytes, and UTF-16 paths. The second is the in-memory
 * TMemoryStream, whose seek, overwrite, zero-fill and resize rules are traced in one sequence. The
 * file tests work inside a testsupport::TempDir and read results back through std::ifstream, apart
 * from the stream itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/base/wide_file_stream.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using Stream = TVexloWideFileStream;

// Reads the whole file as raw bytes, so the tests can see exactly what the stream left on disk.
std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary ofstream is flushed and closed at the end of the statement, before the stream
// under test opens the file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TVexloWideFileStream, CreateTruncatesAndReadsBack) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.pdf");
  // The old content gives fmCreate something to discard, which the Size of 0 below then proves.
  WriteFile(path, "old content that must go");
  {
    Stream stream(path, Stream::fmCreate);
    EXPECT_EQ(0, stream.Size());
    EXPECT_TRUE(stream.WriteBytes("%PDF-1.4\n"));
    // The 9 bytes of the header are written, so the position moves to 9.
    EXPECT_EQ(9, stream.Position());
    EXPECT_EQ(0, stream.Seek(0, SeekOrigin::Beginning));
    char head[5] = {};
    EXPECT_EQ(5u, stream.Read(head, 5));
    EXPECT_EQ("%PDF-", std::string(head, 5));
    // After reading 5 bytes the position is 5, so moving 2 from Current gives 7. On the 9-byte
    // file, moving -1 from End gives 8, and a target before the start returns -1.
    EXPECT_EQ(7, stream.Seek(2, SeekOrigin::Current));
    EXPECT_EQ(8, stream.Seek(-1, SeekOrigin::End));
    EXPECT_EQ(-1, stream.Seek(-100, SeekOrigin::Beginning));
  }
  // Leaving the block destroys the stream, and only then is the file compared with the 9 bytes
  // written.
  EXPECT_EQ("%PDF-1.4\n", FileContents(path));
}

TEST(TVexloWideFileStream, OpenModesOfAnExistingFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("data.bin");
  WriteFile(path, "abcdef");
  struct Case {
    const char* name;
    unsigned mode;
    bool canRead;
    bool canWrite;
  };
  const Case cases[] = {
      {"read", Stream::fmOpenRead, true, false},
      {"write, exclusive", Stream::fmOpenWrite | Stream::fmShareExclusive, false, true},
      {"read/write, deny write", Stream::fmOpenReadWrite | Stream::fmShareDenyWrite, true, true},
      {"read, deny read", Stream::fmOpenRead | Stream::fmShareDenyRead, true, false},
      {"read, deny none", Stream::fmOpenRead | Stream::fmShareDenyNone, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream stream(path, c.mode);
    EXPECT_EQ(6, stream.Size());
    char byte = 0;
    // A mode without read access makes Read return 0 rather than throw.
    EXPECT_EQ(c.canRead ? 1u : 0u, stream.Read(&byte, 1));
    stream.Seek(0, SeekOrigin::Beginning);
    EXPECT_EQ(c.canWrite ? 1u : 0u, stream.Write("a", 1));  // same byte: the file stays as it was
  }
  EXPECT_EQ("abcdef", FileContents(path));
}

TEST(TVexloWideFileStream, RefusalsRaiseError) {
  testsupport::TempDir dir;
  const std::string existing = dir.File("there.bin");
  WriteFile(existing, "x");
  struct Case {
    const char* name;
    std::string path;
    unsigned mode;
  };
  // Each case must throw EVexloFileError from the constructor, carrying the message "Error" and
  // the exact path it was given.
  const Case cases[] = {
      {"create in a directory that does not exist", dir.File("missing/out.pdf"), Stream::fmCreate},
      {"open a file that does not exist", dir.File("absent.bin"), Stream::fmOpenRead},
      {"access value 3", existing, 0x03},
      {"sharing value 5", existing, 0x50},
      {"bits outside access and sharing", existing, 0x100},
      {"bit 2", existing, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Stream stream(c.path, c.mode);
      // This line is reached only when the constructor did not throw.
      ADD_FAILURE() << "opened";
    } catch (const EVexloFileError& error) {
      EXPECT_STREQ("Error", error.what());
      EXPECT_EQ(c.path, error.Path());
    }
  }
  struct stat info {};
  // The failed create must not have made the missing directory on the way.
  EXPECT_NE(0, stat(dir.File("missing").c_str(), &info));
}

TEST(TVexloWideFileStream, SystemFailuresCountZeroBytes) {
  struct stat info {};
  // Tests that need /dev/full are skipped when the system has no such device.
  if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full on this system";
  Stream full("/dev/full", Stream::fmOpenWrite);
  EXPECT_EQ(0u, full.Write("abc", 3));  // the device is always out of space
  // WriteBytes reports the same short write as false.
  EXPECT_FALSE(full.WriteBytes("abc"));

  testsupport::TempDir dir;
  // Opening a directory for reading does not throw here; the failure shows up only as a read of 0
  // bytes.
  Stream directory(dir.path(), Stream::fmOpenRead);
  char byte = 0;
  EXPECT_EQ(0u, directory.Read(&byte, 1));
}

TEST(TVexloWideFileStream, Utf16PathsNameTheUtf8File) {
  testsupport::TempDir dir;
  { Stream stream(u"" + std::u16string(dir.path().begin(), dir.path().end()) + u"/K\u00e4se \u6587.pdf", Stream::fmCreate); }
  EXPECT_EQ("", FileContents(dir.File("K\xC3\xA4se \xE6\x96\x87.pdf")));
  struct stat info {};
  EXPECT_EQ(0, stat(dir.File("K\xC3\xA4se \xE6\x96\x87.pdf").c_str(), &info));
}

// Position 7 lies past the 5 bytes, so writing "!" there fills bytes 5 and 6 with zeros, giving 8
// bytes. A seek from Current that would land before the start returns -1 and leaves the position
// at 8. SetSize(2) pulls the position back to the new end, and Clear empties the data and rewinds.
TEST(TMemoryStream, ReadWriteSeek) {
  TMemoryStream stream;
  EXPECT_TRUE(stream.WriteBytes("hello"));
  EXPECT_EQ(5, stream.Size());
  EXPECT_EQ(0, stream.Read(nullptr, 0));
  EXPECT_EQ(1, stream.Seek(1, SeekOrigin::Beginning));
  EXPECT_TRUE(stream.WriteBytes("EL"));
  EXPECT_EQ("hELlo", stream.Data());
  EXPECT_EQ(7, stream.Seek(2, SeekOrigin::End));
  EXPECT_TRUE(stream.WriteBytes("!"));
  EXPECT_EQ(std::string("hELlo\0\0!", 8), stream.Data());
  EXPECT_EQ(-1, stream.Seek(-9, SeekOrigin::Current));
  EXPECT_EQ(8, stream.Position());
  stream.SetPosition(3);
  EXPECT_EQ(std::string("lo\0\0!", 5), stream.ReadToEnd());
  stream.SetSize(2);
  EXPECT_EQ(2, stream.Position());
  EXPECT_EQ("hE", stream.Data());
  stream.Clear();
  EXPECT_EQ(0, stream.Size());
  EXPECT_EQ(0, stream.Position());
}

}  // namespace
}  // namespace pdf
