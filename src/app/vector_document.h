#pragma once

// A PDF of vector pages written by Cairo's PDF surface: each page shows a
// recording of one frame's drawing, and a recording shown again on a later
// page is written once and drawn from there. The document's information is
// written after Cairo's file as an incremental update: Cairo 1.16 cannot
// write a modification date, nor a creation date handed to it in the form
// PDF dates take.

#include <cairo.h>

#include <cstdint>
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

// Cairo 1.16 lists an image in the resources of a page or form once for
// every time it is drawn there, so an image drawn twice is named twice in
// one dictionary, the same key for the same object: a duplicated key,
// which readers warn about. In the text of a PDF object that is not a
// stream, this blanks every entry of a dictionary that repeats an earlier
// entry of that dictionary exactly ("/x9 9 0 R" again), with spaces, so
// nothing after it moves; a key repeated with another value is left as it
// is. Dictionaries that hold dictionaries are looked into, not through, and
// objects holding strings are left alone. Gives the number blanked.
std::size_t BlankRepeatedEntries(std::string& object);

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
  // ones are left out. Cairo names itself the producer; the creation date
  // is the time the document was started, the modification date the time
  // it is committed, in local time with its offset from UTC.
  void SetInfo(std::vector<std::pair<const char*, std::string>> entries);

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
  // Mends Cairo's finished file in one pass: its Type 3 glyphs drawn where
  // the text puts them (type3_glyphs.h), and resource entries repeated
  // within one dictionary blanked (BlankRepeatedEntries). Gives the file as
  // it now stands; nothing when it could not be read back or written, with
  // the failure kept in writeErrno_.
  std::optional<std::string> MendCairoFile();
  struct CairoTrailer;
  // The trailer at the end of Cairo's file `pdf`.
  static std::optional<CairoTrailer> ReadTrailer(const std::string& pdf);
  // Appends the information dictionary, an xref section for it and a
  // trailer pointing to it and to Cairo's cross-reference table, after
  // Cairo's file of `fileSize` bytes.
  void AppendInfoUpdate(const CairoTrailer& cairo, std::uint64_t fileSize);
  // Raises ConversionError naming the file, with errno `error`'s text, or
  // `fallback` when it is 0.
  [[noreturn]] void Raise(int error, const std::string& fallback) const;

  std::string pdfPath_;
  platform::SiblingTempFile file_;
  std::FILE* stream_ = nullptr;
  int writeErrno_ = 0;  // the first failed write's
  std::vector<std::pair<const char*, std::string>> info_;
  std::string created_;  // the creation date, as PDF dates are written
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace app
