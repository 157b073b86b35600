// swf2pdf render MOVIE.swf --frame N [--scale S] -o FRAME.png

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/movie_file.h"
#include "engine/frame_image.h"
#include "engine/player.h"

namespace {

int RunRender(const std::vector<std::string>& args) {
  const cli::ParsedArguments parsed = cli::ParseArguments(args, {"--frame", "--scale", "-o"});
  if (parsed.positionals.size() != 1) throw cli::UsageError("render takes one movie file");
  const auto frame = parsed.Integer("--frame");
  if (!frame) throw cli::UsageError("render needs --frame N");
  if (*frame < 0 || *frame > 10'000'000) throw cli::UsageError("--frame must be between 0 and 10000000");
  const auto output = parsed.Value("-o");
  if (!output || output->empty()) throw cli::UsageError("render needs -o FRAME.png");
  const double scale = parsed.Real("--scale").value_or(1.0);
  if (!(scale > 0 && scale <= 64)) throw cli::UsageError("--scale must be greater than 0 and at most 64");

  const std::string& path = parsed.positionals[0];
  const std::shared_ptr<const engine::Movie> movie = cli::ParseMovieFile(path);
  int width = 0, height = 0;
  engine::StageImageSize(*movie, scale, width, height);
  const engine::Surface image =
      engine::RenderFrameImage(movie, static_cast<int>(*frame), width, height, engine::ScaleMode::kNoBorder);
  engine::WritePngFile(image.get(), *output);
  return cli::kExitSuccess;
}

const bool registered = cli::RegisterCommand(
    {"render", "draw one frame of a movie as a PNG picture",
     "usage: swf2pdf render MOVIE.swf --frame N [--scale S] -o FRAME.png\n"
     "  Draws the movie as it looks after playing N + 1 frames from its start\n"
     "  (the root timeline loops, nested clips keep advancing), over the stage\n"
     "  colour. --scale 1 (the default) is the stage size in pixels.",
     RunRender});

}  // namespace
