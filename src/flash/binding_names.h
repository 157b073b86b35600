#pragma once

// The name rules by which the player's bind host decides where the data of
// a URL comes from. Texts are 8-bit (UTF-8 on our side). Drive-letter names
// ("C:\m\a.swf") follow the rules as written for them; names of this
// system keep their case and "/" separators, and a name beginning with "/"
// is absolute wherever the rules test for a drive.

#include <string>

namespace flash {

// Marks a movie address that the player's own bind host resolves.
extern const std::string RoutePrefix;

// The file name LocalFileExists tests for `text`: lower-cased (drive-letter
// names only), the escapes %3f %3d %26 %20 %2d %2f decoded in that order,
// a leading "file://" removed, then a "/" before a drive letter, "/" turned
// into "\" and "|" into ":" (drive-letter names only), cut before the first
// "&" or "?".
std::string LocalFileName(const std::string& text);

// Whether a file named LocalFileName(text) exists.
bool LocalFileExists(const std::string& text);

// The name an embedded movie list knows `text` by: lower-cased, the same
// escapes decoded, cut before "&" or "?", what follows the last "/", ":",
// "|" or "\".
std::string MovieListName(const std::string& text);

// The resource name for a file name: the text before its last ".", or the
// text itself when it has none.
std::string MovieResourceName(const std::string& text);

// Whether `name` is absolute in the sense of the rules: it names a drive
// (its second character is ":") or begins with "/".
bool IsAbsoluteName(const std::string& name);

// A relative local file name ("a.swf", "sub/a.swf": no scheme, no drive,
// not beginning with "/" or "\") that names an existing file of the
// process's working directory, completed with that directory as any
// program completes a file name given on its command line; every other
// name unchanged (the bind rules still find it in the program's directory,
// its resources or a movie list). The movie directory and the bind rules
// then see an absolute path instead of resolving the name against the
// program's own directory.
std::string WithWorkingDirectory(const std::string& name);

// The directory part of a path or URL, with its final separator ("\", "/"
// or ":"); empty when there is none.
std::string ExtractFileDirectory(const std::string& path);

// The directory of the running program's file (from /proc/self/exe), with
// its final "/".
const std::string& ProgramDirectory();

// Every occurrence of `from` replaced, left to right, without rescanning.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

}  // namespace flash
