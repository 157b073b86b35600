#pragma once

// Short unique tags for resource names ("VexloIm" + tag, "VexloF" + tag) and
// the day-count text that tags and document identifiers hash.

#include <string>

#include "platform/clock.h"

namespace pdf {

// A date-time as days since 30 December 1899, the time of day as the
// fraction, in general decimal notation with up to 15 significant digits and
// "." as the decimal separator, e.g. "46006.5" for noon on 15 December 2025.
std::string DayCountText(const platform::LocalTime& time);

// Eight lowercase hexadecimal digits: the start of the MD5 digest of a fresh
// GUID's 16 bytes followed by the current day-count text.
std::string MakeUniqueTag();

// The MD5 digest (RFC 1321) of the bytes, 16 raw bytes.
std::string Md5Digest(const std::string& bytes);

}  // namespace pdf
