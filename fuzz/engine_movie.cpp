// Parses arbitrary input as a movie, then draws frames 0 and 2 into a small
// surface, the second time gathering the frame's text: every parser, the
// frame stepping, the drawing of whatever the input defines and the text
// it shows must survive it.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<const engine::Movie> movie;
  try {
    movie = engine::Movie::Parse(std::vector<std::uint8_t>(data, data + size));
  } catch (const engine::MovieError&) {
    return 0;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
  cairo_t* cr = cairo_create(surface);
  engine::Player player;
  // Instrumented builds run the drawing about a hundred times slower than a
  // release build: smaller budgets keep a frame of hostile effects within
  // the fuzzer's timeout while still reaching the over-budget paths.
  engine::DrawBudget budget;
  budget.filterWork = std::int64_t{1} << 19;
  budget.offscreenPixels = std::int64_t{1} << 20;
  player.SetDrawBudget(budget);
  player.LoadMovie(0, movie);
  for (int frame : {0, 2}) {
    player.GotoFrame(frame);
    engine::FrameText text;
    player.Draw(cr, 0, 0, 64, 48, engine::ScaleMode::kNoBorder, frame == 2 ? &text : nullptr);
    for (const engine::TextRun& run : text.runs) {
      // Every run has glyphs, each with its characters.
      if (run.glyphs.empty() || run.Text().empty()) __builtin_trap();
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
