// swf2pdf info MOVIE.swf: what the movie's header says, and what of the
// movie the engine found damaged.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/movie_file.h"
#include "cli/output_files.h"
#include "swf/swf_header.h"

namespace {

// Only the first signature byte matters: 'C' is reported as zlib and 'Z' as LZMA. Any other byte
// prints "none".
const char* CompressionName(const swf::TSWFHeader& header) {
  switch (header.Signature[0]) {
    case 'C': return "zlib";
    case 'Z': return "LZMA";
    default: return "none";
  }
}

// Twips as pixels: whole numbers plainly, fractions to two places.
std::string Pixels(std::int64_t twips) {
  // A pixel is 20 twips. For example, 11000 twips prints "550" and 11010 twips prints "550.50".
  // Negative widths go through the same two branches.
  char text[64];
  if (twips % 20 == 0) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(twips / 20));
  } else {
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(twips) / 20.0);
  }
  return text;
}

const char* ScriptsText(engine::Movie::ScriptLanguage language) {
  switch (language) {
    case engine::Movie::ScriptLanguage::kActionScript12: return "ActionScript 1/2, run while the movie plays";
    case engine::Movie::ScriptLanguage::kActionScript3:
      return "ActionScript 3, not run: the timeline is drawn without its scripts";
    // kNone breaks out to the "none" after the switch, which also serves any value outside the
    // enum.
    case engine::Movie::ScriptLanguage::kNone: break;
  }
  return "none";
}

// The header is printed and flushed before the tags are parsed. If tag parsing throws, the header
// lines are already out ahead of the error.
int RunInfo(const std::string& path) {
  if (auto refusal = cli::DirectoryRefusal(path)) throw cli::CommandError(*refusal);
  swf::MovieFile file = cli::ReadMovieFile(path);
  const swf::TSWFHeader header = swf::MovieHeader(file, path);

  // Widened to 64 bits before subtracting, so the difference of two int bounds cannot overflow.
  const std::int64_t width = std::int64_t{header.Xmax} - header.Xmin;
  const std::int64_t height = std::int64_t{header.Ymax} - header.Ymin;
  std::printf("signature:   %s\n", header.SignatureText().c_str());
  std::printf("compression: %s\n", CompressionName(header));
  std::printf("version:     %u\n", static_cast<unsigned>(header.Version));
  std::printf("file length: %lu bytes\n", static_cast<unsigned long>(header.FileLength));
  std::printf("stage:       x %d..%d, y %d..%d twips\n", header.Xmin, header.Xmax, header.Ymin, header.Ymax);
  std::printf("stage size:  %s x %s pixels\n", Pixels(width).c_str(), Pixels(height).c_str());
  // The rate is 8.8 fixed point: a whole part plus a fraction in 256ths. For example, 24 and 128
  // print as 24.5.
  std::printf("frame rate:  %.4g frames per second (%u + %u/256)\n",
              header.FrameRate + header.FrameRateFraction / 256.0, static_cast<unsigned>(header.FrameRate),
              static_cast<unsigned>(header.FrameRateFraction));
  std::printf("frame count: %d\n", header.FrameCount);
  std::fflush(stdout);

  // Parses the tags of the file already loaded above; the file is not read a second time.
  const std::shared_ptr<const engine::Movie> movie = cli::ParseMovieTags(file, path);
  std::printf("scripts:     %s\n", ScriptsText(movie->Scripts()));
  const std::vector<std::string>& problems = movie->Warnings();
  if (problems.empty()) {
    std::printf("damage:      none found\n");
  } else {
    // The count chooses "problem" or "problems", and each problem follows on its own indented
    // line.
    std::printf("damage:      %zu problem%s; the movie plays what is readable\n", problems.size(),
                problems.size() == 1 ? "" : "s");
    for (const std::string& problem : problems) std::printf("  %s\n", problem.c_str());
  }
  return cli::kExitSuccess;
}

std::function<int()> DefineInfo(CLI::App& command) {
  auto path = std::make_shared<std::string>();
  command.description(
      "Prints the movie header: signature, compression, version, file length, stage rectangle in twips and its "
      "size in pixels, frame rate and frame count; then reads the movie's tags (without decoding its bitmaps), says "
      "which scripts it holds (ActionScript 1/2 is run while it plays, ActionScript 3 is not) and lists what is "
      "damaged in it (skipped tags, data missing at its end, frames its header claims but it lacks, video that "
      "cannot be decoded). Exit status 1 when the file is missing or not a SWF movie.");
  command.add_option("MOVIE", *path, "the movie (.swf)")->required();
  return [path] { return RunInfo(*path); };
}

const bool registered = cli::RegisterCommand(
    {"info", "show a movie's version, compression, stage size, frame rate, frame count and damage", DefineInfo});

}  // namespace
