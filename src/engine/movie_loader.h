#pragma once

// Movies that scripts load (loadMovie, loadMovieNum and the getURL forms
// that mean the same) from beside the movie being played. The url is
// hostile input: it may name only a file in the movie's own folder or
// below it, read nothing else, and every load of a player draws on one
// budget.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/player.h"

namespace engine {

// Loads one player is asked for from its start, refused ones included (a
// replay from the start counts again): a movie that loads itself forever
// stops here.
inline constexpr int kMaxLoadedMovies = 32;

// Where a script's url leads: the file's real path inside `folder`, or,
// when `refusal` is not empty, why it may not be loaded. Accepted: a
// relative path (with `/` or `\` between names), optionally behind
// "file:", with its query and fragment cut off and %XX escapes decoded,
// naming an existing file whose real path (symbolic links resolved) lies
// in the real `folder` or below it.
struct LocalMovieUrl {
  std::filesystem::path path;
  std::string refusal;
};
LocalMovieUrl ResolveLocalMovie(const std::filesystem::path& folder, std::string_view url);

class MovieLoader {
 public:
  // The folder of the movie being played; empty: scripts load nothing.
  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
  const std::filesystem::path& Folder() const { return folder_; }

  struct Result {
    std::shared_ptr<const Movie> movie;  // null: not loaded
    std::string refusal;                 // why not
  };
  // Resolves, reads and parses the movie `url` names (a file read once is
  // kept for later loads of it). The bodies of every movie read share the
  // movie size limit, swf::kMaxMovieBytes.
  Result Load(std::string_view url);
  // The movie this loader read whose data `data` is, or null.
  std::shared_ptr<const Movie> Find(const MovieData& data) const;
  // A replay from the start: its loads count from zero again.
  void Restart() { loads_ = 0; }

 private:
  std::filesystem::path folder_;
  std::map<std::filesystem::path, std::shared_ptr<const Movie>> read_;
  std::unordered_map<const MovieData*, std::shared_ptr<const Movie>> byData_;
  int loads_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace engine
