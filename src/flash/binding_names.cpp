/*
 * Turns URL and file texts into the names the bind rules look up: local file names, movie list
 * names, resource names, and paths completed with the working or program directory. LocalFileName
 * first probes a lower-cased copy to decide whether the text names a drive, then decodes escapes,
 * strips the scheme, rewrites separators for drive names and cuts the query. LocalFileExists and
 * WithWorkingDirectory check the file system for regular files. ProgramDirectory is computed on
 * its first call and cached.
 */
#include "flash/binding_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

namespace flash {

const std::string RoutePrefix = "http://movies.swf2pdf.invalid/";

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsDriveName(const std::string& text) {
  // A letter followed by ":" or "|": "c|/m" counts as a drive name.
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|');
}

// The six escapes, in the order the rules decode them. On a text that was
// not lower-cased the escapes' hex digits match in either case.
std::string DecodeEscapes(std::string text, bool anyCase) {
  static const std::vector<std::pair<std::string, std::string>> kEscapes = {
      {"%3f", "?"}, {"%3d", "="}, {"%26", "&"}, {"%20", " "}, {"%2d", "-"}, {"%2f", "/"}};
  // Each escape is decoded in its own left-to-right pass; a lower-cased text can use exact
  // replacement, otherwise every three-byte window is compared after lower-casing.
  for (const auto& [code, plain] : kEscapes) {
    if (!anyCase) {
      text = ReplaceAll(text, code, plain);
      continue;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if (i + 3 <= text.size() && Lower(text.substr(i, 3)) == code) {
        out += plain;
        i += 3;
      } else {
        out += text[i++];
      }
    }
    text = out;
  }
  return text;
}

std::string CutQuery(const std::string& text) {
  // Cuts at whichever of "&" or "?" comes first: "a.swf?x=1" gives "a.swf"; escapes are decoded
  // before callers cut, so "%3f" cuts as well.
  const std::size_t cut = text.find_first_of("&?");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` returns the text unchanged; the search resumes after each match, so replacing
  // "aa" by "a" in "aaa" gives "aa".
  if (from.empty()) return text;
  std::string out;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size()) {
    out.append(text, start, found - start);
    out += to;
  }
  out.append(text, start, std::string::npos);
  return out;
}

std::string LocalFileName(const std::string& text) {
  // Whether the name is one of drive letters decides which rules apply;
  // look past the "file://" and "/" the rules remove.
  std::string probe = Lower(text);
  if (StartsWith(probe, "file://")) probe.erase(0, 7);
  if (!probe.empty() && probe[0] == '/') probe.erase(0, 1);
  const bool drive = IsDriveName(probe);

  std::string name = drive ? DecodeEscapes(Lower(text), false) : DecodeEscapes(text, true);
  // Non-drive names keep their case, so the scheme is tested on a lower-cased copy.
  if (StartsWith(Lower(name), "file://")) name.erase(0, 7);
  if (drive) {
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    std::replace(name.begin(), name.end(), '/', '\\');
    std::replace(name.begin(), name.end(), '|', ':');
  }
  return CutQuery(name);
}

bool LocalFileExists(const std::string& text) {
  const std::string name = LocalFileName(text);
  struct stat info {};
  // An empty name is never passed to stat, and only regular files count, so a directory gives
  // false.
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string MovieListName(const std::string& text) {
  // "Dir/Sub%2fMovie.SWF?x" gives "dir/sub/movie.swf", then "movie.swf".
  const std::string name = CutQuery(DecodeEscapes(Lower(text), false));
  const std::size_t last = name.find_last_of("/:|\\");
  return last == std::string::npos ? name : name.substr(last + 1);
}

std::string MovieResourceName(const std::string& text) {
  // "movie.swf" gives "movie".
  const std::size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

bool IsAbsoluteName(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '/');
}

std::string WithWorkingDirectory(const std::string& name) {
  // Any name containing ":" (a scheme or a drive) is returned unchanged, as is one that getcwd
  // cannot complete.
  if (name.empty() || name.find(':') != std::string::npos || name[0] == '/' || name[0] == '\\') return name;
  std::vector<char> buffer(PATH_MAX + 1);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return name;
  std::string directory(buffer.data());
  if (directory.empty() || directory.back() != '/') directory += '/';
  // A leading "./" is dropped; the joined path is returned only when it names an existing regular
  // file.
  const std::string path = directory + (StartsWith(name, "./") ? name.substr(2) : name);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : name;
}

std::string ExtractFileDirectory(const std::string& path) {
  // "c:\m\a.swf" gives "c:\m\"; "a.swf" gives "".
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

const std::string& ProgramDirectory() {
  static const std::string directory = [] {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink does not add a terminating null, so the length it returns bounds the text; any
    // failure falls back to "./".
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string("./");
    return ExtractFileDirectory(std::string(buffer.data(), static_cast<std::size_t>(length)));
  }();
  return directory;
}

}  // namespace flash
