// swf2pdf render MOVIE.swf (--frame N | --page N) [--scale S] -o FRAME.png
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/command.h"
#include "cli/movie_file.h"
#include "cli/output_files.h"
#include "cli/stop_signals.h"
#include "engine/frame_image.h"
#include "engine/player.h"
#include "platform/sibling_temp_file.h"
#include "swf/swf_header.h"

namespace {

// The highest --frame accepted. --page allows one more because pages count from 1.
constexpr int kMaxFrame = 10'000'000;

// At most one of frame and page is set, because --page excludes --frame. The closure in
// DefineRender refuses a run where neither is set.
struct RenderSettings {
  std::string movie;
  std::optional<int> frame;
  std::optional<int> page;
  double scale = 1.0;
  std::string output;
};

// Compares the last four characters case-insensitively, so "a.PNG" passes. A name shorter than
// four characters fails.
bool HasPngExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// Errors from below that do not name the movie get its name in front.
std::string NamingTheMovie(const std::string& movie, const std::string& text) {
  // The path is put in front only when it appears nowhere in the text, so a message that already
  // names the movie is not prefixed twice.
  return text.find(movie) == std::string::npos ? movie + ": " + text : text;
}

int RunRender(const RenderSettings& settings) {
  cli::CatchStopSignals();
  const std::string& path = settings.movie;
  if (!HasPngExtension(settings.output)) {
    throw cli::UsageError("-o " + settings.output + ": render writes PNG pictures; name the file FRAME.png");
  }
  // A page number maps to the frame before it: --page 1 is frame 0. Dereferencing is sound here
  // because the closure has already required one of the two.
  const int frame = settings.frame ? *settings.frame : *settings.page - 1;
  if (auto refusal = cli::DirectoryRefusal(path)) throw cli::CommandError(*refusal);
  if (auto refusal = cli::DirectoryRefusal(settings.output)) throw cli::CommandError(*refusal);
  cli::InputFiles inputs;
  inputs.Add(path);
  // Refuses an output path that would overwrite the movie being read.
  if (inputs.ReplacedBy(settings.output)) {
    throw cli::CommandError(path + ": the picture " + settings.output + " would replace the movie itself");
  }

  swf::MovieFile file = cli::ReadMovieFile(path);
  // The header is read as the conversion and `info` read it, so that all
  // three refuse the same files (one too short to be a movie, for one).
  swf::MovieHeader(file, path);
  // The loaded file is moved into the parser, so `file` is not used after this point.
  const std::shared_ptr<const engine::Movie> movie = cli::ParseMovie(std::move(file), path);
  // A frame past the end is allowed. The note only explains how it will be drawn.
  if (frame >= movie->FrameCount()) {
    std::fprintf(stderr,
                 "swf2pdf: note: %s has %d frame%s; frame %d is drawn as a player shows it when the movie plays "
                 "on (the root timeline loops, nested clips keep advancing)\n",
                 path.c_str(), movie->FrameCount(), movie->FrameCount() == 1 ? "" : "s", frame);
  }
  // The picture is written to temp.Path(), and only Commit, after the stop check, turns it into
  // the output. If the temporary file cannot be created, the error is reported against the output
  // name.
  platform::SiblingTempFile temp(settings.output);
  if (!temp.Created()) throw cli::CommandError(cli::WriteFailure(settings.output, errno));
  try {
    int width = 0, height = 0;
    // Fills width and height from the movie's stage and the scale.
    engine::StageImageSize(*movie, settings.scale, width, height);
    engine::DrawReport report;
    const engine::Surface image =
        engine::RenderFrameImage(movie, frame, width, height, engine::ScaleMode::kNoBorder, &report,
                                 std::filesystem::absolute(path).parent_path());
    // Going over the budget is only a warning; the picture is still written.
    if (report.OverBudget())
      std::fprintf(stderr, "swf2pdf: %s: warning: %s\n", path.c_str(), engine::DescribeOverBudget(frame, report).c_str());
    engine::WritePngFile(image.get(), temp.Path());
  } catch (const std::exception& error) {
    // The temporary file's name means nothing to the user.
    std::string text = error.what();
    // Each occurrence of the temporary name is replaced by the output name. The search starts
    // again from the beginning after every replacement.
    for (std::size_t at; (at = text.find(temp.Path())) != std::string::npos;) {
      text.replace(at, temp.Path().size(), settings.output);
    }
    throw cli::CommandError(NamingTheMovie(path, text));
  }
  // A stop that arrived while drawing leaves the temporary file uncommitted.
  if (cli::StopSignal() != 0) {
    std::fprintf(stderr, "swf2pdf: %s: stopped; %s was not written\n", path.c_str(), settings.output.c_str());
    return cli::StopExitCode();
  }
  // errno from the failed commit names the reason.
  if (!temp.Commit()) throw cli::CommandError(cli::WriteFailure(settings.output, errno));
  return cli::kExitSuccess;
}

std::function<int()> DefineRender(CLI::App& command) {
  auto settings = std::make_shared<RenderSettings>();
  command.description(
      "Draws one frame of the movie as a PNG picture, over the stage colour. --frame N is the picture after the "
      "movie has played N + 1 frames from its start (counted from 0); --page N is the frame on page N of the PDF "
      "(counted from 1). Beyond the movie's frame count the movie goes on playing as a player does: the root "
      "timeline loops and nested clips keep advancing.");
  command.add_option("MOVIE", settings->movie, "the movie (.swf)")->required();
  auto* frame = command.add_option("--frame", settings->frame, "the frame, counted from 0")
                    ->type_name("N")
                    ->check(CLI::Range(0, kMaxFrame));
  auto* page = command.add_option("--page", settings->page, "the frame of PDF page N, counted from 1")
                   ->type_name("N")
                   ->check(CLI::Range(1, kMaxFrame + 1));
  command.add_option("--scale", settings->scale,
                     "pixels per stage pixel: 1 (the default) is the stage's size, 2 the size of the PDF's pictures")
      ->type_name("S")
      ->check(CLI::Range(0.0, 64.0));
  command.add_option("-o,--output", settings->output, "the PNG picture to write")->type_name("FRAME.png")->required();
  // Giving both --page and --frame is a usage error found while parsing.
  page->excludes(frame);
  return [settings] {
    if (!settings->frame && !settings->page) throw cli::UsageError("render needs --frame N or --page N");
    if (!(settings->scale > 0)) throw cli::UsageError("--scale must be greater than 0 and at most 64");
    return RunRender(*settings);
  };
}

const bool registered =
    cli::RegisterCommand({"render", "draw one frame of a movie as a PNG picture", DefineRender});

}  // namespace
