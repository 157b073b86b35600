/*
 * Implements the output-safety checks and the expansion of movie arguments declared in the header.
 * Identity checks use stat's device and inode, so an input reached through a link or a ".." path
 * still matches. OutputKey builds a normalised absolute name, so two outputs can be compared
 * before either exists. ExpandMovieArguments turns each argument into MovieSource entries and
 * gathers directories through CollectMovies, reporting any directory that holds no movies.
 * PdfPathBelow then places each PDF by the movie's relative name. Nothing here writes files.
 */
#include "cli/output_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/pdf_path.h"
#include "platform/sibling_temp_file.h"

namespace cli {

namespace fs = std::filesystem;

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  // An empty path is refused before stat is called. stat follows symbolic links, so a link and its
  // target give the same identity.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string OutputKey(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  // The name is normalised both before and after platform::WriteTarget, so whatever that call
  // returns is compared in one form.
  absolute = fs::path(platform::WriteTarget(absolute.lexically_normal().string())).lexically_normal();
  // Only the parent directory is resolved, so the key can be built for a file that does not exist
  // yet. If resolving fails, the normalised absolute name is the key.
  const fs::path directory = fs::weakly_canonical(absolute.parent_path(), error);
  if (error) return absolute.string();
  return (directory / absolute.filename()).string();
}

void InputFiles::Add(const std::string& path) {
  // Inputs that do not exist are not recorded, since there is no identity to compare them by.
  if (auto identity = IdentityOf(path)) inputs_.emplace_back(*identity, path);
}

std::optional<std::string> InputFiles::ReplacedBy(const std::string& output) const {
  const auto identity = IdentityOf(output);
  // An output that does not exist yet cannot replace any input.
  if (!identity) return std::nullopt;
  for (const auto& [input, name] : inputs_) {
    if (input == *identity) return name;
  }
  return std::nullopt;
}

std::optional<std::string> DirectoryRefusal(const std::string& output, const std::string& hint) {
  std::error_code error;
  // An error from is_directory, such as a missing path, counts as "not a directory".
  if (!fs::is_directory(output, error)) return std::nullopt;
  return output + ": is a directory" + hint;
}

std::string WriteFailure(const std::string& output, int error) {
  // An error of 0 gets a general reason instead of strerror(0).
  return "cannot write " + output + ": " + (error != 0 ? std::strerror(error) : "the file could not be written");
}

namespace {

bool IsMovieName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".swf";
}

template <typename Iterator>
void CollectMovies(const fs::path& directory, std::vector<MovieSource>& found) {
  std::error_code error;
  std::vector<MovieSource> movies;
  // The error_code forms end the walk at an unreadable entry instead of throwing, and movies found
  // before that point are kept.
  for (Iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code kind;
    // Entries whose type cannot be read are skipped.
    if (!entry->is_regular_file(kind) || !IsMovieName(entry->path())) continue;
    movies.push_back({entry->path().string(), entry->path().lexically_relative(directory).string()});
  }
  // Each argument's movies are sorted on their own, so arguments keep their command-line order.
  std::sort(movies.begin(), movies.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  found.insert(found.end(), movies.begin(), movies.end());
}

}  // namespace

std::vector<MovieSource> ExpandMovieArguments(const std::vector<std::string>& arguments, bool recursive,
                                              std::vector<std::string>& problems) {
  std::vector<MovieSource> movies;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
      // Any argument that is not a directory is passed through unchecked, including a missing one.
      // Its relative part is only its file name.
      movies.push_back({argument, fs::path(argument).filename().string()});
      continue;
    }
    const std::size_t before = movies.size();
    if (recursive) {
      CollectMovies<fs::recursive_directory_iterator>(argument, movies);
    } else {
      CollectMovies<fs::directory_iterator>(argument, movies);
    }
    // An unchanged size means this directory added no movie.
    if (movies.size() == before) {
      problems.push_back(argument + ": is a directory without .swf movies" +
                         (recursive ? "" : " (-r also looks in its subdirectories)"));
    }
  }
  return movies;
}

std::string PdfPathBelow(const std::string& directory, const MovieSource& source) {
  // For example, directory "out" with relative "a/b.swf" gives "out/a/b.pdf".
  return (fs::path(directory) / app::PdfPathFor(source.relative)).string();
}

}  // namespace cli
