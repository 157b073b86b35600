/*
 * Builds a small looping demo movie as SWF bytes. DemoMovie first defines every character as a
 * tag: a checker bitmap and the rectangle it fills, a gradient bar, a red bar, a sprite that turns
 * the red bar, and a radial ball. It then writes each root frame's placements. The checker and the
 * spinner are placed once on frame 0. The bar and the ball are placed on frame 0 and moved on
 * every later frame. Characters are defined before any placement that names their ids.
 */
#include "examples/demo_movie.h"

#include <cmath>
#include <cstdint>

#include "examples/demo_shapes.h"
#include "tests/support/swf_movie.h"

namespace demo {

using testsupport::Bytes;
using testsupport::Placement;
using testsupport::Rect;
using testsupport::TestMatrix;

namespace {

// Character ids for the definition tags. Placements and the bitmap fill refer back to them, so
// they must stay distinct.
constexpr std::uint16_t kCheckerBitmap = 1;
constexpr std::uint16_t kCheckerShape = 2;
constexpr std::uint16_t kGradientBar = 3;
constexpr std::uint16_t kRedBar = 4;
constexpr std::uint16_t kSpinner = 5;
constexpr std::uint16_t kBall = 6;
constexpr int kSpinnerFrames = 8;
constexpr double kPi = 3.14159265358979323846;

// 16 x 16 opaque ARGB checker board in two colours with a diagonal stripe.
Bytes CheckerPixels() {
  Bytes pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Squares of 4 × 4 pixels alternate in colour: x=5, y=2 gives 1+0=1, which is odd, so that
      // pixel is dark.
      const bool dark = ((x / 4) + (y / 4)) % 2 == 1;
      const bool stripe = x == y;
      // Each pixel is written alpha first, then red, green, blue. The pixel count must stay 16 ×
      // 16 to match the size declared in the lossless tag.
      pixels.push_back(255);
      pixels.push_back(stripe ? 250 : dark ? 40 : 235);
      pixels.push_back(stripe ? 120 : dark ? 40 : 235);
      pixels.push_back(stripe ? 0 : dark ? 60 : 235);
    }
  }
  return pixels;
}

TestMatrix Rotation(double degrees, std::int32_t tx, std::int32_t ty) {
  const double c = std::cos(degrees * kPi / 180.0);
  const double s = std::sin(degrees * kPi / 180.0);
  return TestMatrix{c, s, -s, c, tx, ty};
}

void Place(testsupport::SwfWriter& movie, const Placement& placement) {
  movie.AddTag(testsupport::PlaceObjectCode(placement), testsupport::PlaceObjectBody(placement));
}

// A sprite whose red bar turns a full circle over its own frames, so it
// keeps moving however the root timeline plays.
Bytes SpinnerSprite() {
  Bytes tags;
  for (int frame = 0; frame < kSpinnerFrames; ++frame) {
    Placement square;
    square.depth = 1;
    // Only frame 0 names kRedBar. Later frames move the bar already at depth 1.
    square.move = frame > 0;
    if (frame == 0) square.characterId = kRedBar;
    // The bar turns in equal steps: frame 2 of 8 is at 90 degrees.
    square.matrix = Rotation(360.0 * frame / kSpinnerFrames, 0, 0);
    const Bytes body = testsupport::PlaceObjectBody(square);
    const Bytes place = testsupport::EncodeTag(testsupport::PlaceObjectCode(square), body);
    tags.insert(tags.end(), place.begin(), place.end());
    const Bytes show = testsupport::EncodeTag(testsupport::kTagShowFrame, {});
    tags.insert(tags.end(), show.begin(), show.end());
  }
  // The sprite's own tag list needs its End tag before it is wrapped in the sprite body.
  const Bytes end = testsupport::EncodeTag(testsupport::kTagEnd, {});
  tags.insert(tags.end(), end.begin(), end.end());
  return testsupport::SpriteBody(kSpinner, kSpinnerFrames, tags);
}

}  // namespace

Bytes DemoMovie(int frameCount) {
  testsupport::SwfWriter movie;
  movie.compression = testsupport::Compression::kZlib;
  movie.stage = Rect{0, 11000, 0, 8000};
  movie.frameRate = 12;
  movie.SetBackgroundColor(200, 225, 245);

  movie.AddTag(testsupport::kTagDefineBitsLossless2,
               testsupport::LosslessBody(kCheckerBitmap, 5, 16, 16, 0, CheckerPixels()));
  movie.AddTag(testsupport::kTagDefineShape3,
               testsupport::BitmapRectangleShape(kCheckerShape, Rect{0, 3200, 0, 3200}, kCheckerBitmap, 0x41, 200));
  movie.AddTag(testsupport::kTagDefineShape3, LinearGradientBar(kGradientBar, Rect{0, 4400, 0, 1200}));
  movie.AddTag(testsupport::kTagDefineShape3,
               testsupport::SolidRectangleShape(kRedBar, Rect{-1200, 1200, -400, 400}, {220, 30, 30, 255}));
  movie.AddTag(testsupport::kTagDefineSprite, SpinnerSprite());
  movie.AddTag(testsupport::kTagDefineShape3, RadialBall(kBall, 900));

  // The span keeps the divisor at least 1 for 0 or 1 frames. `along` runs from 0 to 1 over the
  // movie: with 300 frames, frame 299 puts the bar at x = 400 + 6000 = 6400.
  const int span = frameCount > 1 ? frameCount - 1 : 1;
  for (int frame = 0; frame < frameCount; ++frame) {
    // `t` runs from 0 to 1 within each 24-frame cycle: frame 23 gives 1, frame 24 gives 0 again.
    const double t = static_cast<double>(frame % 24) / 23.0;
    const double along = static_cast<double>(frame) / span;
    Placement checker;
    checker.depth = 1;
    checker.move = frame > 0;
    if (frame == 0) checker.characterId = kCheckerShape;
    checker.matrix = TestMatrix{1, 0, 0, 1, 600, 4200};
    // The checker never moves, so it is written only on frame 0 and stays on the display list
    // afterwards.
    if (frame == 0) Place(movie, checker);

    Placement bar;
    bar.depth = 2;
    bar.move = frame > 0;
    if (frame == 0) bar.characterId = kGradientBar;
    bar.matrix = TestMatrix{1, 0, 0, 1, static_cast<std::int32_t>(400 + 6000 * along), 600};
    Place(movie, bar);

    Placement spinner;
    spinner.depth = 3;
    // The spinner is placed once; its sprite's own timeline does the turning.
    if (frame == 0) {
      spinner.characterId = kSpinner;
      spinner.matrix = TestMatrix{1, 0, 0, 1, 6200, 5200};
      Place(movie, spinner);
    }

    Placement ball;
    ball.depth = 4;
    ball.move = frame > 0;
    if (frame == 0) ball.characterId = kBall;
    // A bounce: up and down once every 24 frames.
    const double height = 4.0 * t * (1.0 - t);
    // The ball's height 4t(1−t) peaks at 1 when t=0.5, so y drops from 6800 to 2800.
    ball.matrix = TestMatrix{1, 0, 0, 1, 9400, static_cast<std::int32_t>(6800 - 4000 * height)};
    Place(movie, ball);

    // Each frame's placements must come before this ShowFrame, which ends the frame.
    movie.ShowFrame();
  }
  movie.End();
  return movie.Build();
}

}  // namespace demo
