#pragma once

// Where a converted movie's PDF goes: the window and the command line share
// this rule.

#include <string>
#include <string_view>

namespace app {

// The movie's name with its extension replaced by ".pdf": the text after the
// last "." that follows the last "/", "\" or ":" is replaced, and a name
// without such a "." gets ".pdf" appended. "\" and ":" count as separators so
// that drive-letter names ("C:\films\intro.swf") follow the same rule.
std::string PdfPathFor(std::string_view moviePath);

}  // namespace app
