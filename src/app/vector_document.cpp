#include "app/vector_document.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>

#include <unistd.h>

#include "app/cairo_pdf_layout.h"
#include "app/conversion_driver.h"
#include "app/type3_glyphs.h"
#include "pdf/document/pdf_document.h"
#include "pdf/objects/pdf_text.h"
#include "platform/utf16.h"

namespace app {

namespace {

// Bytes of the end of Cairo's file its trailer is looked for in: the
// trailer and the end of the cross-reference table before it.
constexpr std::size_t kTailBytes = 4096;
// Objects of Cairo's file read to look for repeated resources: its pages',
// forms' and patterns' dictionaries are far smaller; anything larger is a
// stream's data.
constexpr std::size_t kMaxDictionaryObjectBytes = 1u << 20;
// Bytes at an object's start that tell a stream from a dictionary: Cairo
// writes a stream's /Length first.
constexpr std::size_t kObjectHeadBytes = 64;

// Blanks the repeated resource entries (BlankRepeatedEntries) of every
// object of Cairo's file `pdf` that is not a stream, in place: no byte
// moves. A file not laid out as Cairo lays it out is left as it is.
void BlankRepeatedResources(std::string& pdf) {
  const std::optional<cairopdf::Layout> layout = cairopdf::ReadLayout(pdf);
  if (!layout) return;
  for (const cairopdf::Object& at : layout->objects) {
    const std::size_t length = at.end - at.begin;
    if (length > kMaxDictionaryObjectBytes) continue;
    if (pdf.substr(at.begin, std::min(length, kObjectHeadBytes)).find("/Length") != std::string::npos) continue;
    std::string object = pdf.substr(at.begin, length);
    if (BlankRepeatedEntries(object) > 0) pdf.replace(at.begin, length, object);
  }
}

// Blanks the entries "/Key n g R" of the dictionary body text[begin, end)
// that repeat an earlier entry of it exactly.
std::size_t BlankRepeatsIn(std::string& text, std::size_t begin, std::size_t end) {
  static const std::regex entry(R"(/([^\s/<>\[\]()%]+)\s+(\d+)\s+(\d+)\s+R)");
  std::map<std::string, std::string> seen;  // key -> the object its first entry names
  std::vector<std::pair<std::size_t, std::size_t>> repeats;
  const auto first = text.cbegin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = text.cbegin() + static_cast<std::ptrdiff_t>(end);
  for (std::sregex_iterator at(first, last, entry), done; at != done; ++at) {
    const std::string object = (*at)[2].str() + " " + (*at)[3].str();
    const auto [earlier, added] = seen.emplace((*at)[1].str(), object);
    if (!added && earlier->second == object)
      repeats.emplace_back(begin + static_cast<std::size_t>(at->position()), static_cast<std::size_t>(at->length()));
  }
  for (const auto& [position, length] : repeats) text.replace(position, length, length, ' ');
  return repeats.size();
}

}  // namespace

std::size_t BlankRepeatedEntries(std::string& object) {
  if (object.find('(') != std::string::npos || object.find("stream") != std::string::npos) return 0;
  std::size_t blanked = 0;
  // Open dictionaries: where each body starts, and whether it holds one.
  std::vector<std::pair<std::size_t, bool>> open;
  for (std::size_t at = 0; at + 1 < object.size(); ++at) {
    if (object.compare(at, 2, "<<") == 0) {
      if (!open.empty()) open.back().second = true;
      open.emplace_back(at + 2, false);
      ++at;
    } else if (object.compare(at, 2, ">>") == 0 && !open.empty()) {
      const auto [body, holdsDictionary] = open.back();
      open.pop_back();
      if (!holdsDictionary) blanked += BlankRepeatsIn(object, body, at);
      ++at;
    }
  }
  return blanked;
}

// What the trailer of the file Cairo wrote says.
struct VectorDocument::CairoTrailer {
  std::int32_t size = 0;  // objects numbered below it
  std::int32_t root = 0, rootGeneration = 0;
  std::uint64_t xref = 0;  // where its cross-reference table starts
};

std::optional<VectorDocument::CairoTrailer> VectorDocument::ReadTrailer(const std::string& pdf) {
  const std::string tail = pdf.substr(pdf.size() - std::min(pdf.size(), kTailBytes));
  const std::size_t start = tail.rfind("trailer");
  if (start == std::string::npos) return std::nullopt;
  const std::string trailer = tail.substr(start);
  std::smatch size, root, xref;
  if (!std::regex_search(trailer, size, std::regex(R"(/Size\s+(\d{1,9})\b)")) ||
      !std::regex_search(trailer, root, std::regex(R"(/Root\s+(\d{1,9})\s+(\d{1,5})\s+R)")) ||
      !std::regex_search(trailer, xref, std::regex(R"(startxref\s+(\d{1,15})\s+%%EOF)")))
    return std::nullopt;
  CairoTrailer result;
  result.size = std::stoi(size[1]);
  result.root = std::stoi(root[1]);
  result.rootGeneration = std::stoi(root[2]);
  result.xref = std::stoull(xref[1]);
  return result;
}

FrameRecording NewFrameRecording(double width, double height) {
  const cairo_rectangle_t extents{0, 0, width, height};
  return FrameRecording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents),
                        cairo_surface_destroy);
}

VectorDocument::VectorDocument(const std::string& pdfPath)
    : pdfPath_(pdfPath), file_(pdfPath), created_(pdf::TPDFDocument::FormatPdfDate()) {
  if (!file_.Created()) Raise(errno, "the file could not be made");
  // Read back too: Cairo's finished file is mended in place.
  stream_ = std::fopen(file_.Path().c_str(), "w+b");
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

void VectorDocument::SetInfo(std::vector<std::pair<const char*, std::string>> entries) { info_ = std::move(entries); }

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
  const std::optional<std::string> cairoFile = MendCairoFile();
  if (!cairoFile) Raise(writeErrno_, "the file could not be written");
  const std::optional<CairoTrailer> cairo = ReadTrailer(*cairoFile);
  if (!cairo) Raise(0, "the PDF Cairo wrote ends without a trailer to update");
  AppendInfoUpdate(*cairo, cairoFile->size());
  const bool flushed = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  if (!flushed && writeErrno_ == 0) writeErrno_ = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed && writeErrno_ == 0) writeErrno_ = errno;
  if (writeErrno_ != 0) Raise(writeErrno_, "the file could not be written");
  if (!file_.Commit()) Raise(errno, "the file could not be put in place");
}

std::optional<std::string> VectorDocument::MendCairoFile() {
  // A write that failed already is reported by Commit.
  if (writeErrno_ != 0) return std::nullopt;
  if (std::fflush(stream_) != 0) {
    writeErrno_ = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  std::ifstream in(file_.Path(), std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !in.is_open()) {
    writeErrno_ = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  std::string mended = DeclareType3GlyphsColoured(written);
  BlankRepeatedResources(mended);
  if (mended == written) return mended;
  std::rewind(stream_);
  if (::ftruncate(::fileno(stream_), 0) != 0 ||
      std::fwrite(mended.data(), 1, mended.size(), stream_) != mended.size()) {
    writeErrno_ = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  return mended;
}

void VectorDocument::AppendInfoUpdate(const CairoTrailer& cairo, std::uint64_t fileSize) {
  pdf::TPDFStructure objects;
  const auto text = [&objects](const std::string& utf8) {
    return objects.MakeString(pdf::TPDFDocument::EncodeTextString(platform::Utf8ToUtf16(utf8)));
  };
  pdf::TPDFDictionary* info = objects.MakeDictionary();
  for (const auto& [key, value] : info_)
    if (!value.empty()) info->SetValue(key, text(value));
  info->SetValue("Producer", text(std::string("cairo ") + cairo_version_string() + " (https://cairographics.org)"));
  info->SetValue("CreationDate", text(created_));
  info->SetValue("ModDate", text(pdf::TPDFDocument::FormatPdfDate()));

  const std::int32_t number = cairo.size;
  std::string update = pdf::FormatIndirectObject(number, 0, *info);
  const std::uint64_t xref = fileSize + update.size();
  char entry[64];
  std::snprintf(entry, sizeof entry, "%010" PRIu64 " 00000 n \n", fileSize);
  update += "xref\n" + std::to_string(number) + " 1\n" + entry;
  pdf::TPDFDictionary* trailer = objects.MakeDictionary();
  trailer->SetValue("Size", objects.MakeNumber(number + 1));
  trailer->SetValue("Root", objects.MakeReference(cairo.root, cairo.rootGeneration));
  trailer->SetValue("Info", objects.MakeReference(number, 0));
  trailer->SetValue("Prev", objects.MakeNumber(static_cast<double>(cairo.xref)));
  // Cairo 1.16 writes no /ID, so there is none to carry over.
  update += "trailer\n";
  trailer->AppendPdfText(update);
  if (update.back() != '\n') update += '\n';
  update += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  if (Write(this, reinterpret_cast<const unsigned char*>(update.data()), static_cast<unsigned int>(update.size())) !=
      CAIRO_STATUS_SUCCESS)
    Raise(writeErrno_, "the file could not be written");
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
