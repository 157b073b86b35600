/*
 * Tests URL loading of local files. LocalPathOfUrl turns plain paths and file URLs into paths,
 * decoding %20 and dropping the query string, and gives an empty path for other schemes.
 * UrlOpenPullStream reports a readable file to a callback as start, progress, data and stop, and
 * fails without any callback for anything else. A memory stream is also checked for overwriting,
 * growth, clamped seeking and reads.
 */
#include "platform/url_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace platform {
namespace {

// Records each callback as text so both the order and the arguments can be compared. It also keeps
// the bytes read from the delivered stream.
class Collect : public BindStatusCallback {
 public:
  HRESULT OnStartBinding(std::uint32_t, Unknown*) override {
    calls += "start;";
    return S_OK;
  }
  HRESULT OnProgress(std::uint32_t, std::uint32_t, std::uint32_t status, const std::u16string&) override {
    calls += "progress " + std::to_string(status) + ";";
    return S_OK;
  }
  HRESULT OnDataAvailable(std::uint32_t flags, std::uint32_t size, const void*, const StorageMedium& medium) override {
    calls += "data " + std::to_string(flags) + " " + std::to_string(size) + ";";
    // Reads the whole stream handed over with the data notification.
    bytes = medium.stream->ReadAll();
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, const std::u16string&) override {
    calls += result == S_OK ? "stop;" : "stop failed;";
    return S_OK;
  }
  std::string calls;
  std::vector<std::uint8_t> bytes;
};

TEST(LocalPathOfUrlTest, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/A B/x.swf", "/tmp/A B/x.swf"},
      {"file:///tmp/A/x.swf", "/tmp/A/x.swf"},
      {"file://localhost/tmp/A/x.swf", "/tmp/A/x.swf"},
      {"FILE:///tmp/My%20Movies/x.swf?frame=2", "/tmp/My Movies/x.swf"},
      {"relative/x.swf", "relative/x.swf"},
      {"http://example.org/x.swf", ""},
      {"ftp://example.org/x.swf", ""},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(LocalPathOfUrl(url), path) << url;
}

TEST(UrlOpenPullStreamTest, DeliversLocalFilesAndRefusesEverythingElse) {
  testsupport::TempDir temp;
  const std::string file = temp.path() + "/Some Dir/Movie.swf";
  testsupport::WriteFile(file, {1, 2, 3, 4, 5});
  struct Case {
    std::string url;
    HRESULT status;
  };
  const Case cases[] = {
      {file, S_OK},
      {"file://" + file, S_OK},
      {"file://" + temp.path() + "/Some%20Dir/Movie.swf", S_OK},
      {temp.path() + "/Some Dir/movie.swf", E_FAIL},  // case matters
      {temp.path() + "/Some Dir", E_FAIL},            // a directory
      {"http://example.org/Movie.swf", E_FAIL},
      {"", E_FAIL},
  };
  for (const Case& c : cases) {
    Collect callback;
    EXPECT_EQ(UrlOpenPullStream(nullptr, c.url, 0, &callback), c.status) << c.url;
    if (c.status == S_OK) {
      // Expects one progress report with status 6, then one data notification with flags 5 and the
      // file's 5 bytes.
      EXPECT_EQ(callback.calls, "start;progress 6;data 5 5;stop;") << c.url;
      EXPECT_EQ(callback.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    } else {
      // Failing URLs never start a binding, so no callback is made.
      EXPECT_EQ(callback.calls, "") << c.url;
    }
  }
  // A null callback is refused with E_POINTER, even for a readable file.
  EXPECT_EQ(UrlOpenPullStream(nullptr, file, 0, nullptr), E_POINTER);
}

TEST(MemoryStreamTest, ReadWriteSeekAndReadAll) {
  MemoryStream stream;
  stream.Write("abcdef", 6);
  EXPECT_EQ(stream.Position(), 6);
  // Seeking 2 back from the end of 6 bytes gives position 4. Writing 3 bytes there replaces "ef"
  // and adds one byte, for a size of 7.
  EXPECT_EQ(stream.Seek(-2, SeekOrigin::kEnd), 4);
  stream.Write("XYZ", 3);  // overwrites and grows
  EXPECT_EQ(stream.Size(), 7);
  // Seeking before the start clamps the position to 0.
  EXPECT_EQ(stream.Seek(-100, SeekOrigin::kCurrent), 0);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "abcdXYZ");
  // At the end of the stream a read returns 0 bytes.
  EXPECT_EQ(stream.Read(buffer, 1), 0u);
  stream.Seek(3, SeekOrigin::kBegin);
  EXPECT_EQ(stream.ReadAll().size(), 7u);
  EXPECT_EQ(stream.Position(), 3) << "ReadAll leaves the position";
}

}  // namespace
}  // namespace platform
