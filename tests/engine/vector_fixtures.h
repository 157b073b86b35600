#pragma once

// Small movies for vector drawing, one per feature a vector target keeps
// (or draws as a raster island), with what the PDF page Cairo writes from
// their first frame must hold. The unit test reads the PDF itself; the
// slow test asks poppler and qpdf.

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"

#include "tests/support/swf_writer.h"

namespace vectortest {

using testsupport::Bytes;

struct VectorCase {
  std::string name;
  Bytes movie;  // 100 × 100 pixel stage
  // The image objects the page shows, as pdfimages lists them ("type/enc"),
  // one entry per object, sorted: none when everything is vectors.
  std::vector<std::string> images;
  // Text the page's (inflated) PDF must hold and must not hold.
  std::vector<std::string> present, absent;
  // Lines of text the page reads as, in order.
  std::vector<std::string> text;
  // The movie's JPEG data, for the JPEG case.
  Bytes jpeg;
};

// Every case; the text case only when a text font is installed (see
// `skipped`, which then names what was left out and why).
std::vector<VectorCase> VectorCases(std::string* skipped);

// A player showing the movie's first frame, drawing onto `kind` targets.
std::unique_ptr<engine::Player> FirstFrame(const Bytes& movie, engine::DrawTarget::Kind kind);

// The PDF Cairo writes for `pages` pages of `width` × `height` points, each
// drawn by `draw` (given the page's context and its number from 0).
std::string DrawPdf(double width, double height, int pages, const std::function<void(cairo_t*, int)>& draw);

// Draws the player's frame on one page of 100 × 100 points per entry of
// `players` (each drawn onto its own page, in order).
std::string DrawPdfPages(const std::vector<const engine::Player*>& players);

// The frame drawn into a `size` × `size` picture.
std::shared_ptr<cairo_surface_t> DrawPicture(const engine::Player& player, int size);

// How far two pictures of one size differ: the mean absolute difference
// of their colour channels (0..255), and the share of pixels with a
// channel more than 64 apart.
struct Difference {
  double meanError = 0;
  double farPixels = 0;
};
Difference Compare(cairo_surface_t* a, cairo_surface_t* b);

}  // namespace vectortest
