#include "app/vector_document.h"

#include <cairo-pdf.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "app/conversion_driver.h"
#include "app/type3_glyphs.h"

namespace app {

namespace {

cairo_pdf_metadata_t MetadataNamed(const std::string& key) {
  if (key == "Title") return CAIRO_PDF_METADATA_TITLE;
  if (key == "Author") return CAIRO_PDF_METADATA_AUTHOR;
  if (key == "Subject") return CAIRO_PDF_METADATA_SUBJECT;
  if (key == "Keywords") return CAIRO_PDF_METADATA_KEYWORDS;
  if (key == "Creator") return CAIRO_PDF_METADATA_CREATOR;
  throw std::logic_error("no document information entry " + key);
}

}  // namespace

FrameRecording NewFrameRecording(double width, double height) {
  const cairo_rectangle_t extents{0, 0, width, height};
  return FrameRecording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents),
                        cairo_surface_destroy);
}

VectorDocument::VectorDocument(const std::string& pdfPath) : pdfPath_(pdfPath), file_(pdfPath) {
  if (!file_.Created()) Raise(errno, "the file could not be made");
  stream_ = std::fopen(file_.Path().c_str(), "wb");
  if (stream_ == nullptr) Raise(errno, "the file could not be opened");
  // The size is set again for each page before it is drawn.
  surface_ = cairo_pdf_surface_create_for_stream(&VectorDocument::Write, this, 1, 1);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface_));
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    std::fclose(stream_);
    stream_ = nullptr;
    Raise(0, reason);
  }
}

VectorDocument::~VectorDocument() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (stream_ != nullptr) std::fclose(stream_);
}

void VectorDocument::SetInfo(const std::vector<std::pair<const char*, std::string>>& entries) {
  for (const auto& [key, value] : entries) {
    if (!value.empty()) cairo_pdf_surface_set_metadata(surface_, MetadataNamed(key), value.c_str());
  }
}

void VectorDocument::AddPage(const PageLayout& layout, const FrameRecording& recording, double pictureWidth,
                             double pictureHeight) {
  cairo_pdf_surface_set_size(surface_, layout.pageWidth, layout.pageHeight);
  cairo_t* cr = cairo_create(surface_);
  if (recording && pictureWidth > 0 && pictureHeight > 0) {
    cairo_rectangle(cr, layout.left, layout.top, layout.width, layout.height);
    cairo_clip(cr);
    cairo_translate(cr, layout.left, layout.top);
    cairo_scale(cr, layout.width / pictureWidth, layout.height / pictureHeight);
    // The same recording surface painted again is written once, as one
    // form, and each later page draws that form.
    cairo_set_source_surface(cr, recording.get(), 0, 0);
    cairo_paint(cr);
  }
  cairo_show_page(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) Raise(writeErrno_, cairo_status_to_string(status));
}

void VectorDocument::Commit() {
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) Raise(writeErrno_, cairo_status_to_string(status));
  DrawGlyphsWhereTheyBelong();
  const bool flushed = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  if (!flushed && writeErrno_ == 0) writeErrno_ = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed && writeErrno_ == 0) writeErrno_ = errno;
  if (writeErrno_ != 0) Raise(writeErrno_, "the file could not be written");
  if (!file_.Commit()) Raise(errno, "the file could not be put in place");
}

void VectorDocument::DrawGlyphsWhereTheyBelong() {
  // A write that failed already is reported by Commit.
  if (writeErrno_ != 0 || std::fflush(stream_) != 0) return;
  std::ifstream in(file_.Path(), std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !in.is_open()) {
    writeErrno_ = errno != 0 ? errno : EIO;
    return;
  }
  const std::string rewritten = DeclareType3GlyphsColoured(written);
  if (rewritten == written) return;
  std::rewind(stream_);
  if (::ftruncate(::fileno(stream_), 0) != 0 ||
      std::fwrite(rewritten.data(), 1, rewritten.size(), stream_) != rewritten.size())
    writeErrno_ = errno != 0 ? errno : EIO;
}

cairo_status_t VectorDocument::Write(void* closure, const unsigned char* data, unsigned int length) {
  auto* document = static_cast<VectorDocument*>(closure);
  if (document->writeErrno_ != 0) return CAIRO_STATUS_WRITE_ERROR;
  if (std::fwrite(data, 1, length, document->stream_) != length) {
    document->writeErrno_ = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

void VectorDocument::Raise(int error, const std::string& fallback) const {
  const std::string reason = error != 0 ? std::strerror(error) : fallback;
  throw ConversionError("cannot write PDF " + pdfPath_ + ": " + reason);
}

}  // namespace app
