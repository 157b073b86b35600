#pragma once

// A PDF of vector pages written by Cairo's PDF surface: each page shows a
// recording of one frame's drawing, and a recording shown again on a later
// page is written once and drawn from there.

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/conversion_options.h"
#include "platform/sibling_temp_file.h"

namespace app {

// One frame's drawing, recorded once and shown on as many pages as show it.
using FrameRecording = std::shared_ptr<cairo_surface_t>;

// An empty recording of a picture of width × height units (the player's
// pixels), to draw a frame onto.
FrameRecording NewFrameRecording(double width, double height);

class VectorDocument {
 public:
  // Starts the document beside pdfPath (UTF-8): nothing replaces pdfPath
  // before Commit. Raises ConversionError naming the file when the file
  // cannot be made.
  explicit VectorDocument(const std::string& pdfPath);
  ~VectorDocument();
  VectorDocument(const VectorDocument&) = delete;
  VectorDocument& operator=(const VectorDocument&) = delete;

  // The document's information: entries named as the PDF names them
  // ("Title", "Author", "Subject", "Keywords", "Creator"), UTF-8; empty
  // ones are left out. The creation date is the time the document is made,
  // in UTC, as the surface writes it by itself: a date handed to it would
  // be written without the "D:" that begins a PDF date (Cairo 1.16), so
  // none is handed over, and there is no modification date.
  void SetInfo(const std::vector<std::pair<const char*, std::string>>& entries);

  // Adds a page of layout's size showing `recording` (a picture of
  // pictureWidth × pictureHeight units) stretched over layout's picture
  // rectangle. Null adds a blank page.
  void AddPage(const PageLayout& layout, const FrameRecording& recording, double pictureWidth, double pictureHeight);

  // Finishes the PDF and puts it in place of pdfPath. Raises
  // ConversionError ("cannot write PDF ...: reason") when any of it could
  // not be written; pdfPath is then left as it was.
  void Commit();

 private:
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length);
  // Rewrites the finished file's Type 3 glyphs as type3_glyphs.h says, so
  // that viewers draw them where the text puts them; a failure is kept in
  // writeErrno_ for Commit to report.
  void DrawGlyphsWhereTheyBelong();
  // Raises ConversionError naming the file, with errno `error`'s text, or
  // `fallback` when it is 0.
  [[noreturn]] void Raise(int error, const std::string& fallback) const;

  std::string pdfPath_;
  platform::SiblingTempFile file_;
  std::FILE* stream_ = nullptr;
  int writeErrno_ = 0;  // the first failed write's
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace app
