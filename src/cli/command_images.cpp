// swf2pdf images PICTURE... -o OUT.pdf: one page per picture, each page the
// picture's size, built through the PDF library's facade.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output_files.h"
#include "cli/stop_signals.h"
#include "pdf/base/byte_stream.h"
#include "pdf/facade/vexlo.h"
#include "pdf/images/codecs/image_format.h"
#include "platform/utf16.h"

namespace {

// Filled by the options in DefineImages: `option` goes to ImportImage once per picture, while
// `mode` is set once on the library and so holds for every picture in the document.
struct ImagesSettings {
  std::vector<std::string> pictures;
  std::string output;
  std::int32_t option = 0;
  std::int32_t mode = 0;
};

// Reads the whole file into a string. A path that DirectoryRefusal objects to is refused with its
// message before any open is tried. An empty file is not refused here: it comes back as an empty
// string, and the import judges it.
std::string ReadPicture(const std::string& path) {
  if (auto refusal = cli::DirectoryRefusal(path)) throw cli::CommandError(*refusal);
  std::ifstream in(path, std::ios::binary);
  // errno is read straight after the failed open, before anything else can change it.
  if (!in) throw cli::CommandError(path + ": cannot open the picture: " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a stream error counts as a failed read. The end of file reached while copying does not.
  if (in.bad()) throw cli::CommandError(path + ": cannot read the picture");
  return bytes.str();
}

// Why the library refused a picture, as far as its leading bytes tell.
std::string RefusalReason(const std::string& bytes) {
  // Called only after the library refused a picture without giving a reason. It sniffs the format
  // again from the same bytes to choose a message fitting the kind of file.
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
    // Any format value not listed above falls back to this generic reason.
    default: return "a picture the PDF library could not import";
  }
}

// Imports the picture onto the selected page, sizes the page to it and
// draws it over the whole page.
void PlacePicture(pdf::TVexlo& pdf, const std::string& path, const std::string& bytes, std::int32_t option) {
  // A fresh stream over the picture's bytes, kept apart from the one RefusalReason may build
  // later.
  pdf::TMemoryStream stream(bytes);
  // ImportImage returns 0 when it refuses the picture, as the check below treats it.
  std::int32_t handle = 0;
  try {
    handle = pdf.ImportImage(stream, option);
  } catch (const std::exception& error) {
    // Decoding errors pass through the library; say which picture raised it.
    throw cli::CommandError(path + ": " + error.what());
  }
  // The report is read whether or not the import succeeded. A refusal throws before the warnings
  // are printed, so warnings appear only for pictures that are placed.
  const pdf::TImageImportReport& report = pdf.LastImportReport();
  if (handle == 0) {
    // The library's own reason when it gives one (a limit, data cut short).
    throw cli::CommandError(path + ": " + (report.Refusal.empty() ? RefusalReason(bytes) : report.Refusal));
  }
  for (const std::string& warning : report.Warnings) {
    std::fprintf(stderr, "swf2pdf: %s: warning: %s\n", path.c_str(), warning.c_str());
  }
  const pdf::TPDFImage* image = pdf.LookupImage(handle);
  // Pixels are used directly as points, so a 640 x 480 picture gets a 640 x 480 point page.
  const double width = image->PixelWidth();
  const double height = image->PixelHeight();
  // Sizes the page already selected by RunImages through SetCurrentPage. Each library call reports
  // success as 1.
  if (pdf.SetPageSize(width, height) != 1) throw cli::CommandError(path + ": the page cannot take the picture's size");
  // The image is made current first because PlaceImage draws that image. It is drawn from 0,0
  // across the full page size just set.
  if (pdf.SetCurrentImage(handle) != 1 || pdf.PlaceImage(0, 0, width, height) != 1)
    throw cli::CommandError(path + ": the picture could not be placed on its page");
}

// True, after saying so, when a stop signal arrived: nothing is written.
bool Stopped(const std::string& output) {
  // StopSignal is non-zero once a caught stop signal has arrived.
  if (cli::StopSignal() == 0) return false;
  std::fprintf(stderr, "swf2pdf: stopped; %s was not written\n", output.c_str());
  return true;
}

// The checks run before any picture is read: signal handling, the picture count, a directory as
// output, and an output that would overwrite one of the inputs. Pages are then added, and each
// picture is read, its page selected and the picture placed. The file is written only if no stop
// arrived.
int RunImages(const ImagesSettings& settings) {
  cli::CatchStopSignals();
  const auto count = static_cast<std::int32_t>(settings.pictures.size());
  // The count is checked before any file is read, so a too-long list fails at once as a usage
  // error.
  if (count > pdf::kMaxAddedPages) throw cli::UsageError("images takes at most 99999 pictures");
  if (auto refusal = cli::DirectoryRefusal(settings.output)) throw cli::CommandError(*refusal);
  cli::InputFiles inputs;
  for (const std::string& picture : settings.pictures) inputs.Add(picture);
  // ReplacedBy yields the input path that the output would overwrite, and that path is named in
  // the message.
  if (auto input = inputs.ReplacedBy(settings.output)) {
    throw cli::CommandError(settings.output + ": the PDF would replace the picture " + *input + "; nothing was written");
  }

  pdf::TTolvarPDFLibrary pdf;
  pdf.SetOriginCorner(1);
  // The mode is set once, before any import, so every picture is imported under it.
  pdf.SetImageImportMode(settings.mode);
  // Each placed picture's data waits beside the output, not in memory.
  pdf.SetSpillTarget(platform::Utf8ToUtf16(settings.output));
  // The document starts with one page, so it takes count - 1 more, and the returned total must
  // equal count. For example, 3 pictures add 2 pages, and the call must return 3. A single picture
  // adds none.
  if (count > 1 && pdf.AddPages(count - 1) != count) throw cli::CommandError(settings.output + ": cannot add the pages");
  for (std::int32_t i = 0; i < count; ++i) {
    // Checked before each picture, so after a signal at most the picture already under way is
    // finished.
    if (Stopped(settings.output)) return cli::StopExitCode();
    const std::string& path = settings.pictures[static_cast<std::size_t>(i)];
    const std::string bytes = ReadPicture(path);
    // Pages are numbered from 1, so picture i goes on page i + 1.
    if (pdf.SetCurrentPage(i + 1) != 1)
      throw cli::CommandError(settings.output + ": cannot select page " + std::to_string(i + 1));
    PlacePicture(pdf, path, bytes, settings.option);
  }
  // Checked again after the last picture, so a signal that arrived while it was placed still
  // prevents any output.
  if (Stopped(settings.output)) return cli::StopExitCode();
  // Cleared so that WriteFailure sees only an errno set during the write.
  errno = 0;
  if (pdf.WriteToFile(platform::Utf8ToUtf16(settings.output)) != 1)
    throw cli::CommandError(cli::WriteFailure(settings.output, errno));
  return cli::kExitSuccess;
}

// The settings live in a shared_ptr so the option bindings and the returned closure refer to the
// same object. Parsing fills it before the closure runs RunImages.
std::function<int()> DefineImages(CLI::App& command) {
  auto settings = std::make_shared<ImagesSettings>();
  command.description(
      "Puts each picture on its own page, the page as many points wide and high as the picture has pixels. "
      "JPEG pictures are embedded byte for byte; PNG, BMP, TIFF and GIF pictures are recoded losslessly; "
      "placeable WMF and EMF metafiles become vector drawings.");
  command.add_option("PICTURE", settings->pictures, "pictures: JPEG, PNG, BMP, TIFF, GIF, placeable WMF or EMF")
      ->required();
  command.add_option("-o,--output", settings->output,
                     "the PDF to write (an existing file is replaced only by a complete new one)")
      ->type_name("OUT.pdf")
      ->required();
  command
      .add_option("--option", settings->option,
                  "how each picture is imported (default 0). For a TIFF, the page to take (1, 2, ...; 0 is the first); "
                  "a negative number -N draws page N as a picture instead of reading its samples. For a PNG, what "
                  "is kept: 0 the colours alone (no transparency), 1 the transparency alone, 2 the colours with 8-bit "
                  "transparency, 3 the colours reduced to 8 bits, 4 the transparency reduced to 8 bits alone, 5 both "
                  "reduced to 8 bits, 6 the colours with their transparency as they are, 7 the colours with their "
                  "ICC colour profile. For a WMF or EMF, -1 draws it as a picture; other values keep it a vector "
                  "drawing (1 and 2 change how it is converted). A negative value draws a BMP as a picture. With 2, "
                  "true-colour pictures larger than 64 x 64 pixels that the library encodes itself are stored as "
                  "JPEG (quality 50). JPEG and GIF pictures ignore it.")
      ->type_name("N");
  command
      .add_option("--mode", settings->mode,
                  "0 (default) stores the samples that the library encodes itself (BMP and TIFF pages) as they "
                  "are; 1 compresses them with Flate. JPEG and PNG data are never recoded by it; GIF pictures and "
                  "pictures drawn for a negative --option are always compressed.")
      ->type_name("0|1")
      ->check(CLI::IsMember({0, 1}));
  command.footer(
      "Exit status 1 when a picture cannot be read or imported (the message names it)\n"
      "or the PDF cannot be written; 2 for a wrong command line.");
  return [settings] { return RunImages(*settings); };
}

// Registers the command during static initialisation; the stored value itself is never read.
const bool registered = cli::RegisterCommand(
    {"images", "put pictures into a PDF, one page of the picture's size per picture", DefineImages});

}  // namespace
