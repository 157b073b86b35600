// swf2pdf images PICTURE... -o OUT.pdf: one page per picture, each page the
// picture's size, built through the PDF library's facade.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "pdf/base/byte_stream.h"
#include "pdf/facade/vexlo.h"
#include "pdf/images/codecs/image_format.h"
#include "platform/utf16.h"

namespace {

std::string ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cli::CommandError(path + ": cannot open the picture");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw cli::CommandError(path + ": cannot read the picture");
  return bytes.str();
}

// Why the library refused a picture, as far as its leading bytes tell.
std::string RefusalReason(const std::string& bytes) {
  pdf::TMemoryStream stream(bytes);
  switch (pdf::DetectImageFormat(stream)) {
    case pdf::ifJPEG: return "a JPEG without a usable frame header (SOF0 to SOF3 with a non-zero size)";
    case pdf::ifUnknown: return "not a JPEG, PNG, BMP, TIFF, GIF or metafile picture";
    case pdf::ifBMP: return "a damaged BMP picture, or one of a kind the reader does not take";
    case pdf::ifTIFF: return "a damaged TIFF picture, or one whose compression or colours the reader does not take";
    case pdf::ifPNG: return "a damaged PNG picture, or one of a kind the reader does not take";
    case pdf::ifGIF: return "a damaged GIF picture, or one without an image";
    case pdf::ifWMF: return "a damaged placeable WMF metafile";
    case pdf::ifEMF: return "a damaged EMF metafile";
    default: return "a picture the PDF library could not import";
  }
}

std::int32_t ModeArgument(const cli::ParsedArguments& parsed) {
  const auto mode = parsed.Integer("--mode");
  if (!mode) return 0;
  if (*mode != 0 && *mode != 1) throw cli::UsageError("--mode must be 0 or 1");
  return static_cast<std::int32_t>(*mode);
}

std::int32_t OptionArgument(const cli::ParsedArguments& parsed) {
  const auto option = parsed.Integer("--option");
  if (!option) return 0;
  if (*option < INT32_MIN || *option > INT32_MAX) throw cli::UsageError("--option is out of range");
  return static_cast<std::int32_t>(*option);
}

// Imports the picture onto the selected page, sizes the page to it and
// draws it over the whole page.
void PlacePicture(pdf::TVexlo& pdf, const std::string& path, const std::string& bytes, std::int32_t option) {
  pdf::TMemoryStream stream(bytes);
  std::int32_t handle = 0;
  try {
    handle = pdf.ImportImage(stream, option);
  } catch (const std::exception& error) {
    // Decoding errors pass through the library; say which picture raised it.
    throw cli::CommandError(path + ": " + error.what());
  }
  const pdf::TImageImportReport& report = pdf.LastImportReport();
  if (handle == 0) {
    // The library's own reason when it gives one (a limit, data cut short).
    throw cli::CommandError(path + ": " + (report.Refusal.empty() ? RefusalReason(bytes) : report.Refusal));
  }
  for (const std::string& warning : report.Warnings) {
    std::fprintf(stderr, "swf2pdf: %s: warning: %s\n", path.c_str(), warning.c_str());
  }
  const pdf::TPDFImage* image = pdf.LookupImage(handle);
  const double width = image->PixelWidth();
  const double height = image->PixelHeight();
  if (pdf.SetPageSize(width, height) != 1) throw cli::CommandError(path + ": the page cannot take the picture's size");
  if (pdf.SetCurrentImage(handle) != 1 || pdf.PlaceImage(0, 0, width, height) != 1)
    throw cli::CommandError(path + ": the picture could not be placed on its page");
}

int RunImages(const std::vector<std::string>& args) {
  const cli::ParsedArguments parsed = cli::ParseArguments(args, {"-o", "--option", "--mode"});
  if (parsed.positionals.empty()) throw cli::UsageError("images needs at least one picture");
  const auto output = parsed.Value("-o");
  if (!output || output->empty()) throw cli::UsageError("images needs -o OUT.pdf");
  const std::int32_t mode = ModeArgument(parsed);
  const std::int32_t option = OptionArgument(parsed);
  const auto count = static_cast<std::int32_t>(parsed.positionals.size());
  if (count > pdf::kMaxAddedPages) throw cli::UsageError("images takes at most 99999 pictures");

  pdf::TTolvarPDFLibrary pdf;
  pdf.SetOriginCorner(1);
  pdf.SetImageImportMode(mode);
  if (count > 1 && pdf.AddPages(count - 1) != count) throw cli::CommandError(*output + ": cannot add the pages");
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string& path = parsed.positionals[static_cast<std::size_t>(i)];
    const std::string bytes = ReadPicture(path);
    if (pdf.SetCurrentPage(i + 1) != 1) throw cli::CommandError(*output + ": cannot select page " + std::to_string(i + 1));
    PlacePicture(pdf, path, bytes, option);
  }
  if (pdf.WriteToFile(platform::Utf8ToUtf16(*output)) != 1)
    throw cli::CommandError(*output + ": cannot write the PDF file (does its directory exist and is it writable?)");
  return cli::kExitSuccess;
}

const bool registered = cli::RegisterCommand({
    "images",
    "put pictures into a PDF, one page of the picture's size per picture",
    "usage: swf2pdf images PICTURE... -o OUT.pdf [--option N] [--mode 0|1]\n"
    "\n"
    "Each picture goes on its own page, the page as many points wide and high\n"
    "as the picture has pixels. JPEG pictures are embedded byte for byte.\n"
    "  -o OUT.pdf    the PDF to write (an existing file is replaced only by a\n"
    "                complete new one)\n"
    "  --option N    the import option handed to the library for every picture\n"
    "                (default 0)\n"
    "  --mode 0|1    the image import mode: 1 compresses samples the library\n"
    "                encodes itself (default 0)\n"
    "Exit status 1 when a picture cannot be read or imported (the message names\n"
    "it) or the PDF cannot be written; 2 for a wrong command line.\n",
    RunImages,
});

}  // namespace
