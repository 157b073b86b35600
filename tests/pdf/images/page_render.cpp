/*
 * Builds one-page PDFs around an imported picture or around raw 8-bit samples, renders them with
 * pdftoppm or mutool, and cuts the rendered raster down to one pixel per picture pixel so the
 * tests can compare it with a reference decode. Each page builder uses a fresh TPDFStructure and
 * SinglePagePdf, and sizes the page in points to the picture's pixel size. At zoom z, RenderPage
 * therefore gets a z × z device block per picture pixel, and BlockCentres keeps the centre of each
 * block from the PPM or PAM output. MeanChannelDifference then scores two such pixel strings
 * against each other.
 */
#include "tests/pdf/images/page_render.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/single_page_pdf.h"
#include "tests/support/pdf_inspect.h"

namespace imagetests {
namespace {

// The image matrix stretches the unit image square to w × h points with no offset, so each picture
// pixel covers one point; "64", "48" gives "64 0 0 48 0 0".
std::string Matrix(const std::string& w, const std::string& h) { return w + " 0 0 " + h + " 0 0"; }

// The block centres of a binary PPM (P6) or a PAM (P7) of `channels` 8-bit
// channels.
RenderedPage BlockCentres(const std::string& file, std::uint32_t zoom, std::size_t channels) {
  std::istringstream in(file);
  std::string magic;
  in >> magic;
  unsigned width = 0, height = 0, maxval = 0;
  if (magic == "P6") {
    in >> width >> height >> maxval;
    // Skips the single whitespace byte that ends a P6 header, so the sample read starts on the
    // first pixel byte.
    in.get();
  } else if (magic == "P7") {
    std::string key;
    // Reads P7 header keys up to ENDHDR; for any other key such as TUPLTYPE, the rest of its line
    // is skipped.
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> width;
      else if (key == "HEIGHT") in >> height;
      else if (key == "MAXVAL") in >> maxval;
      else if (key == "DEPTH") {
        std::size_t depth = 0;
        in >> depth;
        // A PAM whose DEPTH differs from the expected channel count yields an empty page.
        if (depth != channels) return {};
      } else {
        std::string value;
        std::getline(in, value);
      }
    }
    in.get();
  }
  // Only 8-bit rasters of at least one block are used; an unknown magic leaves maxval at 0, so it
  // also yields an empty page.
  if (maxval != 255 || width < zoom || height < zoom) return {};
  std::string device(std::size_t{width} * height * channels, '\0');
  in.read(device.data(), static_cast<std::streamsize>(device.size()));
  RenderedPage page;
  // Integer division drops partial blocks at the right and bottom edges; a 130-pixel-wide raster
  // at zoom 2 gives 65 pixels.
  page.width = width / zoom;
  page.height = height / zoom;
  for (std::uint32_t y = 0; y < page.height; ++y) {
    for (std::uint32_t x = 0; x < page.width; ++x) {
      // At zoom 4, width 256 and 3 channels, block (1, 2) is sampled at row 2·4+2 = 10 and column
      // 1·4+2 = 6, which is byte (10·256 + 6)·3 = 7698.
      const std::size_t at = ((std::size_t{y} * zoom + zoom / 2) * width + x * zoom + zoom / 2) * channels;
      page.pixels.append(device, at, channels);
    }
  }
  return page;
}

}  // namespace

// `mode` becomes the image's FCompressSamples and `option` goes to LoadImage; option 2 also sets
// FJpegRecompress. The header says %PDF-1.5 only for 16-bit samples.
std::string PageWithPicture(const std::string& picture, std::int32_t option, std::int32_t mode, bool& imported) {
  pdf::TPDFStructure factory;
  SinglePagePdf page(factory);
  pdf::TPDFImage image(factory, "VexloIm0000f00d", nullptr);
  image.FCompressSamples = mode;
  if (option == 2) image.FJpegRecompress = true;
  pdf::TMemoryStream stream(picture);
  imported = image.LoadImage(stream, option);
  // A failed import returns an empty file, with `imported` already false.
  if (!imported) return {};
  const std::string w = std::to_string(image.PixelWidth()), h = std::to_string(image.PixelHeight());
  return page.File(w, h, Matrix(w, h), image.Has16BitSamples() ? "%PDF-1.5" : "%PDF-1.4");
}

std::string PageWithSamples(const std::string& samples, std::uint32_t width, std::uint32_t height,
                            const std::string& colourSpace) {
  pdf::TPDFStructure factory;
  SinglePagePdf page(factory);
  // BitsPerComponent is fixed at 8, so `samples` must hold width × height × components bytes in
  // the named colour space.
  pdf::TPDFStream* image = factory.MakeStream(samples, false);
  pdf::TPDFDictionary* dict = image->Dictionary();
  dict->SetValue("Subtype", factory.MakeName("Image"));
  dict->SetValue("Width", factory.MakeNumber(width));
  dict->SetValue("Height", factory.MakeNumber(height));
  dict->SetValue("ColorSpace", factory.MakeName(colourSpace));
  dict->SetValue("BitsPerComponent", factory.MakeNumber(8));
  // Publishes the stream through the factory's OnMakeIndirect hook, the same hook the image import
  // uses for its XObjects.
  factory.OnMakeIndirect(*image);
  const std::string w = std::to_string(width), h = std::to_string(height);
  return page.File(w, h, Matrix(w, h));
}

const char* RendererName(Renderer renderer) { return renderer == Renderer::Poppler ? "poppler" : "mupdf"; }

RenderedPage RenderPage(Renderer renderer, const std::string& path, const testsupport::TempDir& dir,
                        std::uint32_t zoom, bool cmyk) {
  // 72 × zoom dots per inch makes one point `zoom` device pixels; zoom 4 gives "288".
  const std::string resolution = std::to_string(72 * zoom);
  if (renderer == Renderer::Poppler) {
    // pdftoppm is only run for RGB here, so a CMYK request to poppler returns an empty page.
    if (cmyk) return {};
    // Antialiasing is turned off so block centres keep the exact sample colours instead of edge
    // blends.
    const auto run = testsupport::RunProcess("pdftoppm", {"-r", resolution, "-aa", "no", "-aaVector", "no", path});
    return run.exitCode == 0 ? BlockCentres(run.out, zoom, 3) : RenderedPage{};
  }
  // mutool writes to a file in the temp directory: PAM with 4 channels for CMYK, PPM with 3
  // otherwise.
  const std::string out = dir.File(cmyk ? "mupdf.pam" : "mupdf.ppm");
  const auto run = testsupport::RunProcess(
      "mutool", {"draw", "-q", "-r", resolution, "-c", cmyk ? "cmyk" : "rgb", "-o", out, path, "1"});
  return run.exitCode == 0 ? BlockCentres(testsupport::ReadFileBytes(out), zoom, cmyk ? 4 : 3) : RenderedPage{};
}

double MeanChannelDifference(const std::string& a, const std::string& b) {
  // 256 is above any possible mean of byte differences (at most 255), so unequal or empty inputs
  // fail every usable threshold.
  if (a.size() != b.size() || a.empty()) return 256;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Each char is read as an unsigned byte before subtracting, so 0xFF counts as 255 and not as
    // -1.
    sum += std::abs(static_cast<std::uint8_t>(a[i]) - static_cast<std::uint8_t>(b[i]));
  }
  return sum / static_cast<double>(a.size());
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // The stream state reports both a failed open and a failed write.
  return static_cast<bool>(out);
}

}  // namespace imagetests
