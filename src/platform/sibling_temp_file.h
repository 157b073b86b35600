#pragma once

// Replacing a file only by a complete new one: the new bytes go to a
// temporary file in the target's own directory, which is renamed over the
// target once it is whole. Every program output (PDFs, PNG pictures) is
// written this way, so that a full disk, a size limit or a stop leaves the
// old file as it was and nothing beside it.

#include <string>

namespace platform {

// The file that writing to `path` replaces: symbolic links are followed (a
// relative link from its own directory) so that the link stays and the file
// it points to is replaced; `path` itself when it is no link. A loop of
// links gives back the last name reached.
std::string WriteTarget(const std::string& path);

// A mkstemp pattern for a hidden file in the directory of `file` (taken as
// it is, links not followed): "DIR/.NAME" + `suffix` + "XXXXXX"; "" for an
// empty name.
std::string SiblingTempPattern(const std::string& file, const std::string& suffix);

class SiblingTempFile {
 public:
  // Creates an empty hidden file ".NAME.XXXXXX" beside the write target of
  // `target`, with the permissions of the file it will replace (or those a
  // new file gets). Created() is false when that fails (errno tells why).
  explicit SiblingTempFile(const std::string& target);
  // Removes the temporary file unless it was committed.
  ~SiblingTempFile();
  SiblingTempFile(const SiblingTempFile&) = delete;
  SiblingTempFile& operator=(const SiblingTempFile&) = delete;

  bool Created() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The file the commit replaces (the target through its links).
  const std::string& Target() const { return target_; }
  // Renames the temporary file over the target. False (errno set) when the
  // rename fails; the temporary file is then still removed on destruction.
  bool Commit();

 private:
  std::string target_;
  std::string path_;
};

}  // namespace platform
