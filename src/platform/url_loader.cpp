#include "platform/url_loader.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace platform {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  // A missing file, a directory or any other non-regular file is refused here, before any reading.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only bad() signals a read error; reaching the end sets eof and fail, which is expected after
  // reading everything.
  return !in.bad();
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist: "%4" at the end leaves i + 2 equal to the size, so the '%' is
    // copied; "%41" becomes 'A'.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LocalPathOfUrl(const std::string& url) {
  std::string path = url;
  if (StartsWithNoCase(path, "file://")) {
    path.erase(0, 7);
    if (StartsWithNoCase(path, "localhost/")) path.erase(0, 9);
    const std::size_t query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    return PercentDecode(path);
  }
  // Another scheme gives an empty path, which ReadRegularFile refuses, so the loader answers
  // E_FAIL.
  if (path.find("://") != std::string::npos) return {};
  return path;
}

HRESULT UrlOpenPullStream(Unknown* caller, const std::string& url, std::uint32_t reserved,
                          BindStatusCallback* callback) {
  (void)caller, (void)reserved;
  if (callback == nullptr) return E_POINTER;
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(LocalPathOfUrl(url), bytes)) return E_FAIL;

  const auto size = static_cast<std::uint32_t>(bytes.size());
  StorageMedium medium;
  medium.kind = StorageKind::kStream;
  medium.stream = std::make_shared<MemoryStream>(std::move(bytes));
  callback->OnStartBinding(0, nullptr);
  callback->OnProgress(size, size, kBindStatusEndDownloadData, u"");
  callback->OnDataAvailable(kBscfFirstDataNotification | kBscfLastDataNotification, size, nullptr, medium);
  callback->OnStopBinding(S_OK, u"");
  return S_OK;
}

}  // namespace platform
