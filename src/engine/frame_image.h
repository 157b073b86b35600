#pragma once

// One frame as a picture: what `swf2pdf render`, the fidelity test and the
// benchmarks use.

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/player.h"

namespace engine {

using Surface = std::shared_ptr<cairo_surface_t>;

// A width × height ARGB32 image of root frame `frame` of `movie`, drawn
// over the stage colour with the stage fitted by `mode`. Throws
// std::runtime_error when the image cannot be made (size limits). With
// `report`, what the draw spent and left out of the frame's drawing budget
// (draw_budget.h) is stored there. `movieFolder`: where the movie's
// scripts may load other movies from (Player::SetMovieFolder).
Surface RenderFrameImage(std::shared_ptr<const Movie> movie, int frame, int width, int height,
                         ScaleMode mode = ScaleMode::kNoBorder, DrawReport* report = nullptr,
                         const std::filesystem::path& movieFolder = {});

// The size in pixels of the stage at `scale` (1 = one pixel per 20 twips),
// at least 1 × 1. Throws std::runtime_error beyond kMaxImageSide.
constexpr int kMaxImageSide = 16384;
void StageImageSize(const Movie& movie, double scale, int& width, int& height);

// Writes an ARGB32 image as an 8-bit RGBA PNG. Throws std::runtime_error
// naming the file when it cannot be written.
void WritePngFile(cairo_surface_t* image, const std::string& path);

}  // namespace engine
