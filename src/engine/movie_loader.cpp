/*
 * Resolves a script's url to a real file inside the movie's folder and loads movies from there
 * within a player-wide budget. ResolveLocalMovie strips the query and fragment, decodes the path
 * and refuses schemes other than file, absolute paths and .. segments. It then compares canonical
 * paths to catch symbolic links that lead out. MovieLoader::Load counts every request and charges
 * each body read against one byte limit. It keeps each parsed movie in two maps: by real path, so
 * repeat loads reuse it, and by its MovieData, which Find uses.
 */
#include "engine/movie_loader.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/parse/movie_data.h"
#include "platform/url_loader.h"
#include "swf/movie_file.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// The path stays empty, which callers recognise only through the non-empty reason.
LocalMovieUrl Refuse(std::string reason) { return {{}, std::move(reason)}; }

// The scheme before the first ':' ("http" of "http://..."), or empty when
// the url has none.
std::string SchemeOf(std::string_view url) {
  const std::size_t colon = url.find(':');
  // "C:\\a.swf" yields the scheme "c" and is refused; "a/b:c" has a '/' before the colon, so it
  // has no scheme and is read as a relative path.
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view name = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return {};
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// True when `inner` is `outer` or lies below it (both real paths).
bool Inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  // Compares whole components, not characters: /m/sub/a.swf lies inside /m, but /mx/a.swf does
  // not, because "mx" differs from "m".
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

}  // namespace

LocalMovieUrl ResolveLocalMovie(const fs::path& folder, std::string_view url) {
  if (folder.empty()) return Refuse("the movie's folder is not known");
  // Cut before decoding, so a %3F or %23 in a name stays part of the file name.
  url = url.substr(0, url.find_first_of("?#"));
  const std::string scheme = SchemeOf(url);
  if (!scheme.empty() && scheme != "file") return Refuse("only files beside the movie are loaded, not " + scheme + ": urls");
  if (scheme == "file") url.remove_prefix(5);
  // Decoded before the checks, so %2e%2e or an encoded slash cannot slip a .. segment past them.
  std::string relative = platform::PercentDecode(url);
  // Turning backslashes into slashes lets the segment check see "..\\" as well.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (relative.empty()) return Refuse("it names no file");
  if (relative.front() == '/') return Refuse("it is an absolute path");
  if (relative.find('\0') != std::string::npos) return Refuse("it holds a NUL character");
  std::size_t start = 0;
  // Running while start equals the size also visits the last segment, and only a whole segment
  // ".." is refused: "a/../b" fails, "..a" passes.
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    if (relative.compare(start, end - start, "..") == 0) return Refuse("it climbs out of the movie's folder with ..");
    start = end + 1;
  }
  std::error_code error;
  // canonical resolves symbolic links and fails when the path does not exist, so both the folder
  // and the file must be present.
  const fs::path base = fs::canonical(folder, error);
  if (error) return Refuse("the movie's folder cannot be read");
  const fs::path real = fs::canonical(base / relative, error);
  if (error) return Refuse("no such file beside the movie");
  // Catches a symbolic link inside the folder that resolves to a place outside it.
  if (!Inside(real, base)) return Refuse("it leads outside the movie's folder");
  if (!fs::is_regular_file(real, error)) return Refuse("it is not a file");
  return {real, {}};
}

MovieLoader::Result MovieLoader::Load(std::string_view url) {
  // Refused requests count too: a script asking in a loop touches the
  // file system no more often than this.
  if (loads_ >= kMaxLoadedMovies)
    return {nullptr, "the player was asked for " + std::to_string(kMaxLoadedMovies) +
                         " movies already, as many as it loads"};
  ++loads_;
  LocalMovieUrl where = ResolveLocalMovie(folder_, url);
  if (!where.refusal.empty()) return {nullptr, std::move(where.refusal)};
  // Keyed by the canonical path, so different spellings of one file share one Movie and add no
  // bytes.
  if (auto known = read_.find(where.path); known != read_.end()) return {known->second, {}};
  // The bytes still allowed; the min keeps the subtraction from wrapping if bytes_ has passed the
  // limit.
  const std::size_t left = swf::kMaxMovieBytes - std::min(bytes_, swf::kMaxMovieBytes);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(where.path, error);
  if (error) return {nullptr, "the file cannot be read"};
  // Checked before reading: no movie within the limit has a larger file.
  if (size > left + swf::kFileHeadSize) return {nullptr, "the movies loaded would be larger than the player accepts"};
  std::shared_ptr<const Movie> movie;
  try {
    // The remaining budget is the read limit; tooLarge reports a body beyond it.
    swf::MovieFile file = swf::LoadMovieFile(where.path.string(), left);
    if (file.tooLarge) return {nullptr, "the movies loaded would be larger than the player accepts"};
    // Counted before parsing, so a file that then fails to parse still uses up its share of the
    // budget.
    bytes_ += file.body.size();
    movie = Movie::Parse(std::move(file));
  } catch (const std::exception& e) {
    return {nullptr, std::string("it is not a movie the player can read: ") + e.what()};
  }
  // A refused ActionScript 3 movie is not kept, so a later load of it reads and parses it again.
  if (movie->Scripts() == Movie::ScriptLanguage::kActionScript3)
    return {nullptr, "it is an ActionScript 3 movie, which cannot play inside this one"};
  read_.emplace(where.path, movie);
  // Lets Find map a MovieData back to the shared Movie that owns it.
  byData_.emplace(&movie->Data(), movie);
  return {std::move(movie), {}};
}

std::shared_ptr<const Movie> MovieLoader::Find(const MovieData& data) const {
  const auto it = byData_.find(&data);
  return it == byData_.end() ? nullptr : it->second;
}

}  // namespace engine
