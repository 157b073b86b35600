/*
 * Builds test pictures and moves them through libjpeg in memory, reads binary PPM output, and
 * turns JPEG bytes or PDF dictionary text into image stream objects registered through the
 * document structure's factory. A TestImage must be published before it is handed to the document
 * with AppendImage, because publishing fills in its dictionary, kind and reference.
 * BuildPictureDocument uses all of these together: it sizes the pages, appends one page per extra
 * picture, and for each page selects it, decodes the JPEG only to learn its pixel size, adds the
 * image and its resource, and draws it over the page.
 */
#include "tests/pdf/pages/test_image.h"

#include <cstdio>
#include <jpeglib.h>

#include <stdexcept>

#include "pdf/base/unique_tag.h"
#include "platform/utf16.h"

namespace pagetest {

// Each pixel's colour depends only on which side of width / 2 and height / 2 it falls. Integer
// division puts the odd middle column on the right: for width 5, x 0..1 is left and x 2..4 is
// right.
RgbPicture QuadrantPicture(int width, int height) {
  // The byte count is computed in int before the cast, as width * height * 3.
  RgbPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      const bool bottom = y >= height / 2;
      std::uint8_t r = 0, g = 0, b = 0;
      if (!right && !bottom) r = 220;
      if (right && !bottom) g = 200;
      if (!right && bottom) b = 210;
      if (right && bottom) r = 230, g = 220;
      auto* p = &picture.pixels[static_cast<std::size_t>((y * width + x) * 3)];
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  return picture;
}

// jpeg_mem_dest makes libjpeg allocate and grow the output buffer itself and report its final
// size. That is why the bytes are copied into a string before the buffer is released with
// std::free.
std::string EncodeJpeg(const RgbPicture& picture, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the input colour space and component count have to
  // be set before this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Rows are fed one at a time, top to bottom. next_scanline moves on with each write until it
  // reaches image_height.
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines takes non-const row pointers, so the const row that At returns is cast
    // to fit.
    auto* row = const_cast<JSAMPLE*>(picture.At(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Asking for JCS_RGB after jpeg_read_header and before jpeg_start_decompress makes libjpeg convert
// any source colour space to three bytes per pixel. The picture is therefore sized from
// output_width and output_height.
RgbPicture DecodeJpeg(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  RgbPicture picture{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height * 3));
  while (info.output_scanline < info.output_height) {
    // The row pointer is recomputed from output_scanline on each pass, so each scanline lands in
    // its own row of the picture.
    JSAMPLE* row = &picture.pixels[static_cast<std::size_t>(info.output_scanline) * picture.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

// Only a P6 header whose maximum value is 255 is accepted; anything else returns an empty picture.
// %n stores how many characters the header took, and the one whitespace byte after the maximum
// value is skipped. For example, "P6 2 1 255\n" gives consumed 10, so pixels start at 11 and 6
// bytes are needed, for 17 bytes in all. Shorter input also returns empty, and bytes after the
// pixels are ignored.
RgbPicture ReadPpm(const std::string& bytes) {
  RgbPicture picture;
  int maxValue = 0;
  int consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue, &consumed) != 3 ||
      maxValue != 255) {
    return {};
  }
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  const std::size_t size = static_cast<std::size_t>(picture.width * picture.height * 3);
  if (bytes.size() < start + size) return {};
  picture.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
  return picture;
}

// Wraps the JPEG bytes unchanged in a stream whose dictionary declares an 8-bit DeviceRGB image
// with the DCTDecode filter. It then records the dictionary, the kind ikJPEG and the pixel size on
// the image.
void TestImage::PublishJpeg(const std::string& jpeg, int width, int height) {
  pdf::TPDFStream* stream = FFactory->MakeStream(jpeg, false);
  pdf::TPDFDictionary* dict = stream->Dictionary();
  dict->SetValue("Type", FFactory->MakeName("XObject"));
  dict->SetValue("Subtype", FFactory->MakeName("Image"));
  dict->SetValue("Width", FFactory->MakeNumber(width));
  dict->SetValue("Height", FFactory->MakeNumber(height));
  dict->SetValue("ColorSpace", FFactory->MakeName("DeviceRGB"));
  dict->SetValue("BitsPerComponent", FFactory->MakeNumber(8));
  dict->SetValue("Filter", FFactory->MakeName("DCTDecode"));
  FXObjectDict = dict;
  FKind = pdf::ikJPEG;
  FPixelWidth = width;
  FPixelHeight = height;
  // OnMakeIndirect gives the stream its object number and generation, and these two values build
  // the reference stored in FReference.
  const pdf::TPDFIndirectNumber made = FFactory->OnMakeIndirect(*stream);
  FReference = FFactory->MakeReference(made.Number, made.Generation);
}

// Parses the text as a PDF object and throws if the result is not a dictionary. Each pair is then
// copied into the dictionary of a stream with no data. The kind is taken as given, and no pixel
// size is set, so the tests can pair any dictionary with any kind.
void TestImage::PublishDictionary(const std::string& dictionaryText, std::uint8_t kind) {
  pdf::TPDFStream* stream = FFactory->MakeStream({}, false);
  auto* parsed = pdf::PdfAs<pdf::TPDFDictionary>(FFactory->ParseObject(dictionaryText));
  if (parsed == nullptr) throw std::runtime_error("fixture dictionary does not parse");
  for (std::int32_t i = 0; i < parsed->PairCount(); ++i) {
    const auto [key, value] = parsed->PairAt(i);
    stream->Dictionary()->SetValue(key->Text(), value);
  }
  FXObjectDict = stream->Dictionary();
  FKind = kind;
  const pdf::TPDFIndirectNumber made = FFactory->OnMakeIndirect(*stream);
  FReference = FFactory->MakeReference(made.Number, made.Generation);
}

// Creates the image on the document's structure, publishes it as a JPEG, and returns the image
// that AppendImage gives back, cast to TestImage.
TestImage& AddJpegImage(pdf::TPDFDocument& document, const std::string& jpeg, int width, int height,
                        const std::string& name) {
  auto image = std::make_unique<TestImage>(document.Structure(), name);
  image->PublishJpeg(jpeg, width, height);
  return static_cast<TestImage&>(*document.AppendImage(std::move(image)));
}

}  // namespace pagetest

#include "pdf/pages/page_tree.h"

namespace pagetest {

// A new document already has page 1, so only count - 1 pages are inserted. Two indirect slots are
// reserved for each inserted page. With an empty vector, no page is inserted and nothing is drawn;
// with a single JPEG, only page 1 is used.
std::unique_ptr<pdf::TPDFDocument> BuildPictureDocument(const std::vector<std::string>& jpegs, int width,
                                                        int height) {
  auto doc = pdf::MakeDocument();
  doc->NewDocument();
  doc->SetInfoEntry("Producer", u"swf2pdf test");
  doc->SetInfoEntry("Creator", u"swf2pdf test");
  doc->SetInfoEntry("CreationDate", platform::Utf8ToUtf16(pdf::TPDFDocument::FormatPdfDate()));
  doc->SetInfoEntry("ModDate", platform::Utf8ToUtf16(pdf::TPDFDocument::FormatPdfDate()));
  pdf::TPDFPageTree& pages = *pdf::PageTreeOf(*doc);
  pages.SetPageWidth(width);
  pages.SetPageHeight(height);
  const auto count = static_cast<std::int32_t>(jpegs.size());
  if (count > 1) {
    doc->ReserveIndirectSlots(2 * (count - 1));
    pages.InsertPages(count - 1, pages.PageWidth(), pages.PageHeight());
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // Pages are numbered from 1 here, so page i + 1 receives picture i.
    pages.SelectPage(i + 1);
    const std::string& jpeg = jpegs[static_cast<std::size_t>(i)];
    const RgbPicture decoded = DecodeJpeg(jpeg);
    // Each image gets the name "VexloIm" followed by MakeUniqueTag, so every page's XObject name
    // is different.
    TestImage& image = AddJpegImage(*doc, jpeg, decoded.width, decoded.height, "VexloIm" + pdf::MakeUniqueTag());
    pages.AddImageResource(image);
    // The image is drawn at the page height, which is its top edge, and the painter subtracts the
    // height from it. For a 550 x 400 page this gives the matrix "550 0 0 400 0 0 cm". The size
    // drawn is the width and height passed in, not the decoded pixel size.
    pages.Painter().DrawImage(image, 0, pages.PageHeight(), width, height);
  }
  return doc;
}

}  // namespace pagetest
