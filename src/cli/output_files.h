#pragma once

// Rules every command follows for the files it writes: no output replaces
// one of the command's own inputs (compared by file identity, so hard links
// and ".." paths are caught), two inputs never share one output (compared
// by absolute names, whether the output exists yet or not), and an output
// that is a directory is refused before anything is written.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace cli {

// The device and inode of an existing file (links followed); none when it
// does not exist.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// A name that two outputs share exactly when they are one file: absolute,
// "." and ".." resolved, symbolic links in its directories and of the file
// itself followed; the same whether the file exists yet or not.
std::string OutputKey(const std::string& path);

// The files a command reads, so that none of them is written over.
class InputFiles {
 public:
  void Add(const std::string& path);
  // The input (as the user gave it) that writing `output` would replace.
  std::optional<std::string> ReplacedBy(const std::string& output) const;

 private:
  std::vector<std::pair<FileIdentity, std::string>> inputs_;
};

// "OUT: is a directory" when the output names an existing directory, with
// `hint` appended; nothing otherwise.
std::optional<std::string> DirectoryRefusal(const std::string& output, const std::string& hint = "");

// One line for a failed write: "cannot write OUT: REASON" (REASON from
// errno when there is one).
std::string WriteFailure(const std::string& output, int error);

// A movie to convert: its path, and where its PDF goes below an output
// directory (its name, with the folders under a directory argument).
struct MovieSource {
  std::string path;
  std::string relative;
};

// The movies that command-line arguments name: a file as it is; a
// directory gives the .swf files (any case) in it, walking its
// subdirectories when `recursive`, in name order. A directory without any
// movie adds a problem line naming it.
std::vector<MovieSource> ExpandMovieArguments(const std::vector<std::string>& arguments, bool recursive,
                                              std::vector<std::string>& problems);

// The PDF of `source` below `directory`: its relative name with the
// extension replaced by ".pdf".
std::string PdfPathBelow(const std::string& directory, const MovieSource& source);

}  // namespace cli
