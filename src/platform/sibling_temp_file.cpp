/*
 * Finds the file that a write really replaces, creates a hidden temporary file beside it with
 * matching permissions, and renames it over that file on commit. Links are followed before the
 * temporary file is created, so the file lands in the directory of the file being replaced and the
 * rename stays inside that directory.
 */
#include "platform/sibling_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LinkText(const std::string& path) {
  // readlink adds no terminator and cuts long text silently, so an answer that fills the whole
  // buffer is treated as cut and the buffer doubles.
  std::vector<char> buffer(256);
  while (true) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// The permissions a new file gets from open(2) with mode 0666, or those of
// the file being replaced.
mode_t FileModeFor(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    const std::string link = LinkText(current);
    if (link.empty()) return current;
    // Relative link text is resolved from the link's own directory: for /a/b pointing at c the
    // next name is /a/c.
    current = link.front() == '/' ? link : DirectoryOf(current) + link;
  }
  return current;
}

std::string SiblingTempPattern(const std::string& file, const std::string& suffix) {
  if (file.empty()) return {};
  const std::string directory = DirectoryOf(file);
  // For /dir/out.pdf with suffix "." this gives /dir/.out.pdf.XXXXXX; a name without a slash gives
  // .out.pdf.XXXXXX.
  return directory + "." + file.substr(directory.size()) + suffix + "XXXXXX";
}

SiblingTempFile::SiblingTempFile(const std::string& target) : target_(WriteTarget(target)) {
  std::string pattern = SiblingTempPattern(target_, ".");
  if (pattern.empty()) {
    errno = ENOENT;
    return;
  }
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::fchmod(fd, FileModeFor(target_));
  ::close(fd);
  path_ = std::move(pattern);
}

SiblingTempFile::~SiblingTempFile() {
  if (path_.empty()) return;
  const int saved = errno;  // a failed write's reason outlives the clean-up
  ::unlink(path_.c_str());
  errno = saved;
}

bool SiblingTempFile::Commit() {
  if (path_.empty()) return false;
  if (::rename(path_.c_str(), target_.c_str()) != 0) return false;
  // After the rename the temporary name is gone, so clearing it keeps the destructor from
  // unlinking anything.
  path_.clear();
  return true;
}

}  // namespace platform
