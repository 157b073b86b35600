#pragma once

// The engine's public face: a parsed movie and a player that steps movies
// frame by frame and draws the current frame with Cairo. The Flash control
// adapter, the `render` command and the tests use only this header.

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/parse/records.h"

namespace engine {

// A movie that cannot be read at all (not a SWF, damaged compressed body,
// absurd sizes). Damaged tags inside a readable movie are skipped instead.
class MovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MovieData;  // the parsed dictionary and timelines (timeline/)

// A parsed movie: immutable once parsed, shared by players.
class Movie {
 public:
  // Parses a whole file ("FWS", "CWS" or "ZWS"). Throws MovieError.
  static std::shared_ptr<const Movie> Parse(const std::vector<std::uint8_t>& bytes);

  int Version() const;
  RectTwips StageRect() const;
  double FrameRate() const;
  int FrameCount() const;        // as stored in the header
  Rgba BackgroundColor() const;  // first SetBackgroundColor; white when none

  const MovieData& Data() const { return *data_; }

  explicit Movie(std::unique_ptr<MovieData> data);
  ~Movie();

 private:
  std::unique_ptr<MovieData> data_;
};

// The control's ScaleMode values.
enum class ScaleMode : int { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

class PlayerState;  // display lists of every layer (timeline/)

// Plays a stack of movies, one per layer. Layer 0 is the main movie: it
// sets the stage size, frame rate and stage colour. A movie loaded into
// layer n > 0 is drawn above lower layers and replaces only layer n.
class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void LoadMovie(int layer, std::shared_ptr<const Movie> movie);
  void UnloadMovie(int layer);
  bool HasMovie() const;                            // layer 0 loaded
  std::shared_ptr<const Movie> MainMovie() const;  // layer 0 or null

  // Shows root frame `frame` (from 0) as it looks after playing from the
  // start: frames 0..frame applied, nested clips advanced once per root
  // frame. Beyond the frame count the movie keeps playing (the root loops).
  // Stepping forward applies only the new frames; going back replays.
  void GotoFrame(int frame);
  int CurrentFrame() const;  // -1 before the first GotoFrame
  int FrameCount() const;    // the main movie's, 0 without one

  // Draws the current frame into the device rectangle (x, y, width, height)
  // of `cr`: the stage colour fills the rectangle, then every layer from 0
  // upwards, with the stage rectangle fitted by `mode` (centred where the
  // mode leaves space). Without a movie it fills nothing. Leaves the
  // cairo state as it found it.
  void Draw(cairo_t* cr, int x, int y, int width, int height, ScaleMode mode) const;

  // What drawing has met so far and could not draw (video frames that do
  // not decode), each text once; the movie's own warnings list what
  // parsing found.
  const std::vector<std::string>& Warnings() const;

 private:
  std::unique_ptr<PlayerState> state_;
};

}  // namespace engine
