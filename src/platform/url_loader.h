#pragma once

// The URL pull-stream loader: reads the data a URL names and hands it to a
// bind status callback. There is no network: local file paths and file://
// URLs are served, every other scheme fails.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binding.h"

namespace platform {

// `text` with its %XX escapes decoded (a '%' not followed by two hex
// digits stays as it is).
std::string PercentDecode(std::string_view text);

// The local path a file name or file:// URL names: "file://" removed (the
// root "/" of an absolute path stays, "file://localhost/" counts as
// "file:///"), percent escapes decoded, any query ("?...") cut off.
// Empty when the name has a scheme other than file (it contains "://").
std::string LocalPathOfUrl(const std::string& url);

// Reads the file synchronously and calls, in order, OnStartBinding,
// OnProgress (end of download), OnDataAvailable (first and last
// notification, a memory stream holding the bytes) and OnStopBinding(S_OK).
// Answers E_FAIL without calling the callback when the URL has another
// scheme or the file cannot be read (missing, a directory, unreadable), and
// E_POINTER without a callback.
HRESULT UrlOpenPullStream(Unknown* caller, const std::string& url, std::uint32_t reserved,
                          BindStatusCallback* callback);

}  // namespace platform
